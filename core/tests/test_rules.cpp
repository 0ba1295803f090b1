// The rules of the game: the cut test, the split of the bar, the flight of the chips, the
// tick and the time limit.
#include "core/GameConstants.h"
#include "support/CoreGameFixture.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

using namespace ZorbelCore;

// Checks the rules with exact numbers, mostly through tables of cases that share one body. The
// game tests put the game into a known state by way of Access, send it strokes or ticks, then read
// the bar, chips, count and frames back through Game. Strokes and ticks act on a game only after
// Start(), and its clock is the fixture's Now, so a test that needs a particular start time sets
// Now first. The chip tests need no game: they build a TZorbelChip and call Move() on it directly.
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

// What a test expects of one chip. Pos.X is the chip's left edge, and Dx is its sideways step per
// tick: +1 for a piece cut off the right, -1 for one cut off the left.
struct ChipSeen {
    TPoint Pos;
    std::int32_t Width;
    std::int32_t Dx;
};

// One stroke and its outcome. The cut falls at the mean of the two x values, halves dropped: 250
// and 259 give 254. That leaves 254 - 96 = 158 pixels on the left, more than half of 300, so the
// right piece of 142 flies and the bar keeps 158. At 246 the left part is exactly 150, not more
// than half, so the left piece flies instead.
struct StrokeCase {
    const char* Name;
    TPoint Press, Release;
    std::optional<ChipSeen> Chip; // the chip a cut launches; none when it is no cut
    // A cut at the bar's left end launches a chip of width 0 and leaves both values as they were,
    // yet it still counts as a cut.
    std::int32_t BarLeft, BarLength; // the bar afterwards
};

// On the starting bar: left end 96, 300 long (x = 96 to 395).
const StrokeCase StartingBarStrokes[] = {
    {"right piece flies", {250, 160}, {259, 200}, ChipSeen{{254, 160}, 142, +1}, 96, 158},
    {"drift of 10 is too much", {250, 160}, {260, 200}, std::nullopt, 96, 300},
    {"drift of 9 leftwards", {259, 100}, {250, 300}, ChipSeen{{254, 160}, 142, +1}, 96, 158},
    {"press below the top row", {250, 161}, {250, 250}, std::nullopt, 96, 300},
    {"release above the row beneath", {250, 100}, {250, 199}, std::nullopt, 96, 300},
    {"upward stroke", {250, 250}, {250, 100}, std::nullopt, 96, 300},
    {"cut at the left end", {96, 100}, {96, 250}, ChipSeen{{96, 160}, 0, -1}, 96, 300},
    {"mean rounds to the left end", {96, 100}, {97, 250}, ChipSeen{{96, 160}, 0, -1}, 96, 300},
    {"mean left of the bar", {95, 100}, {96, 250}, std::nullopt, 96, 300},
    {"last pixel of the bar", {395, 100}, {395, 250}, ChipSeen{{395, 160}, 1, +1}, 96, 299},
    {"first pixel right of the bar", {396, 100}, {396, 250}, std::nullopt, 96, 300},
    {"exactly half: left piece flies", {246, 100}, {246, 250}, ChipSeen{{96, 160}, 150, -1}, 246, 150},
    {"one past half: right piece flies", {247, 100}, {247, 250}, ChipSeen{{247, 160}, 149, +1}, 96, 151},
    {"far outside rows still cut", {250, Min32}, {250, Max32}, ChipSeen{{250, 160}, 146, +1}, 96, 154},
    {"extreme x, no drift", {Max32, 100}, {Max32, 250}, std::nullopt, 96, 300},
    {"extreme x, huge drift", {Min32, 100}, {Max32, 250}, std::nullopt, 96, 300},
    {"extreme x, huge drift back", {Max32, 100}, {Min32, 250}, std::nullopt, 96, 300},
    {"extreme negative x", {Min32, 100}, {Min32 + 1, 250}, std::nullopt, 96, 300},
};

class CoreRules : public CoreGameFixture {};

// Fits only a chip that no tick has moved yet, since it expects the launch speed of -12. Comparing
// floats for equality works here because -12 is held exactly.
void ExpectChip(const TZorbelChip& Chip, const ChipSeen& Seen)
{
    EXPECT_EQ(Chip.Pos(), Seen.Pos);
    EXPECT_EQ(Chip.Width(), Seen.Width);
    EXPECT_EQ(Chip.Dx(), Seen.Dx);
    EXPECT_EQ(Chip.Vy(), -12.0f);
}

} // namespace

TEST_F(CoreRules, StrokesOnTheStartingBar)
{
    // The game must be running, or the releases below would be ignored and no row could cut.
    Start();
    for (const StrokeCase& Case : StartingBarStrokes) {
        SCOPED_TRACE(Case.Name);
        // Each row assumes the full bar, and a cut in the row before may have shortened or shifted
        // it. The count is not put back, so it is compared with its value before the stroke.
        Access.BarLeft() = 96;
        Access.BarLength() = 300;
        Access.Chips().clear();
        const int CountBefore = Game.CutCount();
        const int FramesBefore = FramesShown();

        Access.Stroke(Case.Press, Case.Release);

        // A release ends the drag and records the cursor whether or not it cuts.
        EXPECT_FALSE(Game.Dragging());
        EXPECT_EQ(Game.CursorPos(), Case.Release);
        EXPECT_EQ(Game.BarLeft(), Case.BarLeft);
        EXPECT_EQ(Game.BarLength(), Case.BarLength);
        if (Case.Chip) {
            EXPECT_EQ(Game.CutCount(), CountBefore + 1);
            // Must stop the test on failure, because front() on an empty list is undefined. It
            // also ends the loop, so later rows then go unchecked.
            ASSERT_EQ(Game.Chips().size(), 1u);
            ExpectChip(Game.Chips().front(), *Case.Chip);
            EXPECT_EQ(FramesShown(), FramesBefore + 1) << "a cut redraws once";
        } else {
            EXPECT_EQ(Game.CutCount(), CountBefore);
            EXPECT_TRUE(Game.Chips().empty());
            EXPECT_EQ(FramesShown(), FramesBefore) << "a stroke that is no cut does not redraw";
        }
    }
}

// The cut test on its own reads the bar and changes nothing.
TEST_F(CoreRules, CutTestOnAShortenedBar)
{
    // No Start() is needed: the cut test is called directly and does not ask whether a game is
    // running.
    Access.BarLeft() = 200;
    Access.BarLength() = 10; // x = 200 to 209
    EXPECT_TRUE(Access.IsValidCut({200, 160}, {200, 200}));
    EXPECT_TRUE(Access.IsValidCut({209, 0}, {209, 400}));
    EXPECT_FALSE(Access.IsValidCut({199, 0}, {199, 400}));
    EXPECT_FALSE(Access.IsValidCut({210, 0}, {210, 400}));
    EXPECT_TRUE(Access.IsValidCut({196, 0}, {205, 400})); // mid 200, drift 9
    // The mean is (195 + 205) / 2 = 200, still on the bar, so the drift alone rejects this stroke.
    EXPECT_FALSE(Access.IsValidCut({195, 0}, {205, 400})); // drift 10
    EXPECT_EQ(Game.BarLeft(), 200);
    EXPECT_EQ(Game.BarLength(), 10);
    EXPECT_EQ(Game.CutCount(), 0);
}

// A remainder below two pixels is raised to two. With length 2 and a cut at L + 1, the left part
// is 1, not more than half, so it flies. The bar then starts at L + 1 with 1 pixel left, raised to
// 2, which puts its right end one pixel further right than before.
TEST_F(CoreRules, ShortBarsNeverGetShorterThanTwo)
{
    constexpr std::int32_t L = 200;
    struct ShortBarCase {
        std::int32_t Length, Mid;
        ChipSeen Chip;
        std::int32_t BarLeft, BarLength;
    };
    const ShortBarCase Cases[] = {
        {3, L + 1, {{L, 160}, 1, -1}, L + 1, 2},
        {3, L + 2, {{L + 2, 160}, 1, +1}, L, 2},
        {3, L, {{L, 160}, 0, -1}, L, 3},
        {2, L + 1, {{L, 160}, 1, -1}, L + 1, 2}, // the bar creeps one pixel right
        {2, L, {{L, 160}, 0, -1}, L, 2},
    };
    Start();
    for (const ShortBarCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "length " << Case.Length << ", mid " << Case.Mid);
        Access.BarLeft() = L;
        Access.BarLength() = Case.Length;
        Access.Chips().clear();
        // Press and release share one x, so the drift is 0 and the mean is exactly Mid.
        Access.Stroke({Case.Mid, 100}, {Case.Mid, 250});
        ASSERT_EQ(Game.Chips().size(), 1u);
        ExpectChip(Game.Chips().front(), Case.Chip);
        EXPECT_EQ(Game.BarLeft(), Case.BarLeft);
        EXPECT_EQ(Game.BarLength(), Case.BarLength);
    }
}

TEST_F(CoreRules, NewChipsGoToTheEndOfTheList)
{
    Start();
    Access.Stroke({380, 100}, {380, 250}); // right piece from 380
    // The first cut left the bar at 96 with length 284. This one splits off 100 - 96 = 4 pixels,
    // well under half, so the left piece flies.
    Access.Stroke({100, 100}, {100, 250}); // left piece from 96
    ASSERT_EQ(Game.Chips().size(), 2u);
    EXPECT_EQ(Game.Chips()[0].Pos().X, 380);
    EXPECT_EQ(Game.Chips()[1].Pos().X, 96);
    EXPECT_EQ(Game.CutCount(), 2);
}

TEST_F(CoreRules, ReleaseOutsideAGameChangesNothing)
{
    const int FramesBefore = FramesShown();
    Game.MouseDown(250, 100);
    Game.MouseUp(252, 250);
    // Outside a game the release is dropped whole: it neither ends the drag nor records the
    // cursor.
    EXPECT_TRUE(Game.Dragging());
    EXPECT_EQ(Game.CursorPos(), (TPoint{0, 0}));
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_TRUE(Game.Chips().empty());
    EXPECT_EQ(FramesShown(), FramesBefore);

    // The press made before the start is the one that the first release in the game is
    // judged against.
    Start();
    EXPECT_TRUE(Game.Dragging());
    // Press x 250 and release x 252 give a mean of 251 and a drift of 2, which cuts. It works only
    // because starting a game keeps both the press point and the drag.
    Game.MouseUp(252, 250);
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_FALSE(Game.Dragging());
}

TEST_F(CoreRules, MovesOnlyRecordTheCursor)
{
    const int FramesBefore = FramesShown();
    // Positions far outside the field are stored as they come, without clamping, and no game has
    // to be running.
    Game.MouseMove(-5000, 99999);
    EXPECT_EQ(Game.CursorPos(), (TPoint{-5000, 99999}));
    EXPECT_FALSE(Game.Dragging());
    EXPECT_EQ(FramesShown(), FramesBefore);
}

TEST(CoreZorbelChip, FlightFromTheBarTopUntilItLeavesBelow)
{
    // A move adds the current speed, its fraction cut off toward zero, and only then raises the
    // speed. From 160 the first move adds -12 for 148, and the second adds -9.5 cut to -9 for 139.
    // Raising the speed first, or rounding it another way, would change these rows.
    const std::int32_t ExpectedY[] = {148, 139, 132, 128, 126, 126, 129, 134, 142, 152,
                                      165, 180, 198, 218, 241, 266, 294, 324, 354, 384};
    // The speed after each move: 2.5 more each time, held at 30, so 28 becomes 30 and not 30.5.
    // Every value is a multiple of one half, which a float holds exactly.
    const float ExpectedSpeed[] = {-9.5f, -7.0f, -4.5f, -2.0f, 0.5f, 3.0f, 5.5f, 8.0f, 10.5f, 13.0f,
                                   15.5f, 18.0f, 20.5f, 23.0f, 25.5f, 28.0f, 30.0f, 30.0f, 30.0f, 30.0f};
    for (const std::int32_t Dx : {+1, -1}) {
        TZorbelChip Chip({200, 160}, 50, Dx);
        for (int TickNo = 1; TickNo <= 20; ++TickNo) {
            SCOPED_TRACE(testing::Message() << "dx " << Dx << ", tick " << TickNo);
            const bool Left = Chip.Move();
            EXPECT_EQ(Chip.Pos(), (TPoint{200 + Dx * TickNo, ExpectedY[TickNo - 1]}));
            EXPECT_EQ(Chip.Vy(), ExpectedSpeed[TickNo - 1]);
            // Tick 20 brings y to 384, the first value past the lower bound of 376. In 20 ticks x
            // only reaches 220 or 180, so neither side can end the flight earlier.
            EXPECT_EQ(Left, TickNo == 20);
        }
    }
}

// Each bound is tested at the last position that stays and the first that leaves. On the left a
// chip goes once its whole width is outside, x < -width. On the right x alone is compared with
// 500, so the width plays no part there.
TEST(CoreZorbelChip, LeavesTheFieldPastEachBound)
{
    struct BoundCase {
        const char* Name;
        // The position before the move: a start at y 388 is judged at 376.
        TPoint Start;
        std::int32_t Width, Dx;
        bool Leaves;
    };
    // The first move takes a chip one pixel sideways and 12 up.
    const BoundCase Cases[] = {
        {"left, at -width", {-29, 100}, 30, -1, false},
        {"left, at -width - 1", {-30, 100}, 30, -1, true},
        {"width 0 at 0", {1, 100}, 0, -1, false},
        {"width 0 at -1", {0, 100}, 0, -1, true},
        {"right, at 500", {499, 100}, 30, +1, false},
        {"right, at 501", {500, 100}, 30, +1, true},
        {"bottom, at 376", {200, 388}, 30, +1, false},
        {"bottom, at 377", {200, 389}, 30, +1, true},
    };
    for (const BoundCase& Case : Cases) {
        TZorbelChip Chip(Case.Start, Case.Width, Case.Dx);
        EXPECT_EQ(Chip.Move(), Case.Leaves) << Case.Name;
    }
}

TEST_F(CoreRules, TickMovesEveryChipOnceAndRemovesThoseThatLeft)
{
    Start();
    auto& Chips = Access.Chips();
    // The second and third chips both leave at x 501, so a removal that skips the element after an
    // erased one would be caught. The last goes from -10 to -11, past its width of 10, which
    // covers removal at the end of the list.
    Chips = {TZorbelChip({100, 160}, 10, +1), TZorbelChip({500, 160}, 10, +1), TZorbelChip({500, 160}, 5, +1),
             TZorbelChip({300, 160}, 20, -1), TZorbelChip({-10, 160}, 10, -1)};
    Tick();
    ASSERT_EQ(Chips.size(), 2u);
    EXPECT_EQ(Chips[0].Pos(), (TPoint{101, 148}));
    EXPECT_EQ(Chips[1].Pos(), (TPoint{299, 148}));
    // The width tells which chips survived and that they kept their order.
    EXPECT_EQ(Chips[1].Width(), 20);
}

TEST_F(CoreRules, TimeLimitIsPassedOnlyAfterFifteenSecondsExactly)
{
    Now = 1000;
    Start();
    Access.Chips() = {TZorbelChip({200, 160}, 10, +1)};
    const int FramesBefore = FramesShown();
    // The fixture's Tick moves the clock on by the given milliseconds. The limit itself is still
    // playing time, so this tick moves the chip and draws.
    Tick(15000);
    EXPECT_EQ(Game.Elapsed(), 15000u);
    EXPECT_FALSE(Game.TimeUp());
    EXPECT_EQ(Game.Chips()[0].Pos().X, 201);
    EXPECT_EQ(FramesShown(), FramesBefore + 1);

    Tick(1);
    EXPECT_EQ(Game.Elapsed(), 15001u);
    EXPECT_TRUE(Game.TimeUp());
    EXPECT_EQ(Game.Chips()[0].Pos().X, 201) << "no chip moves once the time is up";
    EXPECT_EQ(FramesShown(), FramesBefore + 1) << "nothing is drawn once the time is up";

    Tick(500);
    EXPECT_EQ(Game.Elapsed(), 15501u) << "each further tick measures again";
    EXPECT_TRUE(Game.TimeUp());
}

TEST_F(CoreRules, ElapsedTimeSurvivesAWrapOfTheClock)
{
    Now = 0xFFFFFFFFu - 255u; // 256 ms before the clock wraps to 0
    Start();
    EXPECT_EQ(Game.StartTime(), 0xFFFFFFFFu - 255u);
    // Calls the game with a clock reading, not a step. In 32-bit unsigned arithmetic 256 -
    // 0xFFFFFF00 is 512: 256 ms up to the wrap and 256 after it.
    Game.Tick(256);
    EXPECT_EQ(Game.Elapsed(), 512u);
    EXPECT_FALSE(Game.TimeUp());
}

// The elapsed time is compared unsigned: however long the ticks were held up (a machine
// suspended during a game), the first tick that finds more than 15000 ms ends the game; and
// a time of 2^31 ms or more is no negative time that would let the game run on.
TEST_F(CoreRules, AnyElapsedTimeAboveTheLimitIsTimeUp)
{
    for (const std::uint32_t Elapsed : {15001u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "elapsed " << Elapsed);
        Now = 1000;
        // Starting again clears the time-up flag left by the previous round. The chips outlive a
        // start, so the next line replaces them.
        Start();
        Access.Chips() = {TZorbelChip({200, 160}, 10, +1)};
        const int FramesBefore = FramesShown();
        Tick(Elapsed);
        EXPECT_EQ(Game.Elapsed(), Elapsed);
        EXPECT_TRUE(Game.TimeUp());
        EXPECT_EQ(Game.State(), TGameState::TimeUp);
        EXPECT_EQ(Game.Chips()[0].Pos(), (TPoint{200, 160})) << "no chip moves";
        EXPECT_EQ(FramesShown(), FramesBefore) << "nothing is drawn";
    }
}

TEST_F(CoreRules, StrokesStillCutAfterTheTimeIsUp)
{
    Start();
    Tick(15001);
    ASSERT_TRUE(Game.TimeUp());
    const int Frames = FramesShown();
    // The time-up flag does not stop strokes, because the game is still running. The cut is
    // counted and drawn, but ticks no longer move chips, so the new one stays at its launch point.
    Access.Stroke({250, 100}, {250, 250});
    EXPECT_EQ(Game.CutCount(), 1);
    ASSERT_EQ(Game.Chips().size(), 1u);
    EXPECT_EQ(FramesShown(), Frames + 1);
    Tick();
    EXPECT_EQ(Game.Chips()[0].Pos(), (TPoint{250, 160})) << "the chip no longer moves";
}

TEST_F(CoreRules, RestartDuringAGameKeepsCountChipsAndPhase)
{
    Now = 5000;
    Start();
    // Shortens the bar to 300 - 96 = 204, so that the restart has something to put back.
    Access.Stroke({300, 100}, {300, 250});
    Tick(4000);

    Now = 20000;
    const int FramesBefore = FramesShown();
    Start(); // the menu command while the game runs
    EXPECT_EQ(Game.BarLeft(), 96);
    EXPECT_EQ(Game.BarLength(), 300);
    EXPECT_EQ(Game.StartTime(), 20000u);
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(Game.Chips().size(), 1u);
    // One call in total, made by the first start. A restart moves the start time but leaves the
    // ticker alone.
    EXPECT_EQ(Ticker.StartCalls, 1) << "the running tick is not armed again";
    EXPECT_TRUE(Game.IsRunning());
    EXPECT_EQ(FramesShown(), FramesBefore) << "a start does not draw; the next tick does";
}

TEST_F(CoreRules, RestartAfterTheTimeIsUpClearsTheFlag)
{
    Start();
    Tick(15001);
    ASSERT_TRUE(Game.TimeUp());
    Start();
    EXPECT_FALSE(Game.TimeUp());
    Tick(33);
    // Counted from the second start. Measured from the first, it would be 15034 and the time would
    // be up at once.
    EXPECT_EQ(Game.Elapsed(), 33u);
}

// The state before any start: the bar already has its full size, but no game runs and no tick is
// armed.
TEST_F(CoreRules, StartingValues)
{
    EXPECT_EQ(Game.BarLeft(), 96);
    EXPECT_EQ(Game.BarLength(), 300);
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_EQ(Game.Elapsed(), 0u);
    EXPECT_EQ(Game.StartTime(), 0u);
    EXPECT_EQ(Game.PressPos(), (TPoint{0, 0}));
    EXPECT_EQ(Game.CursorPos(), (TPoint{0, 0}));
    EXPECT_FALSE(Game.Dragging());
    EXPECT_FALSE(Game.TimeUp());
    EXPECT_FALSE(Game.IsRunning());
    EXPECT_EQ(Game.State(), TGameState::Idle);
    EXPECT_TRUE(Game.Chips().empty());
    EXPECT_EQ(BarColor, 0xFF10C820u);
    EXPECT_EQ(TickIntervalMs, 33u);
    EXPECT_EQ(TickResolutionMs, 1u);
    EXPECT_FALSE(Ticker.Armed);
}
