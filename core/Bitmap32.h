// A bitmap of 32-bit ARGB pixels, row after row from the top, each row left to right.
//
// Every drawing operation clips to the bitmap silently; rectangles are half-open (x2 and
// y2 are one past the last column and row drawn). Text is no operation of the bitmap: the
// front end draws it (TextOutput.h).
#pragma once

#include "core/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZorbelCore {

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;
    virtual ~TBitmap32() = default;

    std::int32_t Width() const { return FWidth; }
    std::int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // A size below 1 leaves the bitmap empty. The pixels after a resize are undefined
    // (here: zero); callers clear before drawing.
    void SetWidth(std::int32_t NewWidth);
    void SetHeight(std::int32_t NewHeight);
    void SetSize(std::int32_t NewWidth, std::int32_t NewHeight);

    // Pixel access, row-major; Pixel() does no bounds check.
    TColor32 Pixel(std::int32_t X, std::int32_t Y) const { return FBits[Index(X, Y)]; }
    void SetPixel(std::int32_t X, std::int32_t Y, TColor32 Color) { FBits[Index(X, Y)] = Color; }
    const TColor32* Bits() const { return FBits.data(); }
    TColor32* Bits() { return FBits.data(); }

    // Sets every pixel to Color.
    void Clear(TColor32 Color);
    // Fills columns X1..X2-1 of rows Y1..Y2-1, clipped; defined for every int32 argument.
    void FillRectS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor32 Color);
    // A straight line from (X1, Y1) toward (X2, Y2), clipped. Only vertical lines
    // (X1 == X2) are supported: the playfield draws no other kind, and any other line
    // draws nothing. With LastPixel off the pixel at the (clipped) second end is not drawn.
    void LineAS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor32 Color,
                bool LastPixel = false);
    // Copies every pixel of Source unchanged, alpha included, with its top-left corner at
    // (X, Y), clipped to both bitmaps. Nothing happens when either bitmap is empty.
    void Draw(std::int32_t X, std::int32_t Y, const TBitmap32& Source);

    // Called after every operation that changed the pixels or the size (an operation that
    // draws nothing does not call it), and by whoever writes the pixels from outside, such
    // as a text output. Here it does nothing; a front end's bitmap tells its display.
    virtual void Changed() {}

private:
    std::size_t Index(std::int32_t X, std::int32_t Y) const
    {
        return std::size_t(Y) * std::size_t(FWidth) + std::size_t(X);
    }

    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::vector<TColor32> FBits;
};

} // namespace ZorbelCore
