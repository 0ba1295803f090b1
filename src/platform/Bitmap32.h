// A bitmap of 32-bit ARGB pixels, row after row from the top, each row left to right.
//
// The pixels live in one row-major buffer of TColor32 words, which a QImage of
// Format_ARGB32 views without a copy: text is drawn by Qt's rasteriser straight into it.
// Every drawing operation clips to the bitmap silently; rectangles are half-open
// (x2 and y2 are one past the last column and row drawn).
#pragma once

#include "platform/Types.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

enum class TDrawMode : std::uint8_t { dmOpaque };

class TBitmap32 {
public:
    TBitmap32();
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    std::int32_t Width() const { return FWidth; }
    std::int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // A size below 1 leaves the bitmap empty. The pixels after a resize are undefined
    // (here: zero); callers clear before drawing.
    void SetWidth(std::int32_t NewWidth);
    void SetHeight(std::int32_t NewHeight);
    void SetSize(std::int32_t NewWidth, std::int32_t NewHeight);

    // Pixel access, row-major; Pixel() does no bounds check.
    TColor32 Pixel(std::int32_t X, std::int32_t Y) const { return FBits[Index(X, Y)]; }
    void SetPixel(std::int32_t X, std::int32_t Y, TColor32 Color) { FBits[Index(X, Y)] = Color; }
    const TColor32* Bits() const { return FBits.data(); }
    TColor32* Bits() { return FBits.data(); }

    // Sets every pixel to Color.
    void Clear(TColor32 Color);
    // Fills columns X1..X2-1 of rows Y1..Y2-1, clipped; defined for every int32 argument.
    void FillRectS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor32 Color);
    // A straight line from (X1, Y1) toward (X2, Y2), clipped. Only vertical lines
    // (X1 == X2) are supported: the playfield draws no other kind, and any other line
    // draws nothing. With LastPixel off the pixel at the (clipped) second end is not drawn.
    void LineAS(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor32 Color,
                bool LastPixel = false);
    // Draws Text in Font and in the system's window-text colour (the current one at each call),
    // on a transparent background: only the glyphs' pixels change. (X, Y) is the top-left
    // corner of the first character cell.
    void Textout(std::int32_t X, std::int32_t Y, const QString& Text);
    // Copies every pixel of Source unchanged, alpha included, with its top-left corner at
    // (X, Y), clipped to both bitmaps. Nothing happens when either bitmap is empty.
    void Draw(std::int32_t X, std::int32_t Y, const TBitmap32& Source);

    // The font used by Textout. Its pixel size is the character height (cell height less
    // the internal leading). It starts as the system's default user-interface face.
    QFont Font;
    TDrawMode DrawMode = TDrawMode::dmOpaque;
    // Fired after every operation that changes the pixels or the size, with a null sender
    // (the bitmap is no QObject); an operation that draws nothing fires nothing.
    TNotifyEvent OnChange;

    // The lock that a display holds while it copies this bitmap to the screen; writers
    // that may run beside that copy hold it too.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(FLock); }

    // A QImage sharing the pixel buffer (valid until the next resize).
    QImage AsImage();
    const QImage AsImage() const;

private:
    std::size_t Index(std::int32_t X, std::int32_t Y) const
    {
        return std::size_t(Y) * std::size_t(FWidth) + std::size_t(X);
    }
    void Changed();
    const QFontMetrics& MetricsOfFont();

    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::vector<TColor32> FBits;
    // Text output's own view of the pixels; nothing else shares it, so painting on it never
    // detaches it from the buffer.
    QImage FTextView;
    QFont FMetricsFont;
    std::optional<QFontMetrics> FMetrics;
    mutable std::mutex FLock;
};

// The face that stands in for the system's default user-interface font: IPAPGothic under
// a Japanese locale, the desktop's default sans-serif face otherwise.
QFont SystemDefaultUIFont();
