#include "web/src/PageFrontEnd.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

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

namespace {

std::uint64_t PixelPair(const ZorbelCore::TColor32* Pixel)
{
    std::uint64_t Pair;
    std::memcpy(&Pair, Pixel, sizeof Pair);
    return Pair;
}

// The pixels [First, Last) outside which Row equals Shown (First == Width where it equals it
// all), compared two pixels a load: most rows of a frame are as they were.
std::pair<std::size_t, std::size_t> ChangedSpan(const ZorbelCore::TColor32* Shown, const ZorbelCore::TColor32* Row,
                                                std::size_t Width)
{
    std::size_t First = 0;
    while (First + 2 <= Width && PixelPair(Shown + First) == PixelPair(Row + First))
        First += 2;
    while (First < Width && Shown[First] == Row[First])
        ++First;
    if (First == Width)
        return {Width, Width};
    std::size_t Last = Width;
    while (Last - First >= 2 && PixelPair(Shown + Last - 2) == PixelPair(Row + Last - 2))
        Last -= 2;
    while (Shown[Last - 1] == Row[Last - 1])
        --Last;
    return {First, Last};
}

} // namespace

// Each row is compared with the row of the last frame and converted only where it differs:
// a tick changes a few chips' rows and columns of a frame of 356 rows, and the page copies
// only those.
void TPageFrontEnd::ShowFrame(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea&)
{
    ShowFrame(Frame);
}

void TPageFrontEnd::ShowFrame(const ZorbelCore::TBitmap32& Frame)
{
    const bool Resized = FWidth != Frame.Width() || FHeight != Frame.Height() || FSerial == 0;
    FWidth = Frame.Width();
    FHeight = Frame.Height();
    const std::size_t Width = std::size_t(FWidth);
    const std::size_t Count = Width * std::size_t(FHeight);
    FRgba.resize(Count * 4);
    FArgb.resize(Count);
    std::int32_t Left = FWidth, Right = 0, Top = FHeight, Bottom = 0;
    for (std::int32_t Y = 0; Y < FHeight; ++Y) {
        const ZorbelCore::TColor32* Row = Frame.Bits() + std::size_t(Y) * Width;
        ZorbelCore::TColor32* Shown = FArgb.data() + std::size_t(Y) * Width;
        std::size_t First = 0, Last = Width;
        if (!Resized) {
            std::tie(First, Last) = ChangedSpan(Shown, Row, Width);
            if (First == Width)
                continue;
        }
        std::memcpy(Shown + First, Row + First, (Last - First) * sizeof *Row);
        CopyToRgba(Row + First, Last - First, FRgba.data() + (std::size_t(Y) * Width + First) * 4);
        Left = std::min(Left, std::int32_t(First));
        Right = std::max(Right, std::int32_t(Last));
        Top = std::min(Top, Y);
        Bottom = Y + 1;
    }
    FChanged = Top < Bottom ? TPageRect{Left, Top, Right - Left, Bottom - Top} : TPageRect{};
    if (Resized || FShownTexts != FPendingTexts)
        ++FTextsSerial;
    FShownTexts.swap(FPendingTexts);
    FPendingTexts.clear();
    ++FSerial;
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
