#include "core/ZorbelGame.h"

#include "core/GameConstants.h"
#include "core/ScoreText.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace ZorbelCore {

namespace {

// Where a stroke cuts: the mean of the press x and the release x, truncated toward zero.
// Computed wide, so that pointer positions far outside the window cannot overflow.
std::int32_t StrokeMid(TPoint Press, TPoint Release)
{
    return std::int32_t((std::int64_t(Press.X) + Release.X) / 2);
}

std::int64_t StrokeDrift(TPoint Press, TPoint Release)
{
    return std::llabs(std::int64_t(Press.X) - Release.X);
}

} // namespace

TZorbelGame::TZorbelGame(TTextOutput& Text, TFrameDisplay& Display, TTicker& Ticker)
    : FText(Text), FDisplay(Display), FTicker(Ticker)
{
}

void TZorbelGame::Create(std::int32_t Width, std::int32_t Height, std::string DecimalSeparator)
{
    FDecimalSeparator = std::move(DecimalSeparator);
    FBuffer.SetWidth(Width);
    FBuffer.SetHeight(Height);
    ResetBar();
    FElapsed = 0;
    FChips.clear();
    FTimeUp = false;
    DrawField();
}

// ---------------------------------------------------------------------------------------
// Strokes

void TZorbelGame::MouseDown(std::int32_t X, std::int32_t Y)
{
    FPressPos = {X, Y};
    FDragging = true;
}

void TZorbelGame::MouseMove(std::int32_t X, std::int32_t Y)
{
    FCursorPos = {X, Y}; // the next tick's frame draws the knife line to here
}

void TZorbelGame::MouseUp(std::int32_t X, std::int32_t Y)
{
    if (!IsRunning())
        return; // outside a game a stroke is recorded but never judged
    FDragging = false;
    FCursorPos = {X, Y};
    if (!IsValidCut(FPressPos, FCursorPos))
        return;
    CutBar(StrokeMid(FPressPos, FCursorPos));
    DrawField();
}

bool TZorbelGame::IsValidCut(TPoint Press, TPoint Release) const
{
    if (StrokeDrift(Press, Release) >= MaxDrift)
        return false;
    if (Press.Y > BarTop || Release.Y < BarBottom)
        return false;
    const std::int32_t Mid = StrokeMid(Press, Release);
    return FBarLeft <= Mid && Mid < std::int64_t(FBarLeft) + FBarLength;
}

// Splits the bar at column Mid, which lies on it: the shorter piece flies off (the left
// one when both are equally long) and the bar keeps the rest, never shorter than 2.
void TZorbelGame::CutBar(std::int32_t Mid)
{
    ++FCutCount;
    const std::int32_t LeftPiece = Mid - FBarLeft;
    if (LeftPiece > FBarLength / 2) {
        FChips.emplace_back(TPoint{Mid, BarTop}, FBarLength - LeftPiece, +1);
        FBarLength = LeftPiece;
    } else {
        FChips.emplace_back(TPoint{FBarLeft, BarTop}, LeftPiece, -1);
        FBarLength -= LeftPiece;
        FBarLeft = Mid;
    }
    // Only a bar of 2 cut one pixel from its left end gets here: it creeps one pixel right.
    FBarLength = std::max(FBarLength, ShortestBar);
}

// ---------------------------------------------------------------------------------------
// The tick

void TZorbelGame::Tick(std::uint32_t Now)
{
    if (!IsRunning())
        return; // a tick that comes after the end has nothing to do
    FElapsed = Now - FStartTime; // modulo 2^32: a wrap of the clock is harmless
    if (FElapsed > GameLengthMs) {
        FTimeUp = true; // the front end ends the game when it next can
        return;
    }
    MoveChips();
    DrawField();
}

// Every chip moves exactly once; those that have left are removed, the rest keep order.
void TZorbelGame::MoveChips()
{
    for (std::size_t Index = 0; Index < FChips.size();) {
        if (FChips[Index].Move())
            FChips.erase(FChips.begin() + std::ptrdiff_t(Index));
        else
            ++Index;
    }
}

// ---------------------------------------------------------------------------------------
// The frame: composed whole in FBuffer, then handed to the display at once.

void TZorbelGame::DrawField()
{
    FBuffer.Clear(BackgroundColor);
    FBuffer.FillRectS(FBarLeft, BarTop, FBarLeft + FBarLength, BarBottom, BarColor);
    FBuffer.FillRectS(BoardInset, BarBottom, FBuffer.Width() - BoardInset, BoardBottom, BoardColor);
    if (FDragging)
        DrawKnifeLine();
    for (const TZorbelChip& Chip : FChips)
        Chip.Draw(FBuffer);
    FText.Textout(FBuffer, CountLeft, ScoreTop, CountText(FCutCount));
    FText.Textout(FBuffer, TimeLeft, ScoreTop, TimeText(FElapsed, FDecimalSeparator));
    FDisplay.ShowFrame(FBuffer);
}

// The knife line shows where the stroke under way would cut, while it could still cut.
void TZorbelGame::DrawKnifeLine()
{
    if (StrokeDrift(FPressPos, FCursorPos) >= MaxDrift)
        return;
    const std::int32_t Mid = StrokeMid(FPressPos, FCursorPos);
    FBuffer.LineAS(Mid, FPressPos.Y, Mid, FCursorPos.Y, KnifeColor, false);
}

// ---------------------------------------------------------------------------------------
// The flow of a game

// The tick is armed first: if that fails, nothing has changed and a later start tries
// again. A restart during a game keeps the tick's phase, the count and the chips in flight:
// after a result they are already reset.
bool TZorbelGame::Start(std::uint32_t Now)
{
    if (FEnding)
        return false;
    if (!FRunning) {
        FTicker.StartTicks();
        FRunning = true;
    }
    FTimeUp = false;
    ResetBar();
    FStartTime = Now;
    return true;
}

bool TZorbelGame::EndGame()
{
    if (!FTimeUp)
        return false;
    FTicker.StopTicks();
    FRunning = false;
    FEnding = true;
    FTimeUp = false;
    FElapsed = GameLengthMs;
    FDragging = false;
    DrawField();
    return true;
}

void TZorbelGame::ResetAfterResult()
{
    if (!FEnding)
        return;
    FEnding = false;
    ResetPlayfield();
}

void TZorbelGame::AbandonGame()
{
    if (FEnding)
        return;
    if (FRunning)
        FTicker.StopTicks();
    FRunning = false;
    FTimeUp = false;
    FDragging = false;
    ResetPlayfield();
}

// The count, the time, the chips and the bar as at the start, and the frame that shows them.
void TZorbelGame::ResetPlayfield()
{
    FElapsed = 0;
    FCutCount = 0;
    FChips.clear();
    ResetBar();
    DrawField();
}

void TZorbelGame::ResetBar()
{
    FBarLeft = StartBarLeft;
    FBarLength = StartBarLength;
}

TGameState TZorbelGame::State() const
{
    if (FEnding)
        return TGameState::Ending;
    if (!FRunning)
        return TGameState::Idle;
    return FTimeUp ? TGameState::TimeUp : TGameState::Running;
}

std::string TZorbelGame::ResultText() const
{
    return ZorbelCore::ResultText(FCutCount);
}

} // namespace ZorbelCore
