#include "platform/TextOutput.h"

#include "platform/Bitmap32.h"
#include "platform/SystemColors.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* const JapaneseUIFace = "IPAPGothic";
const char* const FallbackUIFace = "Sans Serif";

// The character set follows LC_CTYPE as the C library resolves it: the first of these
// that is set and not empty decides.
bool CharacterSetIsJapanese()
{
    for (const char* Name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* Value = std::getenv(Name);
        if (Value != nullptr && *Value != '\0')
            return std::strncmp(Value, "ja", 2) == 0;
    }
    return false;
}

bool UserLocaleIsJapanese()
{
    return QLocale::system().language() == QLocale::Japanese || CharacterSetIsJapanese();
}

// The desktop's font database exists only once a GUI application does.
QString DesktopSansSerifFamily()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return QString::fromLatin1(FallbackUIFace);
    const QString Family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return Family.isEmpty() ? QString::fromLatin1(FallbackUIFace) : Family;
}

} // namespace

QFont SystemDefaultUIFont()
{
    QFont Font(UserLocaleIsJapanese() ? QString::fromLatin1(JapaneseUIFace) : DesktopSansSerifFamily());
    // A missing face is replaced by another sans-serif one, not by whatever comes first.
    Font.setStyleHint(QFont::SansSerif);
    Font.setWeight(QFont::Normal);
    Font.setItalic(false);
    Font.setUnderline(false);
    Font.setStrikeOut(false);
    return Font;
}

TQtTextOutput::TQtTextOutput() : Font(SystemDefaultUIFont()) {}

void TQtTextOutput::Textout(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8,
                            bool Fresh)
{
    if (!Fresh)
        return; // the text is in the pixels already
    DrawText(Bitmap, X, Y, QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size())));
}

void TQtTextOutput::DrawText(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, const QString& Text)
{
    DrawText(Bitmap, X, Y, Text, WindowTextColor());
}

void TQtTextOutput::DrawText(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, const QString& Text,
                             TColor32 Color)
{
    if (Bitmap.Empty() || Text.isEmpty() || !MayShow(QSize(Bitmap.Width(), Bitmap.Height()), X, Y, Text.size()))
        return;
    // The view is kept from one call to the next, so the painter reuses its engine.
    QPainter Painter(&ViewOf(Bitmap));
    Painter.setFont(Font);
    Painter.setPen(QColor::fromRgba(Color));
    Painter.drawText(QPointF(double(X), double(std::int64_t(Y) + Ascent())), Text);
    Painter.end();
    Bitmap.Changed();
}

// A pen position far outside the bitmap is turned away first: the rasteriser's fixed-point
// arithmetic is not meant for coordinates near the ends of the int range.
bool TQtTextOutput::MayShow(QSize Bounds, std::int32_t X, std::int32_t Y, qsizetype Length)
{
    const QFontMetrics& Metrics = MetricsOfFont();
    // A generous bound on the ink, from the widest glyph and a line's height on every side:
    // cheaper than shaping the text twice, and more than any overhang.
    const std::int64_t Slack = Metrics.height();
    const std::int64_t Widest = std::int64_t(Metrics.maxWidth()) * Length;
    const std::int64_t BaselineY = std::int64_t(Y) + Metrics.ascent();
    return std::int64_t(X) + Widest + Slack > 0 && BaselineY + Slack > 0 && std::int64_t(X) - Slack < Bounds.width()
           && BaselineY - 2 * Slack < Bounds.height();
}

ZorbelCore::TRect TQtTextOutput::TextBox(std::int32_t X, std::int32_t Y, std::string_view Utf8)
{
    const QFontMetrics& Metrics = MetricsOfFont();
    const std::int64_t Slack = Metrics.height();
    // Bytes bound the characters from above.
    const std::int64_t Widest = std::int64_t(Metrics.maxWidth()) * std::int64_t(Utf8.size());
    const auto Held = [](std::int64_t Value) {
        return std::int32_t(std::clamp<std::int64_t>(Value, INT32_MIN, INT32_MAX));
    };
    return {Held(std::int64_t(X) - Slack), Held(std::int64_t(Y) - Slack), Held(std::int64_t(X) + Widest + Slack),
            Held(std::int64_t(Y) + Metrics.ascent() + 2 * Slack)};
}

int TQtTextOutput::Ascent()
{
    return MetricsOfFont().ascent();
}

// The view stays valid while the bitmap keeps its buffer and its size.
QImage& TQtTextOutput::ViewOf(ZorbelCore::TBitmap32& Bitmap)
{
    if (FViewBits != Bitmap.Bits() || FView.width() != Bitmap.Width() || FView.height() != Bitmap.Height()) {
        FView = ImageOf(Bitmap);
        FViewBits = Bitmap.Bits();
    }
    return FView;
}

const QFontMetrics& TQtTextOutput::MetricsOfFont()
{
    if (!FMetrics || FMetricsFont != Font) {
        FMetricsFont = Font;
        FMetrics.emplace(Font);
    }
    return *FMetrics;
}
