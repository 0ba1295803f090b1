// What the game asks of the front end that drives it: text drawn into a frame, the finished
// frame shown, and the periodic tick armed and stopped. The game calls these from within its
// own operations, on the caller's thread, and never keeps a call waiting for another.
#pragma once

#include "core/Bitmap32.h"
#include "core/ChangedArea.h"

#include <cstdint>
#include <string_view>

namespace ZorbelCore {

// The one thing the game cannot draw without a font rasteriser.
//
// The game composes a frame only where it differs from the last one, so it must know where a
// text may leave its mark: TextBox. A text whose box meets a changed pixel, or whose words or
// box change, has its whole box redrawn beneath it before it is drawn again (Fresh); any
// other text is over the last frame's pixels, its own mark included.
class TTextOutput {
public:
    virtual ~TTextOutput() = default;
    // The box, in playfield pixels, half-open and unclipped, outside which the text with its
    // cell at (X, Y) changes no pixel, in the frame or wherever the front end shows the frame's
    // texts (a generous bound will do). It may depend on the arguments and the font alone, so
    // that the same text at the same place has the same box from one frame to the next. An
    // empty box: the text changes no pixel of the frame nor of its picture on screen (an
    // output that shows the texts apart from the frame's pixels, and tells their changes
    // itself).
    virtual TRect TextBox(std::int32_t X, std::int32_t Y, std::string_view Utf8) = 0;
    // Called for each of a frame's texts, in order, once all the frame's other pixels are
    // drawn. Fresh: every pixel of the text's box has been drawn again beneath it for this frame
    // (so always where the text or its box has changed); the text is drawn into Bitmap with a
    // transparent background, so that only the glyphs' pixels change, the top-left corner of
    // the first character cell at (X, Y), clipped to the bitmap. Not fresh: the box holds the
    // last frame's pixels, this text already drawn in them, and an output that draws into the
    // pixels leaves them as they are (one that records the frame's texts records it all the
    // same). The scoreboard's font and colour are the front end's.
    virtual void Textout(TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8, bool Fresh) = 0;
    // A text drawn over whatever the pixels hold (an output used on its own). A derived class
    // that overrides the call above brings this one in with a using-declaration.
    void Textout(TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8)
    {
        Textout(Bitmap, X, Y, Utf8, true);
    }
};

// Where a composed frame goes: it is complete when this is called, and stays untouched
// until the next frame is composed. Changed holds every pixel in which Frame differs from the
// frame shown before it (it may hold more), texts' boxes included (TTextOutput::TextBox); it
// is the whole frame for the first frame and for the first one after a change of size. Its
// rectangles are clipped to the frame and may overlap.
class TFrameDisplay {
public:
    virtual ~TFrameDisplay() = default;
    virtual void ShowFrame(const TBitmap32& Frame, const TChangedArea& Changed) = 0;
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
