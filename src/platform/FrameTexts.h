// The texts of a frame, kept beside its pixels instead of in them, so that the display can
// draw them at the screen's own resolution over the frame's enlarged pixels, as a window's
// other texts are drawn. The game's text output records them (TFrameTextRecorder); the record
// goes with the pixels into the display bitmap, and the display draws them last.
//
// Nothing here allocates once the record has held texts as long as a frame's: a text's
// bytes are copied into storage that is kept from one frame to the next.
#pragma once

#include "core/FrontEnd.h"
#include "platform/Types.h"

#include <QFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One text as the game drew it: the top-left corner of its first character cell in frame
// pixels, its colour, the text in UTF-8, and the box outside which showing it changes no pixel
// (frame pixels, half-open, unclipped).
struct TFrameText {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    TColor32 Color = 0;
    std::string Utf8;
    ZorbelCore::TRect Box;
};

class TFrameTexts {
public:
    std::size_t Count() const { return FCount; }
    const TFrameText& operator[](std::size_t Index) const { return FTexts[Index]; }

    void Clear() { FCount = 0; }
    void Add(std::int32_t X, std::int32_t Y, TColor32 Color, std::string_view Utf8, const ZorbelCore::TRect& Box);
    // Becomes a copy of Other, reusing the storage it has.
    void Assign(const TFrameTexts& Other);
    // Trades contents (and storage) with Other.
    void Swap(TFrameTexts& Other) noexcept;

private:
    std::vector<TFrameText> FTexts; // those past FCount are kept for their storage
    std::size_t FCount = 0;
};

// A bound on where a text in a font may leave ink, from its advances, known without laying the
// text out: so it can be had on any thread, allocating nothing. Each byte below 0x80 counts its
// character's advance, every other byte the font's widest (so a character of several bytes
// counts more than its own), and a line's height is added on every side for overhangs, kerning
// and a painting at another resolution.
class TTextBounds {
public:
    // Takes the font's metrics (on the user-interface thread).
    void SetFont(const QFont& Font);
    ZorbelCore::TRect Box(std::int32_t X, std::int32_t Y, std::string_view Utf8) const;

private:
    std::array<std::int32_t, 128> FAdvance{};
    std::int32_t FWidest = 0;
    std::int32_t FHeight = 0;
    bool FKnown = false; // without a font, a text may be anywhere
};

// The game's text output on the desktop: each text is recorded, in the window-text colour in
// force at the call, with its box, for the frame being composed; the frame's pixels stay as
// they are.
class TFrameTextRecorder : public ZorbelCore::TTextOutput {
public:
    // The font the texts will be shown in, for their boxes.
    void SetFont(const QFont& Font) { FBounds.SetFont(Font); }
    using ZorbelCore::TTextOutput::Textout;
    ZorbelCore::TRect TextBox(std::int32_t X, std::int32_t Y, std::string_view Utf8) override;
    void Textout(ZorbelCore::TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8,
                 bool Fresh) override;

    // The texts recorded since the last hand-over, which empties the record (the next frame
    // starts with none) and gives it Into's old storage.
    void HandOver(TFrameTexts& Into);
    const TFrameTexts& Recorded() const { return FRecorded; }

private:
    TFrameTexts FRecorded;
    TTextBounds FBounds;
};
