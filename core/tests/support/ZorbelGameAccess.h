// Lets tests read and set the game's fields, which the game keeps private, and call its
// private operations.
#pragma once

#include "core/ZorbelGame.h"

namespace ZorbelCore {

struct TZorbelGameTestAccess {
    explicit TZorbelGameTestAccess(TZorbelGame& Game) : G(Game) {}

    TBitmap32& Buffer() { return G.FBuffer; }
    std::vector<TZorbelChip>& Chips() { return G.FChips; }
    TPoint& PressPos() { return G.FPressPos; }
    TPoint& CursorPos() { return G.FCursorPos; }
    bool& Dragging() { return G.FDragging; }
    std::int32_t& BarLeft() { return G.FBarLeft; }
    std::int32_t& BarLength() { return G.FBarLength; }
    std::int32_t& CutCount() { return G.FCutCount; }
    std::uint32_t& StartTime() { return G.FStartTime; }
    std::uint32_t& Elapsed() { return G.FElapsed; }
    bool& TimeUp() { return G.FTimeUp; }
    bool& Running() { return G.FRunning; }
    bool& Ending() { return G.FEnding; }
    bool IsValidCut(TPoint Press, TPoint Release) const { return G.IsValidCut(Press, Release); }
    void DrawField() { G.DrawField(); }

    // A press, a move and a release at the given points.
    void Stroke(TPoint Press, TPoint Release)
    {
        G.MouseDown(Press.X, Press.Y);
        G.MouseMove(Release.X, Release.Y);
        G.MouseUp(Release.X, Release.Y);
    }

    TZorbelGame& G;
};

} // namespace ZorbelCore
