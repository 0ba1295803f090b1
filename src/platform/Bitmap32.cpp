// The 32-bit ARGB bitmap: clipped fills, vertical lines, block copies and text output.
//
// Clear, FillRectS, LineAS and Draw run for every frame, on the timer thread as well as
// on the user-interface thread, so they allocate nothing and take no lock. Their
// clipping compares in the argument type or in 64 bits, so no argument can overflow.
#include "platform/Bitmap32.h"

#include "platform/SystemColors.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype BytesPerPixel = qsizetype(sizeof(TColor32));
const char* const JapaneseUIFace = "IPAPGothic";
const char* const FallbackUIFace = "Sans Serif";

// The overlap of a run of Length cells placed at Offset with the cells 0 to Size - 1.
struct TSpan {
    std::int32_t First = 0;       // first cell inside 0 .. Size - 1
    std::int32_t SourceFirst = 0; // the same cell counted from the start of the run
    std::int32_t Count = 0;
};

TSpan Overlap(std::int32_t Offset, std::int32_t Length, std::int32_t Size)
{
    const std::int64_t First = std::max<std::int64_t>(Offset, 0);
    const std::int64_t End = std::min<std::int64_t>(std::int64_t(Offset) + Length, Size);
    if (First >= End)
        return {};
    return {std::int32_t(First), std::int32_t(First - Offset), std::int32_t(End - First)};
}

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

TBitmap32::TBitmap32() : Font(SystemDefaultUIFont()) {}

void TBitmap32::SetWidth(std::int32_t NewWidth) { SetSize(NewWidth, FHeight); }

void TBitmap32::SetHeight(std::int32_t NewHeight) { SetSize(FWidth, NewHeight); }

// Resizing to the current size keeps the pixels and reports nothing.
void TBitmap32::SetSize(std::int32_t NewWidth, std::int32_t NewHeight)
{
    NewWidth = std::max<std::int32_t>(NewWidth, 0);
    NewHeight = std::max<std::int32_t>(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    // The buffer is replaced before the size changes, so a failed allocation leaves the
    // bitmap as it was.
    FBits.assign(std::size_t(NewWidth) * std::size_t(NewHeight), TColor32(0));
    FWidth = NewWidth;
    FHeight = NewHeight;
    FTextView = AsImage();
    Changed();
}

void TBitmap32::Clear(TColor32 Color)
{
    if (Empty())
        return;
    std::fill(FBits.begin(), FBits.end(), Color);
    Changed();
}

void TBitmap32::FillRectS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2,
                          TColor32 Color)
{
    if (Empty() || X1 >= X2 || Y1 >= Y2 || X1 >= FWidth || Y1 >= FHeight || X2 <= 0 || Y2 <= 0)
        return;
    X1 = std::max<std::int32_t>(X1, 0);
    Y1 = std::max<std::int32_t>(Y1, 0);
    X2 = std::min(X2, FWidth);
    Y2 = std::min(Y2, FHeight);
    for (std::int32_t Y = Y1; Y < Y2; ++Y)
        std::fill_n(FBits.begin() + std::ptrdiff_t(Index(X1, Y)), X2 - X1, Color);
    Changed();
}

// Only the vertical case is built; any other line draws nothing. Rows are counted from
// the first end toward the second, whose own pixel is drawn only with LastPixel.
void TBitmap32::LineAS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2,
                       TColor32 Color, bool LastPixel)
{
    if (Empty() || X1 != X2 || X1 < 0 || X1 >= FWidth)
        return;
    const std::int32_t LastRow = FHeight - 1;
    if ((Y1 < 0 && Y2 < 0) || (Y1 > LastRow && Y2 > LastRow))
        return;
    const std::int32_t First = std::clamp<std::int32_t>(Y1, 0, LastRow);
    const std::int32_t Second = std::clamp<std::int32_t>(Y2, 0, LastRow);
    std::int32_t Top = 0;    // first row drawn
    std::int32_t Bottom = 0; // one past the last row drawn
    if (Second > First) {
        Top = First;
        Bottom = LastPixel ? Second + 1 : Second;
    } else if (Second < First) {
        Top = LastPixel ? Second : Second + 1;
        Bottom = First + 1;
    } else {
        if (!LastPixel)
            return;
        Top = Second;
        Bottom = Second + 1;
    }
    for (std::int32_t Y = Top; Y < Bottom; ++Y)
        FBits[Index(X1, Y)] = Color;
    Changed();
}

// Qt's rasteriser draws straight into the pixel buffer. A pen position far outside the
// bitmap is turned away first: the rasteriser's fixed-point arithmetic is not meant for
// coordinates near the ends of the int range.
void TBitmap32::Textout(std::int32_t X, std::int32_t Y, const QString& Text)
{
    if (Empty() || Text.isEmpty())
        return;
    const QFontMetrics& Metrics = MetricsOfFont();
    // A generous bound on the ink, from the widest glyph and a line's height on every side:
    // cheaper than shaping the text twice, and more than any overhang.
    const std::int64_t Slack = Metrics.height();
    const std::int64_t Widest = std::int64_t(Metrics.maxWidth()) * Text.size();
    const std::int64_t BaselineY = std::int64_t(Y) + Metrics.ascent();
    if (std::int64_t(X) + Widest + Slack <= 0 || BaselineY + Slack <= 0 || std::int64_t(X) - Slack >= FWidth
        || BaselineY - 2 * Slack >= FHeight)
        return;
    // The view is kept from one call to the next, so the painter reuses its engine.
    QPainter Painter(&FTextView);
    Painter.setFont(Font);
    Painter.setPen(QColor::fromRgba(WindowTextColor()));
    Painter.drawText(QPointF(double(X), double(BaselineY)), Text);
    Painter.end();
    Changed();
}

const QFontMetrics& TBitmap32::MetricsOfFont()
{
    if (!FMetrics || FMetricsFont != Font) {
        FMetricsFont = Font;
        FMetrics.emplace(Font);
    }
    return *FMetrics;
}

void TBitmap32::Draw(std::int32_t X, std::int32_t Y, const TBitmap32& Source)
{
    if (Empty() || Source.Empty())
        return;
    const TSpan Columns = Overlap(X, Source.FWidth, FWidth);
    const TSpan Rows = Overlap(Y, Source.FHeight, FHeight);
    if (Columns.Count == 0 || Rows.Count == 0)
        return;
    // Drawing a bitmap onto itself moves rows downward from the bottom up, so that no
    // row is overwritten before it is read; memmove takes care of each row's overlap.
    const bool BottomUp = &Source == this && Y > 0;
    const std::size_t RowBytes = std::size_t(Columns.Count) * sizeof(TColor32);
    for (std::int32_t Step = 0; Step < Rows.Count; ++Step) {
        const std::int32_t Row = BottomUp ? Rows.Count - 1 - Step : Step;
        const TColor32* From = &Source.FBits[Source.Index(Columns.SourceFirst, Rows.SourceFirst + Row)];
        std::memmove(&FBits[Index(Columns.First, Rows.First + Row)], From, RowBytes);
    }
    Changed();
}

QImage TBitmap32::AsImage()
{
    if (Empty())
        return {};
    return QImage(reinterpret_cast<uchar*>(FBits.data()), FWidth, FHeight,
                  qsizetype(FWidth) * BytesPerPixel, QImage::Format_ARGB32);
}

const QImage TBitmap32::AsImage() const
{
    if (Empty())
        return {};
    return QImage(reinterpret_cast<const uchar*>(FBits.data()), FWidth, FHeight,
                  qsizetype(FWidth) * BytesPerPixel, QImage::Format_ARGB32);
}

// The bitmap is no QObject, so the notification carries no sender.
void TBitmap32::Changed()
{
    if (OnChange)
        OnChange(nullptr);
}
