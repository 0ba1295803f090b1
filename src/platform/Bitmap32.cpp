/*
 * Lends a bitmap's pixels to Qt without copying them, and copies chosen rectangles from one bitmap
 * to another. The class's AsImage methods go through the ImageOf functions. CopyChanged and
 * TakeChanged work on the same pending area and take no lock of their own.
 */
#include "platform/Bitmap32.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype BytesPerPixel = qsizetype(sizeof(TColor32));

} // namespace

QImage ImageOf(ZorbelCore::TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return {};
    return QImage(reinterpret_cast<uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                  qsizetype(Bitmap.Width()) * BytesPerPixel, QImage::Format_ARGB32);
}

const QImage ImageOf(const ZorbelCore::TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        return {};
    // Given a const pointer, QImage copies the pixels before a write through it, so the bitmap is
    // not altered.
    return QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                  qsizetype(Bitmap.Width()) * BytesPerPixel, QImage::Format_ARGB32);
}

QImage TBitmap32::AsImage()
{
    return ImageOf(*this);
}

const QImage TBitmap32::AsImage() const
{
    return ImageOf(*this);
}

// One notification for the whole copy.
void TBitmap32::CopyChanged(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Area)
{
    if (Area.Empty() || Empty() || Frame.Empty())
        return;
    // A frame of 100x80 copied into a bitmap of 90x90 is limited to 90x80.
    const ZorbelCore::TRect Both{0, 0, std::min(Width(), Frame.Width()), std::min(Height(), Frame.Height())};
    FCopying = true;
    for (const ZorbelCore::TRect& Rect : Area) {
        const ZorbelCore::TRect Part = ZorbelCore::Intersection(Rect, Both);
        if (Part.Empty())
            continue;
        // Each side steps by its own width: for Y 2 and Left 5, a bitmap 90 wide starts at pixel
        // 185 and a frame 100 wide at 205.
        for (std::int32_t Y = Part.Top; Y < Part.Bottom; ++Y)
            std::memcpy(Bits() + std::size_t(Y) * std::size_t(Width()) + std::size_t(Part.Left),
                        Frame.Bits() + std::size_t(Y) * std::size_t(Frame.Width()) + std::size_t(Part.Left),
                        std::size_t(Part.Width()) * sizeof(TColor32));
        FPending.Add(Part, Width(), Height());
    }
    FCopying = false;
    Changed();
}

ZorbelCore::TChangedArea TBitmap32::TakeChanged()
{
    const ZorbelCore::TChangedArea Taken = FPending;
    FPending.Clear();
    return Taken;
}

// The bitmap is no QObject, so the notification carries no sender.
void TBitmap32::Changed()
{
    if (!FCopying)
        FPending.SetWhole(Width(), Height());
    if (OnChange)
        OnChange(nullptr);
}
