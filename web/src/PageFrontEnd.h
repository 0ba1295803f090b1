// The page's side of the game, in plain C++ so that it can be tested and measured natively
// as well as in the browser: it keeps the texts of each frame for the page to draw with the
// browser's fonts, turns the pixels that each finished frame changed into the byte order of
// the canvas, keeps the list of them until the page takes it, and holds whether the page's
// tick is armed. The page's script does the drawing and the timing.
#pragma once

#include "core/FrontEnd.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ZorbelPage {

// A text of the scoreboard, drawn by the page over the frame: the top-left corner of its
// first character cell, in playfield pixels, and the text: its number among the texts seen
// (TPageFrontEnd::Text) and its UTF-8, which stays where it is as long as the front end.
struct TPageText {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::uint32_t Id = 0;
    std::string_view Utf8;
};

class TPageFrontEnd final : public ZorbelCore::TTextOutput,
                            public ZorbelCore::TFrameDisplay,
                            public ZorbelCore::TTicker {
public:
    // The texts are drawn over the frame afterwards: the game draws them last, after every
    // pixel of the frame, so the picture is the same as if they were in it. They leave no
    // mark in the frame's pixels (an empty box): the page tells their changes by TextsSerial.
    using ZorbelCore::TTextOutput::Textout;
    ZorbelCore::TRect TextBox(std::int32_t, std::int32_t, std::string_view) override { return {}; }
    void Textout(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8,
                 bool Fresh) override;
    // Converts only the pixels in Changed: the others are as the last frame left them.
    void ShowFrame(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Changed) override;
    void StartTicks() override { FTicksArmed = true; }
    void StopTicks() override { FTicksArmed = false; }

    // The last frame shown, four bytes a pixel in the canvas's order (red, green, blue,
    // alpha), row after row from the top.
    const std::vector<std::uint8_t>& FrameRgba() const { return FRgba; }
    std::int32_t FrameWidth() const { return FWidth; }
    std::int32_t FrameHeight() const { return FHeight; }
    // The texts of the last frame shown, in the order they were drawn.
    const std::vector<TPageText>& FrameTexts() const { return FShownTexts; }
    // Counts the frames shown, so that the page repaints only when a new one has come.
    std::uint32_t FrameSerial() const { return FSerial; }
    // The pixels in which the last frame differs from the one before it, as the game said.
    const ZorbelCore::TChangedArea& Changed() const { return FChanged; }
    // The pixels changed by every frame since the page last took them, the union of their
    // areas: the page paints once for however many frames came in between. TakeChanged
    // moves them into Taken and starts afresh.
    void TakeChanged();
    const ZorbelCore::TChangedArea& Taken() const { return FTaken; }
    // Counts the changes of the texts: raised with a frame whose texts differ from the last.
    std::uint32_t TextsSerial() const { return FTextsSerial; }
    bool TicksArmed() const { return FTicksArmed; }

    // Each text the frames have held, kept once and numbered in the order first seen, so
    // that a frame's texts cost no allocation here, nor in the page's script, which reads
    // each number's text only once. Learn adds a text before any frame holds it (the times
    // of a game, once, before it runs); it returns the text's number.
    std::uint32_t Learn(std::string_view Utf8);
    std::uint32_t TextCount() const { return std::uint32_t(FTextTable.size()); }
    std::string_view Text(std::uint32_t Id) const { return FTextTable[Id]; }

private:
    std::deque<std::string> FTextTable; // a deque: a text never moves once it is in
    std::unordered_map<std::string_view, std::uint32_t> FTextIds;
    std::vector<TPageText> FPendingTexts; // those of the frame being composed
    std::vector<TPageText> FShownTexts;
    std::vector<std::uint8_t> FRgba;
    ZorbelCore::TChangedArea FChanged;
    ZorbelCore::TChangedArea FUntaken;
    ZorbelCore::TChangedArea FTaken;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::uint32_t FSerial = 0;
    std::uint32_t FTextsSerial = 0;
    bool FTicksArmed = false;
};

// Converts one ARGB pixel row after row into the canvas's RGBA bytes; Out holds 4 bytes a
// pixel of Frame.
void CopyToRgba(const ZorbelCore::TBitmap32& Frame, std::uint8_t* Out);
// The same for Count pixels from Pixel on.
void CopyToRgba(const ZorbelCore::TColor32* Pixel, std::size_t Count, std::uint8_t* Out);

} // namespace ZorbelPage
