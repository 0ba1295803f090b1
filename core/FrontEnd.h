// What the game asks of the front end that drives it: text drawn into a frame, the finished
// frame shown, and the periodic tick armed and stopped. The game calls these from within its
// own operations, on the caller's thread, and never keeps a call waiting for another.
#pragma once

#include "core/Bitmap32.h"

#include <cstdint>
#include <string_view>

namespace ZorbelCore {

// The one thing the game cannot draw without a font rasteriser.
class TTextOutput {
public:
    virtual ~TTextOutput() = default;
    // Draws Utf8 into Bitmap with a transparent background, so that only the glyphs' pixels
    // change, the top-left corner of the first character cell at (X, Y), clipped to the
    // bitmap. The scoreboard's font and colour are the front end's.
    virtual void Textout(TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8) = 0;
};

// Where a composed frame goes: it is complete when this is called, and stays untouched
// until the next frame is composed.
class TFrameDisplay {
public:
    virtual ~TFrameDisplay() = default;
    virtual void ShowFrame(const TBitmap32& Frame) = 0;
};

// The game's periodic tick. A game runs exactly while it is armed.
class TTicker {
public:
    virtual ~TTicker() = default;
    // Arms the tick (one every TickIntervalMs, the first one interval from now). May fail by
    // throwing; the game then stays as it was, so a later start tries again.
    virtual void StartTicks() = 0;
    // Stops the tick: none comes after this returns.
    virtual void StopTicks() = 0;
};

} // namespace ZorbelCore
