// The game's text output on the desktop: Qt's rasteriser draws straight into the pixels of
// the game's frame, through a QImage view of them that is kept from one call to the next, in
// the scoreboard's font, whose metrics are kept too.
#pragma once

#include "core/FrontEnd.h"
#include "platform/Types.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

class TQtTextOutput : public ZorbelCore::TTextOutput {
public:
    TQtTextOutput();

    // Draws Utf8 in Font and in the system's window-text colour (the current one at each
    // call), on a transparent background: only the glyphs' pixels change. (X, Y) is the top-left
    // corner of the first character cell. The bitmap is told of the change.
    using ZorbelCore::TTextOutput::Textout;
    void Textout(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8,
                 bool Fresh) override;
    // Bounds the ink by the widest glyph and a line's height on every side (MayShow).
    ZorbelCore::TRect TextBox(std::int32_t X, std::int32_t Y, std::string_view Utf8) override;
    void DrawText(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, const QString& Text);
    // The same in a given colour.
    void DrawText(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, const QString& Text, TColor32 Color);

    // Whether a text of Length characters with its cell at (X, Y) may leave ink inside Bounds
    // (0, 0 to its size); false only where it surely cannot.
    bool MayShow(QSize Bounds, std::int32_t X, std::int32_t Y, qsizetype Length);
    // The font's ascent: the baseline lies this far below the cell's top.
    int Ascent();

    // Its pixel size is the character height (cell height less the internal leading). It
    // starts as the system's default user-interface face.
    QFont Font;

private:
    QImage& ViewOf(ZorbelCore::TBitmap32& Bitmap);
    const QFontMetrics& MetricsOfFont();

    // The view of the pixels last drawn into; nothing else shares it, so painting on it never
    // detaches it from the bitmap's buffer.
    QImage FView;
    const void* FViewBits = nullptr;
    QFont FMetricsFont;
    std::optional<QFontMetrics> FMetrics;
};

// The face that stands in for the system's default user-interface font: IPAPGothic under
// a Japanese locale, the desktop's default sans-serif face otherwise.
QFont SystemDefaultUIFont();
