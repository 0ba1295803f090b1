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
    Playfield.render(&Painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QSize Frame(Playfield.Bitmap()->Width(), Playfield.Bitmap()->Height());
    const QSize Device = (QSizeF(Frame) * Ratio).toSize();
    QImage Shown = Painted.copy(QRect(QPoint(0, 0), Device)).convertToFormat(QImage::Format_RGB32);
    Shown.reinterpretAsFormat(QImage::Format_ARGB32);
    Shown.setDevicePixelRatio(1);
    return Shown;
}

void ShownFrameInto(TImage32& Playfield, ZorbelCore::TBitmap32& Into)
{
    const QImage Shown = ShownFrame(Playfield);
    Into.SetSize(Shown.width(), Shown.height());
    for (int Y = 0; Y < Shown.height(); ++Y)
        std::memcpy(Into.Bits() + std::size_t(Y) * std::size_t(Into.Width()), Shown.constScanLine(Y),
                    std::size_t(Into.Width()) * sizeof(TColor32));
}
