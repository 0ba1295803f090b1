// The frames of the playfield: background, bar, board, knife line, chips and scoreboard.
#include "support/GameFixture.h"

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
void ExpectFrame(const TBitmap32& Frame, const Painter& Expected)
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

bool BoxHasText(const TBitmap32& Frame, const QRect& Box)
{
    for (int Y = Box.top(); Y <= Box.bottom() && Y < Frame.Height(); ++Y)
        for (int X = Box.left(); X <= Box.right() && X < Frame.Width(); ++X)
            if (Frame.Pixel(X, Y) != Background)
                return true;
    return false;
}

class PlayfieldDrawing : public GameFixture {
protected:
    const TBitmap32& Draw()
    {
        Game.DrawField();
        return Game.Buffer();
    }
};

} // namespace

TEST_F(PlayfieldDrawing, FirstFrameShowsTheStartingBarBoardAndScoreboard)
{
    const TBitmap32& Frame = Game.Buffer(); // drawn by the window's creation
    ASSERT_EQ(Frame.Width(), 500);
    ASSERT_EQ(Frame.Height(), 356);
    ExpectFrame(Frame, Field(96, 300));
    EXPECT_TRUE(BoxHasText(Frame, CountBox));
    EXPECT_TRUE(BoxHasText(Frame, TimeBox));
    EXPECT_EQ(FramesShown, 0);
}

TEST_F(PlayfieldDrawing, TheDisplayGetsTheWholeFrame)
{
    Game.BarLeft() = 123;
    const TBitmap32& Frame = Draw();
    const TBitmap32& Display = *Form.ZorbelImage->Bitmap();
    ASSERT_EQ(Display.Width(), Frame.Width());
    ASSERT_EQ(Display.Height(), Frame.Height());
    EXPECT_TRUE(std::equal(Frame.Bits(), Frame.Bits() + std::size_t(Frame.Width()) * Frame.Height(), Display.Bits()));
    EXPECT_EQ(FramesShown, 1);
}

TEST_F(PlayfieldDrawing, BarsNearTheRightEdge)
{
    struct BarCase {
        std::int32_t Left, Length;
    };
    for (const BarCase Case : {BarCase{394, 2}, BarCase{499, 2}, BarCase{500, 2}, BarCase{96, 2}}) {
        SCOPED_TRACE(testing::Message() << "bar at " << Case.Left);
        Game.BarLeft() = Case.Left;
        Game.BarLength() = Case.Length;
        ExpectFrame(Draw(), Field(Case.Left, Case.Length));
    }
}

TEST_F(PlayfieldDrawing, KnifeLineWhileDragging)
{
    struct KnifeCase {
        TPoint Press, Cursor;
        std::optional<QRect> Line; // one column wide
    };
    const KnifeCase Cases[] = {
        {{250, 100}, {259, 300}, QRect(254, 100, 1, 200)},  // rows 100 to 299
        {{250, 100}, {260, 300}, std::nullopt},             // drift 10: no line
        {{250, 300}, {250, 100}, QRect(250, 101, 1, 200)},  // upwards: rows 101 to 300
        {{250, 100}, {250, 100}, std::nullopt},             // same row
        {{250, 100}, {250, 400}, QRect(250, 100, 1, 255)},  // clipped: rows 100 to 354
        {{250, -50}, {250, 30}, QRect(250, 0, 1, 30)},      // press above the frame
        {{250, 400}, {250, 500}, std::nullopt},             // both below the frame
        {{0, 100}, {-3, 300}, std::nullopt},                // mid -1
        {{1, 100}, {-2, 300}, QRect(0, 100, 1, 200)},       // mid 0, truncated toward zero
        {{499, 100}, {500, 300}, QRect(499, 100, 1, 200)},  // mid 499
        {{500, 100}, {501, 300}, std::nullopt},             // mid 500, right of the frame
    };
    for (const KnifeCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "press (" << Case.Press.X << ", " << Case.Press.Y << "), cursor ("
                                        << Case.Cursor.X << ", " << Case.Cursor.Y << ")");
        Game.Dragging() = true;
        Game.PressPos() = Case.Press;
        Game.CursorPos() = Case.Cursor;
        Painter Expected = Field(96, 300);
        if (Case.Line)
            Expected = Over(Expected, *Case.Line, Knife);
        ExpectFrame(Draw(), Expected);
    }
}

TEST_F(PlayfieldDrawing, NoKnifeLineWhenNotDragging)
{
    Game.Dragging() = false;
    Game.PressPos() = {250, 100};
    Game.CursorPos() = {250, 300};
    ExpectFrame(Draw(), Field(96, 300));
}

TEST_F(PlayfieldDrawing, ChipsAreClippedToTheFrame)
{
    struct ChipCase {
        TPoint Pos;
        std::int32_t Width;
        std::optional<QRect> Seen;
    };
    const ChipCase Cases[] = {
        {{-30, 200}, 50, QRect(0, 200, 20, 40)},
        {{480, 330}, 40, QRect(480, 330, 20, 26)},
        {{200, 356}, 40, std::nullopt},
        {{500, 100}, 40, std::nullopt},
        {{-40, 100}, 40, std::nullopt},
        {{200, 100}, 0, std::nullopt},
        {{200, -39}, 10, QRect(200, 0, 10, 1)},
    };
    for (const ChipCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "chip at (" << Case.Pos.X << ", " << Case.Pos.Y << ")");
        Game.Chips() = {TZorbelChip(Case.Pos, Case.Width, +1)};
        Painter Expected = Field(96, 300);
        if (Case.Seen)
            Expected = Over(Expected, *Case.Seen, Green);
        ExpectFrame(Draw(), Expected);
    }
}

TEST_F(PlayfieldDrawing, ChipsCoverTheKnifeLineAndLaterChipsCoverEarlierOnes)
{
    Game.Dragging() = true;
    Game.PressPos() = {250, 100};
    Game.CursorPos() = {250, 300};
    Game.Chips() = {TZorbelChip({240, 240}, 20, +1)};
    Painter Expected = Over(Over(Field(96, 300), QRect(250, 100, 1, 200), Knife), QRect(240, 240, 20, 40), Green);
    ExpectFrame(Draw(), Expected);
}

TEST_F(PlayfieldDrawing, ScoreboardTextStaysInsideItsBoxes)
{
    Game.CutCount() = 888888;
    Game.Elapsed() = 4294967295u;
    const TBitmap32& Frame = Draw();
    ExpectFrame(Frame, Field(96, 300));
    EXPECT_TRUE(BoxHasText(Frame, CountBox));
    EXPECT_TRUE(BoxHasText(Frame, TimeBox));
}

TEST_F(PlayfieldDrawing, AFrameOfAnotherSizeKeepsEveryPositionButTheBoardsEnd)
{
    Form.ZorbelImage->resize(520, 370);
    Form.FormCreate(nullptr);
    Game.Chips() = {TZorbelChip({480, 330}, 40, +1)};
    const TBitmap32& Frame = Draw();
    ASSERT_EQ(Frame.Width(), 520);
    ASSERT_EQ(Frame.Height(), 370);
    ExpectFrame(Frame, Over(Field(96, 300, 520), QRect(480, 330, 40, 40), Green));
    EXPECT_EQ(Frame.Pixel(439, 210), Board);
    EXPECT_EQ(Frame.Pixel(440, 210), Background);
}
