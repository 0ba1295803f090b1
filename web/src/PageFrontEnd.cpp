#include "web/src/PageFrontEnd.h"

#include <bit>
#include <cstring>

namespace ZorbelPage {

void TPageFrontEnd::Textout(ZorbelCore::TBitmap32&, std::int32_t X, std::int32_t Y, std::string_view Utf8)
{
    FPendingTexts.push_back({X, Y, std::string(Utf8)});
}

void TPageFrontEnd::ShowFrame(const ZorbelCore::TBitmap32& Frame)
{
    FWidth = Frame.Width();
    FHeight = Frame.Height();
    FRgba.resize(std::size_t(FWidth) * std::size_t(FHeight) * 4);
    CopyToRgba(Frame, FRgba.data());
    FShownTexts.swap(FPendingTexts);
    FPendingTexts.clear();
    ++FSerial;
}

// Swapping the red and blue bytes of ARGB words gives, in the memory of a little-endian
// machine (WebAssembly is one), red, green, blue and alpha; two pixels a store.
void CopyToRgba(const ZorbelCore::TBitmap32& Frame, std::uint8_t* Out)
{
    static_assert(std::endian::native == std::endian::little, "the canvas's byte order is written for little-endian");
    const ZorbelCore::TColor32* Pixel = Frame.Bits();
    const std::size_t Count = std::size_t(Frame.Width()) * std::size_t(Frame.Height());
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
