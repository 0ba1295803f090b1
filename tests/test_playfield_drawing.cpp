// The frames of the playfield as the window composes and shows them: copied whole to the
// display with the scoreboard's texts beside them, shown with Qt's text over them, at the size
// of the window's client area. The
// frame's own pixels (bar, board, knife line, chips) are the game's, and tested with it
// (core/tests/test_frame.cpp).
#include "support/GameFixture.h"
#include "support/ShownFrame.h"

#include <QRect>

#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr TColor32 Background = 0xFFC8FFFF;
constexpr TColor32 Green = 0xFF10C820;
constexpr TColor32 Board = 0xFFE6E6C8;
constexpr TColor32 Knife = 0xFFFFFFFF;

// The scoreboard's texts may change any pixel of these boxes (a generous bound on the
// text cells at rows 8 and below), and no pixel outside them.
const QRect CountBox(4, 4, 204, 44);
const QRect TimeBox(386, 4, 204, 44);

bool InTextBox(int X, int Y)
{
    return CountBox.contains(X, Y) || TimeBox.contains(X, Y);
}

using Painter = std::function<std::optional<TColor32>(int X, int Y)>;

// The playfield without texts, the bar at Left with Length, in a frame Width wide.
Painter Field(std::int32_t Left, std::int32_t Length, std::int32_t Width = 500)
{
    return [=](int X, int Y) -> std::optional<TColor32> {
        if (Y >= 160 && Y < 200 && X >= Left && X < std::int64_t(Left) + Length)
            return Green;
        if (Y >= 200 && Y < 220 && X >= 80 && X < Width - 80)
            return Board;
        return Background;
    };
}

// Another layer over a painter: Color inside Area, the painter beneath elsewhere.
Painter Over(Painter Beneath, QRect Area, TColor32 Color)
{
    return [=](int X, int Y) -> std::optional<TColor32> {
        if (Area.contains(X, Y))
            return Color;
        return Beneath(X, Y);
    };
}

// Compares every pixel outside the text boxes; reports the first few mismatches.
void ExpectFrame(const ZorbelCore::TBitmap32& Frame, const Painter& Expected)
{
    int Mismatches = 0;
    for (int Y = 0; Y < Frame.Height(); ++Y)
        for (int X = 0; X < Frame.Width(); ++X) {
            if (InTextBox(X, Y))
                continue;
            const std::optional<TColor32> Want = Expected(X, Y);
            if (Want && Frame.Pixel(X, Y) != *Want && ++Mismatches <= 5)
                ADD_FAILURE() << "pixel (" << X << ", " << Y << ") is " << std::hex << Frame.Pixel(X, Y)
                              << ", expected " << *Want;
        }
    EXPECT_EQ(Mismatches, 0);
}

bool BoxHasText(const ZorbelCore::TBitmap32& Frame, const QRect& Box)
{
    for (int Y = Box.top(); Y <= Box.bottom() && Y < Frame.Height(); ++Y)
        for (int X = Box.left(); X <= Box.right() && X < Frame.Width(); ++X)
            if (Frame.Pixel(X, Y) != Background)
                return true;
    return false;
}

class PlayfieldDrawing : public GameFixture {
protected:
    // A frame composed and then shown: what the playfield paints.
    const ZorbelCore::TBitmap32& Draw()
    {
        Game.DrawField();
        return Shown();
    }
    const ZorbelCore::TBitmap32& Shown()
    {
        ShownFrameInto(*Form.ZorbelImage, FShown);
        return FShown;
    }

private:
    ZorbelCore::TBitmap32 FShown;
};

} // namespace

TEST_F(PlayfieldDrawing, FirstFrameShowsTheStartingBarBoardAndScoreboard)
{
    const ZorbelCore::TBitmap32& Frame = Shown(); // drawn by the window's creation
    ASSERT_EQ(Frame.Width(), 500);
    ASSERT_EQ(Frame.Height(), 356);
    ExpectFrame(Frame, Field(96, 300));
    EXPECT_TRUE(BoxHasText(Frame, CountBox));
    EXPECT_TRUE(BoxHasText(Frame, TimeBox));
    EXPECT_EQ(FramesShown, 0);
}

// The pixels unchanged, and the two texts with them, where and as the game drew them.
TEST_F(PlayfieldDrawing, TheDisplayGetsTheWholeFrameAndItsTexts)
{
    Game.BarLeft() = 123;
    Game.CutCount() = 7;
    Game.Elapsed() = 3456;
    Game.DrawField();
    const ZorbelCore::TBitmap32& Frame = Game.Buffer();
    const TBitmap32& Display = *Form.ZorbelImage->Bitmap();
    ASSERT_EQ(Display.Width(), Frame.Width());
    ASSERT_EQ(Display.Height(), Frame.Height());
    EXPECT_TRUE(std::equal(Frame.Bits(), Frame.Bits() + std::size_t(Frame.Width()) * Frame.Height(), Display.Bits()));
    EXPECT_EQ(FramesShown, 1);
    ASSERT_EQ(Display.Texts.Count(), 2u);
    EXPECT_EQ(Display.Texts[0].X, 8);
    EXPECT_EQ(Display.Texts[0].Y, 8);
    EXPECT_EQ(Display.Texts[0].Utf8, "Count:7");
    EXPECT_EQ(Display.Texts[1].X, 390);
    EXPECT_EQ(Display.Texts[1].Y, 8);
    EXPECT_EQ(Display.Texts[1].Utf8, "Time :3.46");
    EXPECT_EQ(Game.RecordedTexts().Count(), 0u) << "the next frame starts with texts of its own";
}

TEST_F(PlayfieldDrawing, ScoreboardTextStaysInsideItsBoxes)
{
    Game.CutCount() = 888888;
    Game.Elapsed() = 4294967295u;
    const ZorbelCore::TBitmap32& Frame = Draw();
    ExpectFrame(Frame, Field(96, 300));
    EXPECT_TRUE(BoxHasText(Frame, CountBox));
    EXPECT_TRUE(BoxHasText(Frame, TimeBox));
}

TEST_F(PlayfieldDrawing, AFrameOfAnotherSizeKeepsEveryPositionButTheBoardsEnd)
{
    Form.ZorbelImage->resize(520, 370);
    Form.FormCreate(nullptr);
    Game.Chips() = {TZorbelChip({480, 330}, 40, +1)};
    Game.DrawField();
    const ZorbelCore::TBitmap32& Frame = Game.Buffer(); // the control is smaller: its pixels as composed
    ASSERT_EQ(Frame.Width(), 520);
    ASSERT_EQ(Frame.Height(), 370);
    ExpectFrame(Frame, Over(Field(96, 300, 520), QRect(480, 330, 40, 40), Green));
    EXPECT_EQ(Frame.Pixel(439, 210), Board);
    EXPECT_EQ(Frame.Pixel(440, 210), Background);
}
