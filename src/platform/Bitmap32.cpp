#include "platform/Bitmap32.h"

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

// The bitmap is no QObject, so the notification carries no sender.
void TBitmap32::Changed()
{
    if (OnChange)
        OnChange(nullptr);
}
