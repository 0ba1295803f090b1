// The pixel operations run for every frame, on whichever thread the front end composes it,
// so they allocate nothing and take no lock. Their clipping compares in the argument type
// or in 64 bits, so no argument can overflow.
#include "core/Bitmap32.h"

#include <algorithm>
#include <cstring>

namespace ZorbelCore {

namespace {

// The overlap of a run of Length cells placed at Offset with the cells 0 to Size - 1.
struct TSpan {
    std::int32_t First = 0;       // first cell inside 0 .. Size - 1
    std::int32_t SourceFirst = 0; // the same cell counted from the start of the run
    std::int32_t Count = 0;
};

TSpan Overlap(std::int32_t Offset, std::int32_t Length, std::int32_t Size)
{
    const std::int64_t First = std::max<std::int64_t>(Offset, 0);
    const std::int64_t End = std::min<std::int64_t>(std::int64_t(Offset) + Length, Size);
    if (First >= End)
        return {};
    return {std::int32_t(First), std::int32_t(First - Offset), std::int32_t(End - First)};
}

// Count pixels of one colour from Pixel on, two a store: the frame is cleared and filled at
// every tick, and a build without vector instructions (the page's WebAssembly) would
// otherwise store them one by one.
void FillPixels(TColor32* Pixel, std::size_t Count, TColor32 Color)
{
    const std::uint64_t Pair = std::uint64_t(Color) << 32 | Color;
    std::size_t Index = 0;
    for (; Index + 2 <= Count; Index += 2)
        std::memcpy(Pixel + Index, &Pair, sizeof Pair);
    if (Index < Count)
        Pixel[Index] = Color;
}

} // namespace

void TBitmap32::SetWidth(std::int32_t NewWidth) { SetSize(NewWidth, FHeight); }

void TBitmap32::SetHeight(std::int32_t NewHeight) { SetSize(FWidth, NewHeight); }

// Resizing to the current size keeps the pixels and reports nothing.
void TBitmap32::SetSize(std::int32_t NewWidth, std::int32_t NewHeight)
{
    NewWidth = std::max<std::int32_t>(NewWidth, 0);
    NewHeight = std::max<std::int32_t>(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    // The buffer is replaced before the size changes, so a failed allocation leaves the
    // bitmap as it was.
    FBits.assign(std::size_t(NewWidth) * std::size_t(NewHeight), TColor32(0));
    FWidth = NewWidth;
    FHeight = NewHeight;
    Changed();
}

void TBitmap32::Clear(TColor32 Color)
{
    if (Empty())
        return;
    FillPixels(FBits.data(), FBits.size(), Color);
    Changed();
}

void TBitmap32::FillRectS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor32 Color)
{
    if (Empty() || X1 >= X2 || Y1 >= Y2 || X1 >= FWidth || Y1 >= FHeight || X2 <= 0 || Y2 <= 0)
        return;
    X1 = std::max<std::int32_t>(X1, 0);
    Y1 = std::max<std::int32_t>(Y1, 0);
    X2 = std::min(X2, FWidth);
    Y2 = std::min(Y2, FHeight);
    for (std::int32_t Y = Y1; Y < Y2; ++Y)
        FillPixels(FBits.data() + Index(X1, Y), std::size_t(X2 - X1), Color);
    Changed();
}

// Only the vertical case is built; any other line draws nothing. Rows are counted from
// the first end toward the second, whose own pixel is drawn only with LastPixel.
void TBitmap32::LineAS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor32 Color,
                       bool LastPixel)
{
    if (Empty() || X1 != X2 || X1 < 0 || X1 >= FWidth)
        return;
    const std::int32_t LastRow = FHeight - 1;
    if ((Y1 < 0 && Y2 < 0) || (Y1 > LastRow && Y2 > LastRow))
        return;
    const std::int32_t First = std::clamp<std::int32_t>(Y1, 0, LastRow);
    const std::int32_t Second = std::clamp<std::int32_t>(Y2, 0, LastRow);
    std::int32_t Top = 0;    // first row drawn
    std::int32_t Bottom = 0; // one past the last row drawn
    if (Second > First) {
        Top = First;
        Bottom = LastPixel ? Second + 1 : Second;
    } else if (Second < First) {
        Top = LastPixel ? Second : Second + 1;
        Bottom = First + 1;
    } else {
        if (!LastPixel)
            return;
        Top = Second;
        Bottom = Second + 1;
    }
    for (std::int32_t Y = Top; Y < Bottom; ++Y)
        FBits[Index(X1, Y)] = Color;
    Changed();
}

void TBitmap32::Draw(std::int32_t X, std::int32_t Y, const TBitmap32& Source)
{
    if (Empty() || Source.Empty())
        return;
    const TSpan Columns = Overlap(X, Source.FWidth, FWidth);
    const TSpan Rows = Overlap(Y, Source.FHeight, FHeight);
    if (Columns.Count == 0 || Rows.Count == 0)
        return;
    // Drawing a bitmap onto itself moves rows downward from the bottom up, so that no
    // row is overwritten before it is read; memmove takes care of each row's overlap.
    const bool BottomUp = &Source == this && Y > 0;
    const std::size_t RowBytes = std::size_t(Columns.Count) * sizeof(TColor32);
    for (std::int32_t Step = 0; Step < Rows.Count; ++Step) {
        const std::int32_t Row = BottomUp ? Rows.Count - 1 - Step : Step;
        const TColor32* From = &Source.FBits[Source.Index(Columns.SourceFirst, Rows.SourceFirst + Row)];
        std::memmove(&FBits[Index(Columns.First, Rows.First + Row)], From, RowBytes);
    }
    Changed();
}

} // namespace ZorbelCore
