/*
 * Records a frame's texts beside its pixels: Textout appends each with its bounding box, and
 * HandOver passes the batch on by trading vectors. Clearing a record only resets its count, so
 * later texts reuse the slots and their strings' capacity. Until SetFont has run, every box spans
 * the whole coordinate range.
 */
#include "platform/FrameTexts.h"

#include "platform/SystemColors.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

void TFrameTexts::Add(std::int32_t X, std::int32_t Y, TColor32 Color, std::string_view Utf8,
                      const ZorbelCore::TRect& Box)
{
    if (FCount == FTexts.size())
        FTexts.emplace_back();
    TFrameText& Text = FTexts[FCount++];
    Text.X = X;
    Text.Y = Y;
    Text.Color = Color;
    Text.Utf8.assign(Utf8.data(), Utf8.size());
    Text.Box = Box;
}

void TFrameTexts::Assign(const TFrameTexts& Other)
{
    // Other must be a different record: clearing this one first would leave nothing to copy.
    Clear();
    for (std::size_t Index = 0; Index < Other.Count(); ++Index) {
        const TFrameText& Text = Other[Index];
        Add(Text.X, Text.Y, Text.Color, Text.Utf8, Text.Box);
    }
}

void TFrameTexts::Swap(TFrameTexts& Other) noexcept
{
    FTexts.swap(Other.FTexts);
    std::swap(FCount, Other.FCount);
}

// The bitmap is told, as of any text operation: its pixels are the frame's all the same.
void TTextBounds::SetFont(const QFont& Font)
{
    const QFontMetrics Metrics(Font);
    // A negative advance counts as 0, so no character can narrow the box.
    for (std::size_t Byte = 0; Byte < FAdvance.size(); ++Byte)
        FAdvance[Byte] = std::max(0, Metrics.horizontalAdvance(QChar(char16_t(Byte))));
    FWidest = std::max(0, Metrics.maxWidth());
    FHeight = std::max(1, Metrics.height());
    FKnown = true;
}

ZorbelCore::TRect TTextBounds::Box(std::int32_t X, std::int32_t Y, std::string_view Utf8) const
{
    constexpr std::int64_t Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t Highest = std::numeric_limits<std::int32_t>::max();
    if (!FKnown)
        return {std::int32_t(Lowest), std::int32_t(Lowest), std::int32_t(Highest), std::int32_t(Highest)};
    std::int64_t Width = 0;
    for (const char Char : Utf8) {
        const auto Byte = std::uint8_t(Char);
        Width += Byte < FAdvance.size() ? FAdvance[Byte] : FWidest;
    }
    const auto Held = [&](std::int64_t Value) { return std::int32_t(std::clamp(Value, Lowest, Highest)); };
    // The sums are made in 64 bits and clamped, so a text near the coordinate limits cannot wrap
    // round. With height 12 and advances of 6, "AB" at (10, 20) gets the box (-2, 8, 34, 44); the
    // doubled height below covers the line itself and its margin.
    return {Held(std::int64_t(X) - FHeight), Held(std::int64_t(Y) - FHeight), Held(std::int64_t(X) + Width + FHeight),
            Held(std::int64_t(Y) + 2 * std::int64_t(FHeight))};
}

ZorbelCore::TRect TFrameTextRecorder::TextBox(std::int32_t X, std::int32_t Y, std::string_view Utf8)
{
    return FBounds.Box(X, Y, Utf8);
}

void TFrameTextRecorder::Textout(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y,
                                 std::string_view Utf8, bool)
{
    if (Bitmap.Empty() || Utf8.empty())
        return;
    FRecorded.Add(X, Y, WindowTextColor(), Utf8, FBounds.Box(X, Y, Utf8));
    Bitmap.Changed();
}

void TFrameTextRecorder::HandOver(TFrameTexts& Into)
{
    // The swap comes first: Clear then empties Into's former texts, not the frame just recorded.
    Into.Swap(FRecorded);
    FRecorded.Clear();
}
