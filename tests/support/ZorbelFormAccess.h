// Lets tests read and set the main window's game state, which the program keeps private:
// the game (the core) that the window holds, and the window's own part of the flow.
#pragma once

#include "ZorbelMainUnit.h"
#include "support/ZorbelGameAccess.h"

struct TZorbelFormTestAccess {
    explicit TZorbelFormTestAccess(TZorbelForm& Form) : F(Form) {}

    ZorbelCore::TZorbelGame& Core() { return F.FGame; }
    ZorbelCore::TBitmap32& Buffer() { return G.Buffer(); }
    std::vector<TZorbelChip>& Chips() { return G.Chips(); }
    TPoint& PressPos() { return G.PressPos(); }
    TPoint& CursorPos() { return G.CursorPos(); }
    bool& Dragging() { return G.Dragging(); }
    std::int32_t& BarLeft() { return G.BarLeft(); }
    std::int32_t& BarLength() { return G.BarLength(); }
    std::int32_t& CutCount() { return G.CutCount(); }
    std::uint32_t& StartTime() { return G.StartTime(); }
    std::uint32_t& Elapsed() { return G.Elapsed(); }
    bool TimeUp() const { return F.FTimeUp.load(); }
    // Raises the flag as a tick that finds the time up would, both in the game and as the
    // window sees it, but with no wake-up.
    void SetTimeUp(bool Value)
    {
        G.TimeUp() = Value;
        F.FTimeUp = Value;
    }
    bool IsRunning() const { return F.IsRunning(); }
    bool IsValidCut(TPoint Press, TPoint Release) const { return G.IsValidCut(Press, Release); }
    void DrawField() { G.DrawField(); }
    // The font the frame's texts are shown in.
    QFont& ScoreFont() { return F.ZorbelImage->TextFont(); }
    // The texts of the frame being composed, recorded by the game's text output.
    const TFrameTexts& RecordedTexts() const { return F.FTextRecorder.Recorded(); }
    // The timer that reads the scoreboard out to screen readers while a game runs.
    QTimer* ScoreReadTimer() { return F.FScoreReadTimer; }
    // Holds the game lock, for reading the state while the real timer ticks.
    [[nodiscard]] TGameLock::Holder Hold() { return F.FGameLock.Hold(); }

    // A press, a move and a release at the given points, as the playfield delivers them.
    void Stroke(TPoint Press, TPoint Release)
    {
        F.ZorbelImageMouseDown(nullptr, Qt::LeftButton, Qt::NoModifier, Press.X, Press.Y);
        F.ZorbelImageMouseMove(nullptr, Qt::NoModifier, Release.X, Release.Y);
        F.ZorbelImageMouseUp(nullptr, Qt::LeftButton, Qt::NoModifier, Release.X, Release.Y);
    }

    TZorbelForm& F;
    ZorbelCore::TZorbelGameTestAccess G{F.FGame};
};
