#include "platform/ShownTexts.h"

#include <QPainter>

#include <algorithm>

namespace {

bool SameText(const TFrameText& A, const TFrameText& B)
{
    return A.X == B.X && A.Y == B.Y && A.Color == B.Color && A.Box == B.Box && A.Utf8 == B.Utf8;
}

} // namespace

// The game's changed area already holds the boxes of the texts whose words or place changed;
// a text's colour (the system's, read at each frame) and a font changed by the display are
// seen only here.
void TShownTexts::Take(const TFrameTexts& Texts, ZorbelCore::TChangedArea& Area, std::int32_t Width,
                       std::int32_t Height)
{
    if (FTakenFont != FOutput.Font) {
        FTakenFont = FOutput.Font;
        Area.SetWhole(Width, Height);
    }
    const std::size_t Count = std::max(Texts.Count(), FTexts.Count());
    for (std::size_t Index = 0; Index < Count; ++Index) {
        const bool Was = Index < FTexts.Count();
        const bool Is = Index < Texts.Count();
        if (Was && Is && SameText(FTexts[Index], Texts[Index]))
            continue;
        if (Was)
            Area.Add(FTexts[Index].Box, Width, Height);
        if (Is)
            Area.Add(Texts[Index].Box, Width, Height);
    }
    for (bool Grew = true; Grew;) {
        Grew = false;
        for (std::size_t Index = 0; Index < Texts.Count(); ++Index) {
            const ZorbelCore::TRect Box = ZorbelCore::Intersection(Texts[Index].Box, {0, 0, Width, Height});
            if (Area.Intersects(Box) && !std::any_of(Area.begin(), Area.end(), [&](const ZorbelCore::TRect& Rect) {
                    return Rect.Contains(Box);
                })) {
                Area.Add(Box, Width, Height);
                Grew = true;
            }
        }
    }
    FTexts.Assign(Texts);
}

void TShownTexts::DrawInto(ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Area)
{
    for (std::size_t Index = 0; Index < FTexts.Count(); ++Index) {
        const TFrameText& Text = FTexts[Index];
        if (Area.Intersects(Text.Box))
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
