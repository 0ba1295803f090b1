// The page's front end: the frames reach the canvas in its byte order, each with exactly the
// texts drawn into it, and the page's tick is armed exactly while a game runs.
#include "core/ZorbelGame.h"
#include "web/src/PageFrontEnd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ZorbelCore;
using ZorbelPage::TPageFrontEnd;

using TRgba = std::array<int, 4>;

TRgba RgbaAt(const TPageFrontEnd& FrontEnd, int X, int Y)
{
    const std::size_t At = (std::size_t(Y) * std::size_t(FrontEnd.FrameWidth()) + std::size_t(X)) * 4;
    const auto& Bytes = FrontEnd.FrameRgba();
    return {Bytes[At], Bytes[At + 1], Bytes[At + 2], Bytes[At + 3]};
}

std::vector<std::string> TextsOf(const TPageFrontEnd& FrontEnd)
{
    std::vector<std::string> Texts;
    for (const auto& Text : FrontEnd.FrameTexts())
        Texts.push_back(std::to_string(Text.X) + "," + std::to_string(Text.Y) + " " + std::string(Text.Utf8));
    return Texts;
}

class PageFrontEnd : public ::testing::Test {
protected:
    PageFrontEnd() { Game.Create(500, 356, ","); }

    void Cut(std::int32_t X)
    {
        Game.MouseDown(X, 150);
        Game.MouseMove(X, 210);
        Game.MouseUp(X, 210);
    }

    TPageFrontEnd FrontEnd;
    TZorbelGame Game{FrontEnd, FrontEnd, FrontEnd};
};

} // namespace

// Bits 16-23 are red, 8-15 green, 0-7 blue and 24-31 alpha; the canvas wants red, green,
// blue, alpha in that order of bytes.
TEST(PageRgba, EachPixelBecomesRedGreenBlueAlpha)
{
    TBitmap32 Bitmap;
    Bitmap.SetSize(3, 1);
    Bitmap.SetPixel(0, 0, 0xFF10C820);
    Bitmap.SetPixel(1, 0, 0x04010203);
    Bitmap.SetPixel(2, 0, 0x80FF0000);
    std::vector<std::uint8_t> Out(12, 0xAA);
    ZorbelPage::CopyToRgba(Bitmap, Out.data());
    EXPECT_EQ(Out, (std::vector<std::uint8_t>{16, 200, 32, 255, 1, 2, 3, 4, 255, 0, 0, 128}));
}

TEST_F(PageFrontEnd, TheFirstFrameIsTheFullBarWithItsTwoTexts)
{
    EXPECT_EQ(FrontEnd.FrameSerial(), 1u);
    EXPECT_EQ(FrontEnd.FrameWidth(), 500);
    EXPECT_EQ(FrontEnd.FrameHeight(), 356);
    EXPECT_EQ(TextsOf(FrontEnd), (std::vector<std::string>{"8,8 Count:0", "390,8 Time :0,00"}));
    EXPECT_EQ(RgbaAt(FrontEnd, 95, 160), (TRgba{200, 255, 255, 255})) << "background left of the bar";
    EXPECT_EQ(RgbaAt(FrontEnd, 96, 160), (TRgba{16, 200, 32, 255})) << "the bar's first pixel";
    EXPECT_EQ(RgbaAt(FrontEnd, 395, 199), (TRgba{16, 200, 32, 255})) << "the bar's last pixel";
    EXPECT_EQ(RgbaAt(FrontEnd, 396, 199), (TRgba{200, 255, 255, 255}));
    EXPECT_EQ(RgbaAt(FrontEnd, 80, 200), (TRgba{230, 230, 200, 255})) << "the board";
    EXPECT_EQ(RgbaAt(FrontEnd, 8, 8), (TRgba{200, 255, 255, 255})) << "no text in the pixels";
}

// Every frame carries the texts drawn into it, never those of an earlier frame.
TEST_F(PageFrontEnd, EachFrameHasItsOwnTexts)
{
    Game.Start(1000);
    Cut(300);
    EXPECT_EQ(FrontEnd.FrameSerial(), 2u);
    EXPECT_EQ(TextsOf(FrontEnd), (std::vector<std::string>{"8,8 Count:1", "390,8 Time :0,00"}));
    Game.Tick(1033);
    Game.Tick(3456);
    EXPECT_EQ(FrontEnd.FrameSerial(), 4u);
    EXPECT_EQ(TextsOf(FrontEnd), (std::vector<std::string>{"8,8 Count:1", "390,8 Time :2,46"}));
    EXPECT_EQ(RgbaAt(FrontEnd, 299, 180), (TRgba{16, 200, 32, 255})) << "the bar now ends at 299";
    EXPECT_EQ(RgbaAt(FrontEnd, 300, 199), (TRgba{200, 255, 255, 255})) << "the chip has flown";
}

std::string RectOf(const TPageFrontEnd& FrontEnd)
{
    const auto& Rect = FrontEnd.ChangedRect();
    return std::to_string(Rect.X) + "," + std::to_string(Rect.Y) + " " + std::to_string(Rect.Width) + "x"
           + std::to_string(Rect.Height);
}

// Each frame names the pixels in which it differs from the last: the whole frame first, then
// the chip's old and new places, and nothing for a frame with the same pixels; the texts
// count their changes apart.
TEST_F(PageFrontEnd, EachFrameNamesThePixelsAndTextsThatChanged)
{
    EXPECT_EQ(RectOf(FrontEnd), "0,0 500x356");
    const auto Texts = FrontEnd.TextsSerial();
    Game.Start(1000);
    Cut(300); // a chip of columns 300 to 395 flies off at once: the bar's pixels stay
    EXPECT_EQ(RectOf(FrontEnd), "0,0 0x0");
    EXPECT_EQ(FrontEnd.TextsSerial(), Texts + 1) << "the count changed";
    Game.Tick(1033); // the chip from rows 160-199 to 148-187, one column to the right
    EXPECT_EQ(RectOf(FrontEnd), "300,148 97x52");
    EXPECT_EQ(FrontEnd.TextsSerial(), Texts + 2) << "the time changed";
    Game.Tick(1034); // the chip moves on; the time still reads 0,03
    EXPECT_EQ(RectOf(FrontEnd), "301,139 97x49");
    EXPECT_EQ(FrontEnd.TextsSerial(), Texts + 2) << "the same texts";
}

// Each text is kept once and numbered in the order first seen, whether a frame brought it or
// it was learnt beforehand: a frame of known texts adds none, and each number's text is the
// frame's own.
TEST_F(PageFrontEnd, EachTextIsKeptOnceUnderItsNumber)
{
    const std::uint32_t Known = FrontEnd.TextCount();
    ASSERT_EQ(Known, 2u) << "the first frame's two texts";
    EXPECT_EQ(FrontEnd.Text(0), "Count:0");
    EXPECT_EQ(FrontEnd.Text(1), "Time :0,00");
    EXPECT_EQ(FrontEnd.Learn("Time :0,03"), Known);
    EXPECT_EQ(FrontEnd.Learn("Count:0"), 0u) << "a known text keeps its number";
    Game.Start(1000);
    Game.Tick(1033);
    ASSERT_EQ(FrontEnd.FrameTexts().size(), 2u);
    EXPECT_EQ(FrontEnd.FrameTexts()[0].Id, 0u);
    EXPECT_EQ(FrontEnd.FrameTexts()[1].Id, Known) << "the learnt time";
    EXPECT_EQ(FrontEnd.TextCount(), Known + 1) << "no text added";
    Game.Tick(1070);
    ASSERT_EQ(FrontEnd.FrameTexts()[1].Id, Known + 1) << "a new time, numbered next";
    EXPECT_EQ(FrontEnd.Text(Known + 1), "Time :0,07");
    EXPECT_EQ(FrontEnd.FrameTexts()[1].Utf8, "Time :0,07");
    EXPECT_EQ(FrontEnd.FrameTexts()[1].Utf8.data(), FrontEnd.Text(Known + 1).data()) << "the table's own bytes";
}

TEST_F(PageFrontEnd, TheTickIsArmedExactlyWhileAGameRuns)
{
    EXPECT_FALSE(FrontEnd.TicksArmed());
    Game.Start(0);
    EXPECT_TRUE(FrontEnd.TicksArmed());
    Game.Tick(15001);
    EXPECT_TRUE(FrontEnd.TicksArmed()) << "time is up, but the game has not ended yet";
    Game.EndGame();
    EXPECT_FALSE(FrontEnd.TicksArmed());
    Game.ResetAfterResult();
    Game.Start(20000);
    EXPECT_TRUE(FrontEnd.TicksArmed());
    Game.AbandonGame();
    EXPECT_FALSE(FrontEnd.TicksArmed());
}

// The changed columns are exact wherever in a row the changes lie: rows are compared two
// pixels at a time, and a change in either pixel of a pair, or in an odd row's last pixel
// alone, must be found to the column.
TEST(PageChangedRect, TheChangedColumnsAreExactWhereverTheyLie)
{
    struct TCase {
        std::int32_t Width;
        std::vector<std::int32_t> Changed; // columns of row 1 set to another colour
        std::string Rect;
    };
    const std::vector<TCase> Cases = {
        {8, {}, "0,0 0x0"},       {8, {0}, "0,1 1x1"},    {8, {1}, "1,1 1x1"},    {8, {6}, "6,1 1x1"},
        {8, {7}, "7,1 1x1"},      {8, {3, 4}, "3,1 2x1"}, {8, {0, 7}, "0,1 8x1"}, {7, {0}, "0,1 1x1"},
        {7, {5}, "5,1 1x1"},      {7, {6}, "6,1 1x1"},    {7, {1, 6}, "1,1 6x1"}, {1, {0}, "0,1 1x1"},
    };
    for (const auto& Case : Cases) {
        TPageFrontEnd FrontEnd;
        TBitmap32 Frame;
        Frame.SetSize(Case.Width, 3);
        Frame.Clear(0xFF102030);
        FrontEnd.ShowFrame(Frame);
        for (const std::int32_t X : Case.Changed)
            Frame.SetPixel(X, 1, 0xFF102031);
        FrontEnd.ShowFrame(Frame);
        EXPECT_EQ(RectOf(FrontEnd), Case.Rect) << "width " << Case.Width << ", " << Case.Changed.size() << " changed";
        for (std::int32_t X = 0; X < Case.Width; ++X)
            EXPECT_EQ(RgbaAt(FrontEnd, X, 1)[2], Frame.Pixel(X, 1) & 0xFF) << "column " << X;
    }
}
