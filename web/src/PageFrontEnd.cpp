#include "web/src/PageFrontEnd.h"

#include <bit>
#include <cstring>

namespace ZorbelPage {

void TPageFrontEnd::Textout(ZorbelCore::TBitmap32&, std::int32_t X, std::int32_t Y, std::string_view Utf8, bool)
{
    const std::uint32_t Id = Learn(Utf8);
    FPendingTexts.push_back({X, Y, Id, FTextTable[Id]});
}

std::uint32_t TPageFrontEnd::Learn(std::string_view Utf8)
{
    if (const auto Known = FTextIds.find(Utf8); Known != FTextIds.end())
        return Known->second;
    const auto Id = std::uint32_t(FTextTable.size());
    FTextIds.emplace(FTextTable.emplace_back(Utf8), Id);
    return Id;
}

bool operator==(const TPageText& A, const TPageText& B)
{
    return A.X == B.X && A.Y == B.Y && A.Id == B.Id;
}

// Only the changed rectangles are converted, row by row: the rest of the canvas's copy holds
// the last frame's pixels, which are this frame's too. A change of size makes the game hand
// over the whole frame.
void TPageFrontEnd::ShowFrame(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Changed)
{
    const bool Resized = FWidth != Frame.Width() || FHeight != Frame.Height() || FSerial == 0;
    FWidth = Frame.Width();
    FHeight = Frame.Height();
    const std::size_t Width = std::size_t(FWidth);
    FRgba.resize(Width * std::size_t(FHeight) * 4);
    FChanged = Changed;
    if (Resized) // whatever the game says, the copy is new
        FChanged.SetWhole(FWidth, FHeight);
    for (const ZorbelCore::TRect& Rect : FChanged) {
        for (std::int32_t Y = Rect.Top; Y < Rect.Bottom; ++Y) {
            const std::size_t At = std::size_t(Y) * Width + std::size_t(Rect.Left);
            CopyToRgba(Frame.Bits() + At, std::size_t(Rect.Width()), FRgba.data() + At * 4);
        }
    }
    if (Resized)
        FUntaken.SetWhole(FWidth, FHeight);
    else
        FUntaken.Add(FChanged, FWidth, FHeight);
    if (Resized || FShownTexts != FPendingTexts)
        ++FTextsSerial;
    FShownTexts.swap(FPendingTexts);
    FPendingTexts.clear();
    ++FSerial;
}

void TPageFrontEnd::TakeChanged()
{
    FTaken = FUntaken;
    FUntaken.Clear();
}

// Swapping the red and blue bytes of ARGB words gives, in the memory of a little-endian
// machine (WebAssembly is one), red, green, blue and alpha; two pixels a store.
void CopyToRgba(const ZorbelCore::TBitmap32& Frame, std::uint8_t* Out)
{
    CopyToRgba(Frame.Bits(), std::size_t(Frame.Width()) * std::size_t(Frame.Height()), Out);
}

void CopyToRgba(const ZorbelCore::TColor32* Pixel, std::size_t Count, std::uint8_t* Out)
{
    static_assert(std::endian::native == std::endian::little, "the canvas's byte order is written for little-endian");
    std::size_t Index = 0;
    for (; Index + 2 <= Count; Index += 2, Out += 8) {
        std::uint64_t Pair;
        std::memcpy(&Pair, Pixel + Index, sizeof Pair);
        const std::uint64_t Rgba = (Pair & 0xFF00FF00FF00FF00u) | ((Pair >> 16) & 0x000000FF000000FFu)
                                   | ((Pair & 0x000000FF000000FFu) << 16);
        std::memcpy(Out, &Rgba, sizeof Rgba);
    }
    for (; Index < Count; ++Index, Out += 4) {
        const ZorbelCore::TColor32 Color = Pixel[Index];
        const std::uint32_t Rgba = (Color & 0xFF00FF00u) | ((Color >> 16) & 0xFFu) | ((Color & 0xFFu) << 16);
        std::memcpy(Out, &Rgba, sizeof Rgba);
    }
}

} // namespace ZorbelPage
