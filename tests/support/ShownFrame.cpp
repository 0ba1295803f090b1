/*
 * Paints the playfield widget into an image and reduces the result to opaque pixels of the frame's
 * area. ShownFrame does the painting at the widget's own device pixel ratio and passes the picture
 * to OpaqueArgb32 for cropping. ShownFrameInto takes that image and copies it into a bitmap that
 * it first resizes to fit.
 */
#include "support/ShownFrame.h"

#include <QRegion>

#include <cstring>

// The control's own painting, without the controls on it (START!).
QImage ShownFrame(TImage32& Playfield)
{
    const qreal Ratio = Playfield.devicePixelRatioF();
    QImage Painted((QSizeF(Playfield.size()) * Ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    Painted.setDevicePixelRatio(Ratio);
    Painted.fill(Qt::black);
    // The flags leave out DrawChildren, which keeps child widgets out of the picture.
    Playfield.render(&Painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QSize Frame(Playfield.Bitmap()->Width(), Playfield.Bitmap()->Height());
    const QSize Device = (QSizeF(Frame) * Ratio).toSize();
    return OpaqueArgb32(Painted, QRect(QPoint(0, 0), Device));
}

QImage OpaqueArgb32(const QImage& Picture, QRect Area)
{
    // Cutting Area to the picture keeps the row pointers inside it; the result can then be smaller
    // than asked for.
    Area &= Picture.rect();
    QImage Opaque(Area.size(), QImage::Format_ARGB32);
    for (int Y = 0; Y < Area.height(); ++Y) {
        const QRgb* From = reinterpret_cast<const QRgb*>(Picture.constScanLine(Area.top() + Y)) + Area.left();
        QRgb* To = reinterpret_cast<QRgb*>(Opaque.scanLine(Y));
        for (int X = 0; X < Area.width(); ++X)
            To[X] = From[X] | 0xFF000000u;
    }
    return Opaque;
}

void ShownFrameInto(TImage32& Playfield, ZorbelCore::TBitmap32& Into)
{
    const QImage Shown = ShownFrame(Playfield);
    Into.SetSize(Shown.width(), Shown.height());
    for (int Y = 0; Y < Shown.height(); ++Y)
        std::memcpy(Into.Bits() + std::size_t(Y) * std::size_t(Into.Width()), Shown.constScanLine(Y),
                    std::size_t(Into.Width()) * sizeof(TColor32));
}
