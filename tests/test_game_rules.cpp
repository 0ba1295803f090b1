// The rules as the window applies them: its pointer handlers, its timer and the clock reach
// the game. The rules themselves are the game's, and tested with it (core/tests/).
#include "platform/Exceptions.h"
#include "support/GameFixture.h"

#include <cstdint>

namespace {

class GameRules : public GameFixture {};

} // namespace

// One stroke through the window's handlers: a cut, shown on the display once.
TEST_F(GameRules, AStrokeOnThePlayfieldCuts)
{
    Start();
    Game.Stroke({250, 160}, {259, 200});
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(Game.BarLength(), 158);
    ASSERT_EQ(Game.Chips().size(), 1u);
    EXPECT_EQ(Game.Chips()[0].Pos(), (TPoint{254, 160}));
    EXPECT_EQ(FramesShown, 1);
    Game.Stroke({250, 160}, {260, 200}); // drift 10: no cut, no frame
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(FramesShown, 1);
}

TEST_F(GameRules, ReleaseOutsideAGameChangesNothing)
{
    Form.ZorbelImageMouseDown(nullptr, Qt::LeftButton, Qt::NoModifier, 250, 100);
    Form.ZorbelImageMouseUp(nullptr, Qt::LeftButton, Qt::NoModifier, 252, 250);
    EXPECT_TRUE(Game.Dragging());
    EXPECT_EQ(Game.CursorPos(), (TPoint{0, 0}));
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_TRUE(Game.Chips().empty());
    EXPECT_EQ(FramesShown, 0);

    // The press made before the start is the one that the first release in the game is
    // judged against.
    Start();
    EXPECT_TRUE(Game.Dragging());
    Form.ZorbelImageMouseUp(nullptr, Qt::RightButton, Qt::NoModifier, 252, 250);
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_FALSE(Game.Dragging());
}

TEST_F(GameRules, MovesOnlyRecordTheCursor)
{
    Form.ZorbelImageMouseMove(nullptr, Qt::NoModifier, -5000, 99999);
    EXPECT_EQ(Game.CursorPos(), (TPoint{-5000, 99999}));
    EXPECT_FALSE(Game.Dragging());
    EXPECT_EQ(FramesShown, 0);
}

TEST_F(GameRules, TimeLimitIsPassedOnlyAfterFifteenSecondsExactly)
{
    Fake.SetTime(1000);
    Start();
    Game.Chips() = {TZorbelChip({200, 160}, 10, +1)};
    Tick(15000);
    EXPECT_EQ(Game.Elapsed(), 15000u);
    EXPECT_FALSE(Game.TimeUp());
    EXPECT_EQ(Game.Chips()[0].Pos().X, 201);
    EXPECT_EQ(FramesShown, 1);

    Tick(1);
    EXPECT_EQ(Game.Elapsed(), 15001u);
    EXPECT_TRUE(Game.TimeUp());
    EXPECT_EQ(Game.Chips()[0].Pos().X, 201) << "no chip moves once the time is up";
    EXPECT_EQ(FramesShown, 1) << "nothing is drawn once the time is up";

    Tick(500);
    EXPECT_EQ(Game.Elapsed(), 15501u) << "each further tick measures again";
    EXPECT_TRUE(Game.TimeUp());
}

TEST_F(GameRules, ElapsedTimeSurvivesAWrapOfTheClock)
{
    Fake.SetTime(0xFFFFFFFFu - 255u); // 256 ms before the clock wraps to 0
    Start();
    EXPECT_EQ(Game.StartTime(), 0xFFFFFFFFu - 255u);
    Fake.SetTime(256);
    ASSERT_EQ(Fake.FireAll(), 1u);
    EXPECT_EQ(Game.Elapsed(), 512u);
    EXPECT_FALSE(Game.TimeUp());
}

TEST_F(GameRules, RestartDuringAGameKeepsCountChipsAndPhase)
{
    Fake.SetTime(5000);
    Start();
    Game.Stroke({300, 100}, {300, 250});
    Tick(4000);
    const std::size_t EventsSet = Fake.SetEventCalls().size();

    Fake.SetTime(20000);
    Start(); // the menu command while the game runs
    EXPECT_EQ(Game.BarLeft(), 96);
    EXPECT_EQ(Game.BarLength(), 300);
    EXPECT_EQ(Game.StartTime(), 20000u);
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(Game.Chips().size(), 1u);
    EXPECT_EQ(Fake.SetEventCalls().size(), EventsSet) << "the running timer is not re-armed";
    EXPECT_TRUE(Game.IsRunning());
}

TEST_F(GameRules, RestartAfterTheTimeIsUpClearsTheFlag)
{
    Start();
    Tick(15001);
    ASSERT_TRUE(Game.TimeUp());
    Start();
    EXPECT_FALSE(Game.TimeUp());
    Tick(33);
    EXPECT_EQ(Game.Elapsed(), 33u);
}

TEST_F(GameRules, StartingValues)
{
    EXPECT_EQ(Game.BarLeft(), 96);
    EXPECT_EQ(Game.BarLength(), 300);
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_EQ(Game.Elapsed(), 0u);
    EXPECT_EQ(Game.StartTime(), 0u);
    EXPECT_FALSE(Game.Dragging());
    EXPECT_FALSE(Game.TimeUp());
    EXPECT_FALSE(Game.IsRunning());
    EXPECT_TRUE(Game.Chips().empty());
    EXPECT_EQ(BarColor, 0xFF10C820u);
    EXPECT_EQ(Form.MMTimer1->Interval(), 33u);
    EXPECT_EQ(Form.MMTimer1->Resolution(), 1u);
}

// The window's timer is enabled exactly while the game runs: from a start, through the time
// up, and not after a start whose timer could not be had.
TEST_F(GameRules, TheTimerRunsExactlyWhileTheGameDoes)
{
    ZorbelCore::TZorbelGame& Core = Game.Core();
    EXPECT_FALSE(Form.MMTimer1->Enabled());
    EXPECT_FALSE(Core.IsRunning());

    Fake.FailNextSetEvent();
    EXPECT_THROW(Start(), EOutOfResources);
    EXPECT_FALSE(Form.MMTimer1->Enabled()) << "a failed start leaves the timer disabled";
    EXPECT_EQ(Core.State(), ZorbelCore::TGameState::Idle);

    Start();
    EXPECT_TRUE(Form.MMTimer1->Enabled());
    EXPECT_EQ(Core.State(), ZorbelCore::TGameState::Running);
    Tick(15001);
    EXPECT_TRUE(Form.MMTimer1->Enabled());
    EXPECT_EQ(Core.State(), ZorbelCore::TGameState::TimeUp);
    EXPECT_TRUE(Game.TimeUp()) << "the window sees the flag";
    Start();
    EXPECT_TRUE(Form.MMTimer1->Enabled());
    EXPECT_EQ(Core.State(), ZorbelCore::TGameState::Running);
    EXPECT_FALSE(Game.TimeUp());
}
