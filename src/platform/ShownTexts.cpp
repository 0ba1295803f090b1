#include "platform/ShownTexts.h"

#include <QPainter>

void TShownTexts::DrawInto(ZorbelCore::TBitmap32& Frame)
{
    for (std::size_t Index = 0; Index < FTexts.Count(); ++Index) {
        const TFrameText& Text = FTexts[Index];
        FOutput.DrawText(Frame, Text.X, Text.Y, LaidOut(Index).Text, Text.Color);
    }
}

// The painter is left as it was found. A static text is placed by the top-left corner of
// its layout, which is the character cell's.
void TShownTexts::Paint(QPainter& Painter, QSize Frame)
{
    if (FTexts.Count() == 0 || Frame.isEmpty())
        return;
    Painter.save();
    Painter.setClipRect(QRect(QPoint(0, 0), Frame), Qt::IntersectClip);
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter.setFont(FOutput.Font);
    for (std::size_t Index = 0; Index < FTexts.Count(); ++Index) {
        const TFrameText& Text = FTexts[Index];
        TLaidOut& Layout = LaidOut(Index);
        if (!FOutput.MayShow(Frame, Text.X, Text.Y, Layout.Text.size()))
            continue;
        Painter.setPen(QColor::fromRgba(Text.Color));
        Painter.drawText(QPointF(double(Text.X), double(std::int64_t(Text.Y) + FOutput.Ascent())), Layout.Text);
    }
    Painter.restore();
}

TShownTexts::TLaidOut& TShownTexts::LaidOut(std::size_t Index)
{
    if (Index >= FLaidOut.size())
        FLaidOut.resize(Index + 1);
    TLaidOut& Layout = FLaidOut[Index];
    const std::string& Utf8 = FTexts[Index].Utf8;
    if (Layout.Utf8 != Utf8) {
        Layout.Utf8.assign(Utf8);
        Layout.Text = QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size()));
        Layout.Static.setText(Layout.Text);
    }
    return Layout;
}
