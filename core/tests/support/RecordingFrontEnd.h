// A front end for the game's tests: it records every text the game asks for, keeps a copy of
// every frame shown, and counts the arming and stopping of the tick, which it can make fail.
#pragma once

#include "core/FrontEnd.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZorbelCore {

struct TTextCall {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::string Utf8;
    friend bool operator==(const TTextCall&, const TTextCall&) = default;
    friend void PrintTo(const TTextCall& Call, std::ostream* Out)
    {
        *Out << "(" << Call.X << ", " << Call.Y << ") \"" << Call.Utf8 << "\"";
    }
};

// Draws nothing but one marker pixel at each text's corner (when it lies in the bitmap and
// the text is drawn afresh), so that a test can tell that the texts went into the frame before
// it was shown; its box is that one pixel.
class TRecordingTextOutput : public TTextOutput {
public:
    static constexpr TColor32 Marker = 0xFF000001;

    using TTextOutput::Textout;
    TRect TextBox(std::int32_t X, std::int32_t Y, std::string_view) override
    {
        return X < INT32_MAX && Y < INT32_MAX ? TRect{X, Y, X + 1, Y + 1} : TRect{};
    }
    void Textout(TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8, bool Fresh) override
    {
        Calls.push_back({X, Y, std::string(Utf8)});
        if (DrawMarkers && Fresh && X >= 0 && Y >= 0 && X < Bitmap.Width() && Y < Bitmap.Height()) {
            Bitmap.SetPixel(X, Y, Marker);
            Bitmap.Changed();
        }
    }

    std::vector<TTextCall> Calls;
    bool DrawMarkers = false;
};

// Keeps the pixels of the last frame shown, and the texts asked for before each frame.
class TRecordingDisplay : public TFrameDisplay {
public:
    explicit TRecordingDisplay(const TRecordingTextOutput& Text) : FText(Text) {}

    void ShowFrame(const TBitmap32& Frame, const TChangedArea& Changed) override
    {
        ++FramesShown;
        Last.SetSize(Frame.Width(), Frame.Height());
        Last.Draw(0, 0, Frame);
        LastChanged = Changed;
        TextsBeforeFrame.push_back(FText.Calls.size());
    }

    int FramesShown = 0;
    TBitmap32 Last;
    TChangedArea LastChanged; // as the last frame was handed over
    std::vector<std::size_t> TextsBeforeFrame; // the number of texts drawn before each frame

private:
    const TRecordingTextOutput& FText;
};

struct TArmingFailed : std::runtime_error {
    TArmingFailed() : std::runtime_error("no tick to be had") {}
};

class TCountingTicker : public TTicker {
public:
    void StartTicks() override
    {
        ++StartCalls;
        if (FailNext) {
            FailNext = false;
            throw TArmingFailed();
        }
        Armed = true;
    }
    void StopTicks() override
    {
        ++StopCalls;
        Armed = false;
    }

    bool Armed = false;
    bool FailNext = false;
    int StartCalls = 0;
    int StopCalls = 0;
};

} // namespace ZorbelCore
