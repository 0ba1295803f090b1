/*
 * Draws the expected scoreboard with plain Qt calls, and cuts the same rows out of real frames so
 * that a test can compare two images. Both reference functions fill an image with the background
 * and hand it to one shared text routine, so they differ only in resolution and pixel format. The
 * places of the texts stay in logical pixels throughout; the scaled image carries its device pixel
 * ratio, and the painter does the scaling.
 */
#include "support/ScoreboardReference.h"

#include "support/ShownFrame.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

constexpr QRgb Background = 0xFFC8FFFF;
constexpr int CharacterHeight = 24;
constexpr int CellTop = 8;
constexpr int CountLeft = 8;
constexpr int TimeLeft = 390;

// The face a player has for the system's user-interface font: the Japanese Gothic face
// under a Japanese locale, the desktop's own face otherwise.
QFont UserInterfaceFont()
{
    const QString Family = QLocale::system().language() == QLocale::Japanese
        ? QStringLiteral("IPAPGothic")
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont Font(Family);
    Font.setPixelSize(CharacterHeight);
    return Font;
}

} // namespace

QString ExpectedDecimalSeparator()
{
    const QByteArray Named = qgetenv("ZORBEL_EXPECT_DECIMAL_SEPARATOR");
    return Named.isEmpty() ? QStringLiteral(".") : QString::fromUtf8(Named);
}

// The two texts in the user-interface font and the window-text colour, each cell's top at
// CellTop, in the painter's logical pixels.
static void DrawScoreboardTexts(QPainter& Painter, const QString& Count, const QString& Time)
{
    const QFont Font = UserInterfaceFont();
    Painter.setFont(Font);
    Painter.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    // drawText places the baseline, not the cell's top, so the ascent is added: with an ascent of
    // 21 the baseline lies at 8 + 21 = 29.
    const int Baseline = CellTop + QFontMetrics(Font).ascent();
    Painter.drawText(QPointF(CountLeft, Baseline), QStringLiteral("Count:") + Count);
    Painter.drawText(QPointF(TimeLeft, Baseline), QStringLiteral("Time :") + Time);
}

QImage ReferenceScoreboard(int Width, const QString& Count, const QString& Time)
{
    QImage Rows(Width, ScoreboardRows, QImage::Format_ARGB32);
    Rows.fill(Background);
    QPainter Painter(&Rows);
    DrawScoreboardTexts(Painter, Count, Time);
    return Rows;
}

QImage ReferenceScoreboardAt(qreal Scale, int Width, const QString& Count, const QString& Time)
{
    // Rounding up keeps a last, partly covered pixel: a width of 501 at scale 1.5 gives 751.5,
    // hence 752 device columns, and 60 rows give 90.
    QImage Rows(QSize(int(std::ceil(Width * Scale)), int(std::ceil(ScoreboardRows * Scale))),
                QImage::Format_ARGB32_Premultiplied);
    Rows.setDevicePixelRatio(Scale);
    Rows.fill(Background);
    QPainter Painter(&Rows);
    Painter.setClipRect(QRect(0, 0, Width, ScoreboardRows));
    DrawScoreboardTexts(Painter, Count, Time);
    // The painter has to let go of the image before its pixels are read back.
    Painter.end();
    return OpaqueArgb32(Rows, Rows.rect());
}

QImage ScoreboardOf(const TBitmap32& Frame)
{
    return Frame.AsImage().copy(0, 0, Frame.Width(), ScoreboardRows);
}

QImage ScoreboardOf(TImage32& Playfield)
{
    return ShownFrame(Playfield).copy(0, 0, Playfield.Bitmap()->Width(), ScoreboardRows);
}
