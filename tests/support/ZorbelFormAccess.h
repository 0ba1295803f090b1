// Lets tests read and set the main window's game state, which the program keeps private.
#pragma once

#include "ZorbelMainUnit.h"

struct TZorbelFormTestAccess {
    explicit TZorbelFormTestAccess(TZorbelForm& Form) : F(Form) {}

    TBitmap32& Buffer() { return *F.FBuffer; }
    std::vector<TZorbelChip>& Chips() { return F.FChips; }
    TPoint& PressPos() { return F.FPressPos; }
    TPoint& CursorPos() { return F.FCursorPos; }
    bool& Dragging() { return F.FDragging; }
    std::int32_t& BarLeft() { return F.FBarLeft; }
    std::int32_t& BarLength() { return F.FBarLength; }
    std::int32_t& CutCount() { return F.FCutCount; }
    std::uint32_t& StartTime() { return F.FStartTime; }
    std::uint32_t& Elapsed() { return F.FElapsed; }
    bool TimeUp() const { return F.FTimeUp.load(); }
    void SetTimeUp(bool Value) { F.FTimeUp = Value; }
    bool IsRunning() const { return F.IsRunning(); }
    bool IsValidCut(TPoint Press, TPoint Release) const { return F.IsValidCut(Press, Release); }
    void DrawField() { F.DrawField(); }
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
};
