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
// The frame: composed in FBuffer where it differs from the last one, then handed to the
// display together with where that is.
//
// A pixel's colour depends only on the shapes that cover it (the background, the bar, the
// board, the knife line and the chips, drawn in that order) and on the texts drawn over them.
// So a frame can differ from the last one only inside the rectangles of the shapes that moved,
// came or went, where they were and where they are now, and inside the boxes of the texts that
// changed or that such a rectangle touches. There every layer is drawn again, in the order of
// the whole composition, so that each pixel is what the whole composition would make it.

void TZorbelGame::DrawField()
{
    const std::int32_t Width = FBuffer.Width();
    const std::int32_t Height = FBuffer.Height();
    const TRect Bar{FBarLeft, BarTop, FBarLeft + FBarLength, BarBottom};
    const TRect Knife = FDragging ? KnifeRect() : TRect{};
    FTexts[CountTextIndex].At = {CountLeft, ScoreTop};
    FTexts[CountTextIndex].Utf8 = CountText(FCutCount);
    FTexts[TimeTextIndex].At = {TimeLeft, ScoreTop};
    FTexts[TimeTextIndex].Utf8 = TimeText(FElapsed, FDecimalSeparator);
    for (TTextShown& Text : FTexts)
        Text.Box = FText.TextBox(Text.At.X, Text.At.Y, Text.Utf8);

    const bool Whole = !FShown.Valid || FShown.Width != Width || FShown.Height != Height;
    if (Whole)
        FChanged.SetWhole(Width, Height);
    else
        FindChanges(Bar, Knife);
    for (const TRect& Rect : FChanged)
        ComposeRect(Rect, Bar, Knife);
    for (const TTextShown& Text : FTexts)
        FText.Textout(FBuffer, Text.At.X, Text.At.Y, Text.Utf8, Whole || FChanged.Intersects(Text.Box));
    KeepShown(Bar, Knife);
    FDisplay.ShowFrame(FBuffer, FChanged);
}

void TZorbelGame::ForgetShownFrame()
{
    FShown.Valid = false;
}

// The knife line shows where the stroke under way would cut, while it could still cut: the
// column between the press and the cursor, from the press's row toward the cursor's, the
// cursor's own row left out, clipped to the frame (the rows that LineAS draws).
TRect TZorbelGame::KnifeRect() const
{
    if (StrokeDrift(FPressPos, FCursorPos) >= MaxDrift)
        return {};
    const std::int32_t Mid = StrokeMid(FPressPos, FCursorPos);
    const std::int32_t LastRow = FBuffer.Height() - 1;
    if (Mid < 0 || Mid >= FBuffer.Width() || LastRow < 0)
        return {};
    const std::int32_t From = FPressPos.Y;
    const std::int32_t To = FCursorPos.Y;
    if ((From < 0 && To < 0) || (From > LastRow && To > LastRow))
        return {};
    const std::int32_t First = std::clamp(From, 0, LastRow);
    const std::int32_t Second = std::clamp(To, 0, LastRow);
    if (Second > First)
        return {Mid, First, Mid + 1, Second};
    if (Second < First)
        return {Mid, Second + 1, Mid + 1, First + 1};
    return {};
}

// Each shape that is not where it was leaves its old rectangle and enters its new one; a chip
// is compared with the one at its place in the list, so that a chip removed before it makes
// those after it count as moved (which they have, at every tick). A text whose box the area
// touches joins it whole, which may make it touch another text's box in turn.
void TZorbelGame::FindChanges(const TRect& Bar, const TRect& Knife)
{
    const std::int32_t Width = FBuffer.Width();
    const std::int32_t Height = FBuffer.Height();
    const auto Moved = [&](const TRect& Was, const TRect& Is) {
        if (Was == Is)
            return;
        FChanged.Add(Was, Width, Height);
        FChanged.Add(Is, Width, Height);
    };
    FChanged.Clear();
    Moved(FShown.Bar, Bar);
    Moved(FShown.Knife, Knife);
    const std::size_t Chips = std::max(FChips.size(), FShown.Chips.size());
    for (std::size_t Index = 0; Index < Chips; ++Index)
        Moved(Index < FShown.Chips.size() ? FShown.Chips[Index] : TRect{},
              Index < FChips.size() ? FChips[Index].Rect() : TRect{});
    std::array<bool, TextCount> Joined{};
    for (std::size_t Index = 0; Index < FTexts.size(); ++Index) {
        const TTextShown& Was = FShown.Texts[Index];
        const TTextShown& Is = FTexts[Index];
        if (Was.At == Is.At && Was.Box == Is.Box && Was.Utf8 == Is.Utf8)
            continue;
        FChanged.Add(Was.Box, Width, Height);
        FChanged.Add(Is.Box, Width, Height);
        Joined[Index] = true;
    }
    for (bool Grew = true; Grew;) {
        Grew = false;
        for (std::size_t Index = 0; Index < FTexts.size(); ++Index)
            if (!Joined[Index] && FChanged.Intersects(FTexts[Index].Box)) {
                FChanged.Add(FTexts[Index].Box, Width, Height);
                Joined[Index] = Grew = true;
            }
    }
}

// Every layer beneath the texts, cut to Rect.
void TZorbelGame::ComposeRect(const TRect& Rect, const TRect& Bar, const TRect& Knife)
{
    const auto Fill = [&](const TRect& Shape, TColor32 Color) {
        const TRect Part = Intersection(Shape, Rect);
        FBuffer.FillRectS(Part.Left, Part.Top, Part.Right, Part.Bottom, Color);
    };
    Fill(Rect, BackgroundColor);
    Fill(Bar, BarColor);
    Fill({BoardInset, BarBottom, FBuffer.Width() - BoardInset, BoardBottom}, BoardColor);
    Fill(Knife, KnifeColor);
    for (const TZorbelChip& Chip : FChips)
        Fill(Chip.Rect(), BarColor);
}

void TZorbelGame::KeepShown(const TRect& Bar, const TRect& Knife)
{
    FShown.Valid = true;
    FShown.Width = FBuffer.Width();
    FShown.Height = FBuffer.Height();
    FShown.Bar = Bar;
    FShown.Knife = Knife;
    FShown.Chips.resize(FChips.size());
    for (std::size_t Index = 0; Index < FChips.size(); ++Index)
        FShown.Chips[Index] = FChips[Index].Rect();
    for (std::size_t Index = 0; Index < FTexts.size(); ++Index) {
        FShown.Texts[Index].At = FTexts[Index].At;
        FShown.Texts[Index].Utf8.assign(FTexts[Index].Utf8);
        FShown.Texts[Index].Box = FTexts[Index].Box;
    }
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
