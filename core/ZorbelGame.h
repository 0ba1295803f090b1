// The game: the bar on the board, the strokes that cut it, the chips that fly off, the tick
// that keeps the time, the frame of the playfield and the flow of a game from its start to
// its result. Plain C++: the front end hands in pointer positions and clock readings, draws
// the texts, shows the frames and runs the tick (FrontEnd.h), so the game is deterministic.
//
// The game is no thread-safe object: a front end that calls it from two threads keeps the
// calls apart itself.
#pragma once

#include "core/Bitmap32.h"
#include "core/ChangedArea.h"
#include "core/FrontEnd.h"
#include "core/Types.h"
#include "core/ZorbelChip.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZorbelCore {

// Idle: no tick, strokes are recorded but never cut. Running: ticks move the chips, strokes
// cut. TimeUp: the limit has passed; ticks only measure, strokes still cut, until the front
// end ends the game. Ending: the result is being shown; nothing ticks and nothing starts.
enum class TGameState { Idle, Running, TimeUp, Ending };

class TZorbelGame {
public:
    TZorbelGame(TTextOutput& Text, TFrameDisplay& Display, TTicker& Ticker);

    // Sizes the frame, sets the starting values and composes the first frame: the full bar,
    // a count of 0 and a time of 0.00. Separator is the user's decimal separator.
    void Create(std::int32_t Width, std::int32_t Height, std::string DecimalSeparator);

    // The pointer, in playfield pixels, unclipped; any button.
    void MouseDown(std::int32_t X, std::int32_t Y);
    void MouseMove(std::int32_t X, std::int32_t Y);
    void MouseUp(std::int32_t X, std::int32_t Y);

    // One tick of the game's timer; Now is the millisecond clock, which wraps.
    void Tick(std::uint32_t Now);

    // A start (START! or the menu command): arms the tick unless it runs already, then
    // restarts the bar and the clock from Now; the count and the chips in flight carry on.
    // Answers false, and changes nothing, while a result is being shown.
    bool Start(std::uint32_t Now);
    // The end of a game once its time is up: stops the tick and composes the final frame
    // (time 15.00, no knife line). Answers false, and changes nothing, unless time is up.
    bool EndGame();
    // After the result has been shown: resets the count, the time, the chips and the bar,
    // composes the frame, and is idle again. Does nothing unless a game is ending.
    void ResetAfterResult();
    // Quits a game where the program cannot close (a web page): stops the tick if it runs and
    // returns to the starting values, with no result. Does nothing while a result is shown.
    void AbandonGame();

    TGameState State() const;
    // A game runs, and the tick is armed, from a start until its end.
    bool IsRunning() const { return FRunning; }
    bool TimeUp() const { return FTimeUp; }
    // The result line for the count of the game that has just ended.
    std::string ResultText() const;
    // The user's decimal separator, as given at creation.
    const std::string& DecimalSeparator() const { return FDecimalSeparator; }

    // The next frame is composed whole and said to have changed whole (a front end that has
    // lost what it showed, or whose texts' boxes have changed, asks for this).
    void ForgetShownFrame();

    const TBitmap32& Buffer() const { return FBuffer; }
    const std::vector<TZorbelChip>& Chips() const { return FChips; }
    TPoint PressPos() const { return FPressPos; }
    TPoint CursorPos() const { return FCursorPos; }
    bool Dragging() const { return FDragging; }
    std::int32_t BarLeft() const { return FBarLeft; }
    std::int32_t BarLength() const { return FBarLength; }
    std::int32_t CutCount() const { return FCutCount; }
    std::uint32_t StartTime() const { return FStartTime; }
    std::uint32_t Elapsed() const { return FElapsed; }

private:
    friend struct TZorbelGameTestAccess;

    bool IsValidCut(TPoint Press, TPoint Release) const;
    void CutBar(std::int32_t Mid);
    void MoveChips();
    void ResetBar();
    void ResetPlayfield();
    void DrawField();
    TRect KnifeRect() const;
    void FindChanges(const TRect& Bar, const TRect& Knife);
    void ComposeRect(const TRect& Rect, const TRect& Bar, const TRect& Knife);
    void KeepShown(const TRect& Bar, const TRect& Knife);

    TTextOutput& FText;
    TFrameDisplay& FDisplay;
    TTicker& FTicker;
    std::string FDecimalSeparator = ".";

    // The game fields.
    TBitmap32 FBuffer; // every frame is composed here
    // What the frame last shown was made of, so that the next one is composed only where it
    // differs: its size, the bar, the knife line and every chip as rectangles, and the texts.
    struct TTextShown {
        TPoint At;
        std::string Utf8;
        TRect Box; // as the text output gave it
    };
    enum { CountTextIndex, TimeTextIndex, TextCount };
    struct TShownFrame {
        bool Valid = false; // false: the next frame is composed whole
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        TRect Bar;
        TRect Knife;
        std::vector<TRect> Chips; // kept with its storage: no allocation once as many have flown
        std::array<TTextShown, TextCount> Texts;
    };
    TShownFrame FShown;
    std::array<TTextShown, TextCount> FTexts; // those of the frame being composed
    TChangedArea FChanged;                    // where the frame being shown differs from the last
    std::vector<TZorbelChip> FChips;
    TPoint FPressPos;
    TPoint FCursorPos;
    bool FDragging = false;
    std::int32_t FBarLeft = 0;
    std::int32_t FBarLength = 0;
    std::int32_t FCutCount = 0;
    std::uint32_t FStartTime = 0;
    std::uint32_t FElapsed = 0;
    bool FTimeUp = false;
    // The flow: the tick is armed (a game runs), and the result is being shown.
    bool FRunning = false;
    bool FEnding = false;
};

} // namespace ZorbelCore
