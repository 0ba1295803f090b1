// The frames of the playfield: background, bar, board, knife line, chips, the scoreboard's
// texts and the frame handed to the display. The test's text output draws no glyphs, so
// every pixel of a frame is known.
#include "support/CoreGameFixture.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ZorbelCore;

constexpr TColor32 Background = 0xFFC8FFFF;
constexpr TColor32 Green = 0xFF10C820;
constexpr TColor32 Board = 0xFFE6E6C8;
constexpr TColor32 Knife = 0xFFFFFFFF;

// A half-open rectangle.
struct TArea {
    std::int32_t X1, Y1, X2, Y2;
    bool Contains(std::int32_t X, std::int32_t Y) const { return X >= X1 && X < X2 && Y >= Y1 && Y < Y2; }
};

using Painter = std::function<TColor32(std::int32_t X, std::int32_t Y)>;

// The playfield, the bar at Left with Length, in a frame Width wide.
Painter Field(std::int32_t Left, std::int32_t Length, std::int32_t Width = 500)
{
    return [=](std::int32_t X, std::int32_t Y) {
        if (Y >= 160 && Y < 200 && X >= Left && X < std::int64_t(Left) + Length)
            return Green;
        if (Y >= 200 && Y < 220 && X >= 80 && X < Width - 80)
            return Board;
        return Background;
    };
}

// Another layer over a painter: Color inside Area, the painter beneath elsewhere.
Painter Over(Painter Beneath, TArea Area, TColor32 Color)
{
    return [=](std::int32_t X, std::int32_t Y) { return Area.Contains(X, Y) ? Color : Beneath(X, Y); };
}

// Compares every pixel; reports the first few mismatches.
void ExpectFrame(const TBitmap32& Frame, const Painter& Expected)
{
    int Mismatches = 0;
    for (std::int32_t Y = 0; Y < Frame.Height(); ++Y)
        for (std::int32_t X = 0; X < Frame.Width(); ++X)
            if (Frame.Pixel(X, Y) != Expected(X, Y) && ++Mismatches <= 5)
                ADD_FAILURE() << "pixel (" << X << ", " << Y << ") is " << std::hex << Frame.Pixel(X, Y)
                              << ", expected " << Expected(X, Y);
    EXPECT_EQ(Mismatches, 0);
}

class CoreFrame : public CoreGameFixture {
protected:
    const TBitmap32& Draw()
    {
        Access.DrawField();
        return Game.Buffer();
    }
    // The texts of the last frame composed.
    std::vector<TTextCall> LastTexts() const
    {
        return {Text.Calls.end() - 2, Text.Calls.end()};
    }
};

// Where a chip launched from the bar's top row is after each of its first 19 moves; the 20th
// takes it to y = 384, below 376, and out of the field.
constexpr std::int32_t FlightRows[19] = {148, 139, 132, 128, 126, 126, 129, 134, 142, 152,
                                         165, 180, 198, 218, 241, 266, 294, 324, 354};

// The time text for Ms on the scoreboard: hundredths of a second, rounded half up.
std::string TimeText(std::uint32_t Ms)
{
    const std::uint32_t Hundredths = (Ms + 5) / 10;
    char Text[32];
    std::snprintf(Text, sizeof Text, "Time :%u.%02u", Hundredths / 100, Hundredths % 100);
    return Text;
}

// One cut on the starting bar, and what it leaves: the piece that flies (its corner and
// width at launch, and its step) and the bar.
struct FlightCase {
    const char* Name;
    TPoint Press, Release;
    TPoint Launch;
    std::int32_t ChipWidth, Dx;
    std::int32_t BarLeft, BarLength;
};

void PrintTo(const FlightCase& Case, std::ostream* Out) { *Out << Case.Name; }

const FlightCase FlightCases[] = {
    // mid 254: the right piece, 254 to 395, flies right; the bar keeps 96 to 253.
    {"RightPiece", {250, 160}, {259, 200}, {254, 160}, 142, +1, 96, 158},
    // mid 140: the left piece, 96 to 139, flies left; the bar keeps 140 to 395.
    {"LeftPiece", {141, 100}, {139, 250}, {96, 160}, 44, -1, 140, 256},
};

class CoreFrameFlight : public CoreFrame, public testing::WithParamInterface<FlightCase> {
protected:
    // The texts drawn before the last frame shown, which must be the last two drawn.
    void ExpectScoreboard(const std::string& Count, const std::string& Time)
    {
        ASSERT_EQ(Display.TextsBeforeFrame.back(), Text.Calls.size());
        EXPECT_EQ(LastTexts(), (std::vector<TTextCall>{{8, 8, Count}, {390, 8, Time}}));
    }
};

} // namespace

TEST_F(CoreFrame, FirstFrameShowsTheStartingBarBoardAndScoreboard)
{
    const TBitmap32& Frame = Game.Buffer(); // composed by the creation
    ASSERT_EQ(Frame.Width(), 500);
    ASSERT_EQ(Frame.Height(), 356);
    ExpectFrame(Frame, Field(96, 300));
    EXPECT_EQ(FramesShown(), 1);
    EXPECT_EQ(Text.Calls, (std::vector<TTextCall>{{8, 8, "Count:0"}, {390, 8, "Time :0.00"}}));
}

// Count first, then time, both before the frame is shown, and into the frame itself.
TEST_F(CoreFrame, TextsGoIntoTheFrameBeforeItIsShown)
{
    Text.DrawMarkers = true;
    Access.CutCount() = 7;
    Access.Elapsed() = 3456;
    Draw();
    EXPECT_EQ(LastTexts(), (std::vector<TTextCall>{{8, 8, "Count:7"}, {390, 8, "Time :3.46"}}));
    EXPECT_EQ(Display.TextsBeforeFrame.back(), Text.Calls.size());
    EXPECT_EQ(Display.Last.Pixel(8, 8), TRecordingTextOutput::Marker);
    EXPECT_EQ(Display.Last.Pixel(390, 8), TRecordingTextOutput::Marker);
}

TEST_F(CoreFrame, TheDisplayGetsTheWholeFrame)
{
    Access.BarLeft() = 123;
    const int FramesBefore = FramesShown();
    const TBitmap32& Frame = Draw();
    EXPECT_EQ(FramesShown(), FramesBefore + 1);
    ASSERT_EQ(Display.Last.Width(), 500);
    ASSERT_EQ(Display.Last.Height(), 356);
    ExpectFrame(Display.Last, Field(123, 300));
    ExpectFrame(Frame, Field(123, 300));
}

TEST_F(CoreFrame, BarsNearTheRightEdge)
{
    struct BarCase {
        std::int32_t Left, Length;
    };
    for (const BarCase Case : {BarCase{394, 2}, BarCase{499, 2}, BarCase{500, 2}, BarCase{96, 2}}) {
        SCOPED_TRACE(testing::Message() << "bar at " << Case.Left);
        Access.BarLeft() = Case.Left;
        Access.BarLength() = Case.Length;
        ExpectFrame(Draw(), Field(Case.Left, Case.Length));
    }
}

TEST_F(CoreFrame, KnifeLineWhileDragging)
{
    struct KnifeCase {
        TPoint Press, Cursor;
        std::optional<TArea> Line; // one column wide
    };
    const KnifeCase Cases[] = {
        {{250, 100}, {259, 300}, TArea{254, 100, 255, 300}}, // rows 100 to 299
        {{250, 100}, {260, 300}, std::nullopt},              // drift 10: no line
        {{250, 300}, {250, 100}, TArea{250, 101, 251, 301}}, // upwards: rows 101 to 300
        {{250, 100}, {250, 100}, std::nullopt},              // same row
        {{250, 100}, {250, 400}, TArea{250, 100, 251, 355}}, // clipped: rows 100 to 354
        {{250, -50}, {250, 30}, TArea{250, 0, 251, 30}},     // press above the frame
        {{250, 400}, {250, 500}, std::nullopt},              // both below the frame
        {{0, 100}, {-3, 300}, std::nullopt},                 // mid -1
        {{1, 100}, {-2, 300}, TArea{0, 100, 1, 300}},        // mid 0, truncated toward zero
        {{499, 100}, {500, 300}, TArea{499, 100, 500, 300}}, // mid 499
        {{500, 100}, {501, 300}, std::nullopt},              // mid 500, right of the frame
    };
    for (const KnifeCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "press (" << Case.Press.X << ", " << Case.Press.Y << "), cursor ("
                                        << Case.Cursor.X << ", " << Case.Cursor.Y << ")");
        Access.Dragging() = true;
        Access.PressPos() = Case.Press;
        Access.CursorPos() = Case.Cursor;
        Painter Expected = Field(96, 300);
        if (Case.Line)
            Expected = Over(Expected, *Case.Line, Knife);
        ExpectFrame(Draw(), Expected);
    }
}

TEST_F(CoreFrame, NoKnifeLineWhenNotDragging)
{
    Access.Dragging() = false;
    Access.PressPos() = {250, 100};
    Access.CursorPos() = {250, 300};
    ExpectFrame(Draw(), Field(96, 300));
}

TEST_F(CoreFrame, ChipsAreClippedToTheFrame)
{
    struct ChipCase {
        TPoint Pos;
        std::int32_t Width;
        std::optional<TArea> Seen;
    };
    const ChipCase Cases[] = {
        {{-30, 200}, 50, TArea{0, 200, 20, 240}},
        {{480, 330}, 40, TArea{480, 330, 500, 356}},
        {{200, 356}, 40, std::nullopt},
        {{500, 100}, 40, std::nullopt},
        {{-40, 100}, 40, std::nullopt},
        {{200, 100}, 0, std::nullopt},
        {{200, -39}, 10, TArea{200, 0, 210, 1}},
    };
    for (const ChipCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "chip at (" << Case.Pos.X << ", " << Case.Pos.Y << ")");
        Access.Chips() = {TZorbelChip(Case.Pos, Case.Width, +1)};
        Painter Expected = Field(96, 300);
        if (Case.Seen)
            Expected = Over(Expected, *Case.Seen, Green);
        ExpectFrame(Draw(), Expected);
    }
}

TEST_F(CoreFrame, ChipsCoverTheKnifeLineAndLaterChipsCoverEarlierOnes)
{
    Access.Dragging() = true;
    Access.PressPos() = {250, 100};
    Access.CursorPos() = {250, 300};
    Access.Chips() = {TZorbelChip({240, 240}, 20, +1), TZorbelChip({255, 250}, 10, -1)};
    const Painter Expected =
        Over(Over(Over(Field(96, 300), {250, 100, 251, 300}, Knife), {240, 240, 260, 280}, Green),
             {255, 250, 265, 290}, Green);
    ExpectFrame(Draw(), Expected);
}

// The frame drawn by a release between the time-up tick and the end shows the time of the
// last tick, above 15.00; the very large ones take the exponent form.
TEST_F(CoreFrame, ScoreboardTexts)
{
    struct TextCase {
        std::int32_t Count;
        std::uint32_t Elapsed;
        const char* CountText;
        const char* TimeText;
    };
    const TextCase Cases[] = {
        {0, 0, "Count:0", "Time :0.00"},
        {7, 3456, "Count:7", "Time :3.46"},
        {12, 15000, "Count:12", "Time :15.00"},
        {1, 15049, "Count:1", "Time :15.05"},
        {888888, 4294967295u, "Count:888888", "Time :4.295E6"},
    };
    for (const TextCase& Case : Cases) {
        Access.CutCount() = Case.Count;
        Access.Elapsed() = Case.Elapsed;
        Draw();
        EXPECT_EQ(LastTexts(), (std::vector<TTextCall>{{8, 8, Case.CountText}, {390, 8, Case.TimeText}}));
    }
}

TEST_F(CoreFrame, TimeIsWrittenWithTheFrontEndsSeparator)
{
    Game.Create(500, 356, ",");
    Access.Elapsed() = 3456;
    Draw();
    EXPECT_EQ(Text.Calls.back().Utf8, "Time :3,46");
}

TEST_F(CoreFrame, AFrameOfAnotherSizeKeepsEveryPositionButTheBoardsEnd)
{
    Game.Create(520, 370, ".");
    Access.Chips() = {TZorbelChip({480, 330}, 40, +1)};
    const TBitmap32& Frame = Draw();
    ASSERT_EQ(Frame.Width(), 520);
    ASSERT_EQ(Frame.Height(), 370);
    ExpectFrame(Frame, Over(Field(96, 300, 520), {480, 330, 520, 370}, Green));
    EXPECT_EQ(Frame.Pixel(439, 210), Board);
    EXPECT_EQ(Frame.Pixel(440, 210), Background);
    EXPECT_EQ(LastTexts()[1].X, 390) << "the time keeps its place";
}

TEST_F(CoreFrame, AnEmptyFrameIsStillShown)
{
    Game.Create(0, 0, ".");
    EXPECT_TRUE(Game.Buffer().Empty());
    const int FramesBefore = FramesShown();
    Draw();
    EXPECT_EQ(FramesShown(), FramesBefore + 1);
}

// Every frame of one cut as the player sees it: the frame a tick shows while the stroke is
// held (the knife line), the release's own frame (the new bar, the chip at its launch corner,
// the new count), the frames of ticks 1 to 19 (the chip one pixel further sideways each tick
// and at the flight's rows) and the 20th tick's frame, from which the chip is gone. Each
// event shows exactly one frame, composed after the event has changed the game. The release's
// pixels are those of the whole bar (the chip lies where its piece was), so its count is
// what tells it from a frame composed before the cut.
TEST_P(CoreFrameFlight, EveryFrameOfACutFollowsTheFlight)
{
    const FlightCase& Case = GetParam();
    Start();
    for (int Before = 0; Before < 3; ++Before)
        Tick();
    std::uint32_t Elapsed = 3 * 33;

    Game.MouseDown(Case.Press.X, Case.Press.Y);
    Game.MouseMove(Case.Release.X, Case.Release.Y);
    int Frames = FramesShown();
    Tick();
    Elapsed += 33;
    ASSERT_EQ(FramesShown(), ++Frames);
    {
        SCOPED_TRACE("the tick while the stroke is held");
        const std::int32_t Mid = (Case.Press.X + Case.Release.X) / 2;
        ExpectFrame(Display.Last, Over(Field(96, 300), {Mid, Case.Press.Y, Mid + 1, Case.Release.Y}, Knife));
        ExpectScoreboard("Count:0", TimeText(Elapsed));
    }

    Game.MouseUp(Case.Release.X, Case.Release.Y);
    ASSERT_EQ(FramesShown(), ++Frames) << "the release shows its own frame at once";
    const auto ChipAt = [&](std::int32_t X, std::int32_t Y) {
        return Over(Field(Case.BarLeft, Case.BarLength), {X, Y, X + Case.ChipWidth, Y + 40}, Green);
    };
    {
        SCOPED_TRACE("the release");
        ExpectFrame(Display.Last, ChipAt(Case.Launch.X, Case.Launch.Y));
        ExpectScoreboard("Count:1", TimeText(Elapsed));
    }

    for (int TickNo = 1; TickNo <= 20; ++TickNo) {
        SCOPED_TRACE(testing::Message() << "tick " << TickNo << " after the release");
        Tick();
        Elapsed += 33;
        ASSERT_EQ(FramesShown(), ++Frames);
        if (TickNo < 20)
            ExpectFrame(Display.Last, ChipAt(Case.Launch.X + Case.Dx * TickNo, FlightRows[TickNo - 1]));
        else
            ExpectFrame(Display.Last, Field(Case.BarLeft, Case.BarLength));
        ExpectScoreboard("Count:1", TimeText(Elapsed));
    }
    EXPECT_TRUE(Game.Chips().empty());
}

INSTANTIATE_TEST_SUITE_P(Core, CoreFrameFlight, testing::ValuesIn(FlightCases),
                         [](const testing::TestParamInfo<FlightCase>& Info) { return std::string(Info.param.Name); });
