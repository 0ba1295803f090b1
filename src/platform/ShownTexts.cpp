#include "platform/ShownTexts.h"

#include <QPainter>

void TShownTexts::DrawInto(ZorbelCore::TBitmap32& Frame)
{
    for (std::size_t Index = 0; Index < FTexts.Count(); ++Index) {
        const TFrameText& Text = FTexts[Index];
        FOutput.DrawText(Frame, Text.X, Text.Y, Converted(Index), Text.Color);
    }
}

// The painter is left as it was found. Each text's baseline lies the font's ascent below the
// top of its character cell, as in the frame's own pixels.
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
        const QString& Shown = Converted(Index);
        if (!FOutput.MayShow(Frame, Text.X, Text.Y, Shown.size()))
            continue;
        Painter.setPen(QColor::fromRgba(Text.Color));
        Painter.drawText(QPointF(double(Text.X), double(std::int64_t(Text.Y) + FOutput.Ascent())), Shown);
    }
    Painter.restore();
}

const QString& TShownTexts::Converted(std::size_t Index)
{
    if (Index >= FConverted.size())
        FConverted.resize(Index + 1);
    TConverted& Entry = FConverted[Index];
    const std::string& Utf8 = FTexts[Index].Utf8;
    if (Entry.Utf8 != Utf8) {
        Entry.Utf8.assign(Utf8);
        Entry.Text = QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size()));
    }
    return Entry.Text;
}
