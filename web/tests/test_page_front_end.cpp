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

std::string RectsOf(const ZorbelCore::TChangedArea& Area)
{
    std::string Text;
    for (const TRect& Rect : Area)
        Text += (Text.empty() ? "" : " ") + std::to_string(Rect.Left) + "," + std::to_string(Rect.Top) + "-"
                + std::to_string(Rect.Right) + "," + std::to_string(Rect.Bottom);
    return Text;
}

std::vector<std::uint8_t> WholeRgba(const TBitmap32& Frame)
{
    std::vector<std::uint8_t> Bytes(std::size_t(Frame.Width()) * std::size_t(Frame.Height()) * 4);
    ZorbelPage::CopyToRgba(Frame, Bytes.data());
    return Bytes;
}

// Throughout a game (cuts, a knife line, chips in flight, the end, a new game), the canvas's
// copy is the game's frame converted whole, though each frame converts only what changed.
TEST_F(PageFrontEnd, TheCopyIsTheWholeFrameAfterEveryFrame)
{
    ASSERT_EQ(FrontEnd.FrameRgba(), WholeRgba(Game.Buffer())) << "the first frame";
    std::uint32_t Now = 1000;
    for (int Round = 0; Round < 2; ++Round) {
        Game.Start(Now);
        for (int Tick = 0; Tick < 120; ++Tick) {
            const std::int32_t X = Game.BarLeft() + Game.BarLength() / 2;
            if (Tick % 5 == 0)
                Game.MouseDown(X, 150);
            else if (Tick % 5 == 1)
                Game.MouseMove(X + 1, 190); // the knife line
            else if (Tick % 5 == 2)
                Game.MouseUp(X + 1, 210);
            ASSERT_EQ(FrontEnd.FrameRgba(), WholeRgba(Game.Buffer())) << "round " << Round << ", after the stroke of tick " << Tick;
            Now += 33;
            Game.Tick(Now);
            ASSERT_EQ(FrontEnd.FrameRgba(), WholeRgba(Game.Buffer())) << "round " << Round << ", tick " << Tick;
        }
        Now += 15000;
        Game.Tick(Now);
        Game.EndGame();
        Game.ResetAfterResult();
        ASSERT_EQ(FrontEnd.FrameRgba(), WholeRgba(Game.Buffer())) << "round " << Round << ", after the reset";
    }
}

// Only the changed rectangles are converted: a pixel outside them keeps the last frame's
// bytes even where the bitmap differs (the game promised it did not). The area that the page
// takes is the union of every frame's since it last took one; a new size converts the whole.
TEST(PageChangedArea, OnlyTheChangedPixelsAreConvertedAndTheirAreasGathered)
{
    TPageFrontEnd FrontEnd;
    TBitmap32 Frame;
    Frame.SetSize(6, 4);
    Frame.Clear(0xFF000001);
    ZorbelCore::TChangedArea None;
    FrontEnd.ShowFrame(Frame, None);
    EXPECT_EQ(FrontEnd.FrameRgba(), WholeRgba(Frame)) << "the first frame, whatever the area";
    FrontEnd.TakeChanged();
    EXPECT_EQ(RectsOf(FrontEnd.Taken()), "0,0-6,4");

    Frame.Clear(0xFF000002);
    ZorbelCore::TChangedArea Area;
    Area.Add({1, 1, 3, 2}, 6, 4);
    FrontEnd.ShowFrame(Frame, Area);
    Area.Clear();
    Area.Add({4, 2, 6, 4}, 6, 4);
    FrontEnd.ShowFrame(Frame, Area);
    for (std::int32_t Y = 0; Y < 4; ++Y) {
        for (std::int32_t X = 0; X < 6; ++X) {
            const bool Changed = (X >= 1 && X < 3 && Y == 1) || (X >= 4 && Y >= 2);
            EXPECT_EQ(RgbaAt(FrontEnd, X, Y)[2], Changed ? 2 : 1) << X << "," << Y;
        }
    }
    EXPECT_EQ(RectsOf(FrontEnd.Changed()), "4,2-6,4") << "the last frame's own";
    FrontEnd.TakeChanged();
    EXPECT_EQ(RectsOf(FrontEnd.Taken()), "1,1-3,2 4,2-6,4") << "both frames' since the last take";
    FrontEnd.TakeChanged();
    EXPECT_EQ(RectsOf(FrontEnd.Taken()), "") << "nothing since";

    Frame.SetSize(3, 2);
    Frame.Clear(0xFF000003);
    FrontEnd.ShowFrame(Frame, None);
    EXPECT_EQ(FrontEnd.FrameRgba(), WholeRgba(Frame)) << "a new size";
    FrontEnd.TakeChanged();
    EXPECT_EQ(RectsOf(FrontEnd.Taken()), "0,0-3,2");
}

// The texts count their changes apart from the pixels.
TEST_F(PageFrontEnd, TheTextsCountTheirChanges)
{
    const auto Texts = FrontEnd.TextsSerial();
    Game.Start(1000);
    Cut(300);
    EXPECT_EQ(FrontEnd.TextsSerial(), Texts + 1) << "the count changed";
    Game.Tick(1033);
    EXPECT_EQ(FrontEnd.TextsSerial(), Texts + 2) << "the time changed";
    Game.Tick(1034); // the time still reads 0,03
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
