#include "web/src/PageFrontEnd.h"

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

void CopyToRgba(const ZorbelCore::TBitmap32& Frame, std::uint8_t* Out)
{
    const ZorbelCore::TColor32* Pixel = Frame.Bits();
    const std::size_t Count = std::size_t(Frame.Width()) * std::size_t(Frame.Height());
    for (std::size_t Index = 0; Index < Count; ++Index, Out += 4) {
        const ZorbelCore::TColor32 Color = Pixel[Index];
        Out[0] = std::uint8_t(Color >> 16);
        Out[1] = std::uint8_t(Color >> 8);
        Out[2] = std::uint8_t(Color);
        Out[3] = std::uint8_t(Color >> 24);
    }
}

} // namespace ZorbelPage
