#include "platform/FrameTexts.h"

#include "platform/SystemColors.h"

#include <cstdint>
#include <utility>

void TFrameTexts::Add(std::int32_t X, std::int32_t Y, TColor32 Color, std::string_view Utf8)
{
    if (FCount == FTexts.size())
        FTexts.emplace_back();
    TFrameText& Text = FTexts[FCount++];
    Text.X = X;
    Text.Y = Y;
    Text.Color = Color;
    Text.Utf8.assign(Utf8.data(), Utf8.size());
}

void TFrameTexts::Assign(const TFrameTexts& Other)
{
    Clear();
    for (std::size_t Index = 0; Index < Other.Count(); ++Index) {
        const TFrameText& Text = Other[Index];
        Add(Text.X, Text.Y, Text.Color, Text.Utf8);
    }
}

void TFrameTexts::Swap(TFrameTexts& Other) noexcept
{
    FTexts.swap(Other.FTexts);
    std::swap(FCount, Other.FCount);
}

// The bitmap is told, as of any text operation: its pixels are the frame's all the same.
// For now every text may be anywhere in the frame.
ZorbelCore::TRect TFrameTextRecorder::TextBox(std::int32_t, std::int32_t, std::string_view)
{
    return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
}

void TFrameTextRecorder::Textout(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y,
                                 std::string_view Utf8, bool)
{
    if (Bitmap.Empty() || Utf8.empty())
        return;
    FRecorded.Add(X, Y, WindowTextColor(), Utf8);
    Bitmap.Changed();
}

void TFrameTextRecorder::HandOver(TFrameTexts& Into)
{
    Into.Swap(FRecorded);
    FRecorded.Clear();
}
