// The flow of a game: idle, running, time up, ending and idle again, with the values that
// each step sets, the frames it composes and the tick it arms and stops; and the edge cases
// between the time-up tick and the end.
#include "core/GameConstants.h"
#include "support/CoreGameFixture.h"

#include <string>
#include <vector>

namespace {

using namespace ZorbelCore;

constexpr std::uint32_t StartClock = 5000;

class CoreFlow : public CoreGameFixture {
protected:
    CoreFlow() { Now = StartClock; }

    // Runs the clock past the limit in game ticks; answers the number of ticks.
    int TickUntilTimeUp()
    {
        int Ticks = 0;
        while (!Game.TimeUp()) {
            Tick();
            ++Ticks;
        }
        return Ticks;
    }
    const TTextCall& LastTime() const { return Text.Calls.back(); }
    const TTextCall& LastCount() const { return Text.Calls[Text.Calls.size() - 2]; }
};

} // namespace

TEST_F(CoreFlow, AWholeGame)
{
    EXPECT_EQ(Game.State(), TGameState::Idle);
    ASSERT_TRUE(Game.Start(Now));
    EXPECT_EQ(Game.State(), TGameState::Running);
    EXPECT_TRUE(Ticker.Armed);
    EXPECT_EQ(Game.StartTime(), StartClock);

    // 15000 ms pass in 455 ticks of 33 ms; the 455th finds 15015 ms. A cut near the end
    // launches a chip that is still in flight then.
    int Ticks = 0;
    for (; Game.Elapsed() < 14900; ++Ticks)
        Tick();
    Access.Stroke({250, 100}, {252, 250});
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(Ticks + TickUntilTimeUp(), 455);
    EXPECT_EQ(Game.State(), TGameState::TimeUp);
    EXPECT_TRUE(Game.IsRunning()) << "the tick keeps coming until the end";
    EXPECT_EQ(Game.Elapsed(), 15015u);

    const int FramesBefore = FramesShown();
    ASSERT_TRUE(Game.EndGame());
    EXPECT_EQ(Game.State(), TGameState::Ending);
    EXPECT_FALSE(Ticker.Armed);
    EXPECT_EQ(Ticker.StopCalls, 1);
    EXPECT_EQ(FramesShown(), FramesBefore + 1);
    EXPECT_EQ(LastCount().Utf8, "Count:1");
    EXPECT_EQ(LastTime().Utf8, "Time :15.00");
    EXPECT_EQ(Game.ResultText(), "1切れでした！");
    EXPECT_EQ(Game.CutCount(), 1) << "the count stays for the result";
    EXPECT_FALSE(Game.Chips().empty()) << "the chips stay where the last tick left them";

    Game.ResetAfterResult();
    EXPECT_EQ(Game.State(), TGameState::Idle);
    EXPECT_EQ(FramesShown(), FramesBefore + 2);
    EXPECT_EQ(LastCount().Utf8, "Count:0");
    EXPECT_EQ(LastTime().Utf8, "Time :0.00");
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_EQ(Game.Elapsed(), 0u);
    EXPECT_TRUE(Game.Chips().empty());
    EXPECT_EQ(Game.BarLeft(), 96);
    EXPECT_EQ(Game.BarLength(), 300);

    // The next game starts from the reset values, and arms the tick again.
    Now += 1000;
    ASSERT_TRUE(Game.Start(Now));
    EXPECT_EQ(Ticker.StartCalls, 2);
    EXPECT_EQ(Game.CutCount(), 0);
}

TEST_F(CoreFlow, AGameWithNoCutReportsZero)
{
    Start();
    TickUntilTimeUp();
    ASSERT_TRUE(Game.EndGame());
    EXPECT_EQ(Game.ResultText(), "0切れでした！");
}

// The values that each step sets and those it leaves alone.
TEST_F(CoreFlow, EachStepSetsItsValues)
{
    Game.MouseDown(250, 100);
    Game.MouseMove(251, 120);
    Start();
    Tick(1000);
    Access.CutCount() = 4;
    EXPECT_TRUE(Game.Dragging()) << "a start keeps the stroke under way";
    EXPECT_EQ(Game.PressPos(), (TPoint{250, 100}));
    Tick(14001);
    ASSERT_TRUE(Game.TimeUp());
    ASSERT_TRUE(Game.EndGame());
    EXPECT_FALSE(Game.Dragging()) << "the end clears the stroke";
    EXPECT_EQ(Game.Elapsed(), 15000u);
    EXPECT_EQ(Game.StartTime(), StartClock);
    EXPECT_EQ(Game.PressPos(), (TPoint{250, 100}));
    EXPECT_EQ(Game.CursorPos(), (TPoint{251, 120}));
    Game.ResetAfterResult();
    EXPECT_EQ(Game.StartTime(), StartClock) << "the reset leaves the start time";
    EXPECT_EQ(Game.PressPos(), (TPoint{250, 100}));
}

// The final frame shows no knife line although a button was held when the time was up.
TEST_F(CoreFlow, TheFinalFrameHasNoKnifeLine)
{
    Start();
    Game.MouseDown(250, 100);
    Game.MouseMove(250, 300);
    Tick();
    EXPECT_EQ(Display.Last.Pixel(250, 150), 0xFFFFFFFFu) << "the knife line while the game runs";
    TickUntilTimeUp();
    ASSERT_TRUE(Game.EndGame());
    EXPECT_EQ(Display.Last.Pixel(250, 150), 0xFFC8FFFFu);
    // A release after the reset is not judged: no game runs.
    Game.ResetAfterResult();
    Game.MouseUp(250, 300);
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_EQ(Game.CursorPos(), (TPoint{250, 300})) << "the move before the end is the last one recorded";
}

// Between the tick that finds the time up and the end, a release is judged and cuts, and its
// frame shows the last tick's time, above 15.00.
TEST_F(CoreFlow, AReleaseBetweenTheTimeUpTickAndTheEnd)
{
    Start();
    Tick(15049);
    ASSERT_EQ(Game.State(), TGameState::TimeUp);
    const int FramesBefore = FramesShown();
    Access.Stroke({250, 100}, {250, 250});
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(FramesShown(), FramesBefore + 1);
    EXPECT_EQ(LastTime().Utf8, "Time :15.05");
    ASSERT_TRUE(Game.EndGame());
    EXPECT_EQ(Game.ResultText(), "1切れでした！");
}

// Ctrl+R in that gap: the flag is cleared and the game goes on for 15 s from the new
// reading, with its count; the tick is not armed again.
TEST_F(CoreFlow, AStartBetweenTheTimeUpTickAndTheEnd)
{
    Start();
    Access.Stroke({250, 100}, {250, 250});
    Tick(15001);
    ASSERT_TRUE(Game.TimeUp());
    Now += 100;
    ASSERT_TRUE(Game.Start(Now));
    EXPECT_EQ(Game.State(), TGameState::Running);
    EXPECT_FALSE(Game.EndGame()) << "nothing to end: the game goes on";
    EXPECT_EQ(Game.State(), TGameState::Running);
    EXPECT_EQ(Ticker.StartCalls, 1);
    EXPECT_EQ(Ticker.StopCalls, 0);
    EXPECT_EQ(Game.CutCount(), 1);
    Tick(15000);
    EXPECT_FALSE(Game.TimeUp());
    Tick(1);
    EXPECT_TRUE(Game.TimeUp());
}

// A start whose arming fails changes nothing: the game stays idle and the next start arms
// the tick again.
TEST_F(CoreFlow, AStartAfterAFailedArming)
{
    Ticker.FailNext = true;
    Access.BarLeft() = 120; // as if left over; a start that ran would reset it
    EXPECT_THROW(Game.Start(Now), TArmingFailed);
    EXPECT_EQ(Game.State(), TGameState::Idle);
    EXPECT_EQ(Game.StartTime(), 0u);
    EXPECT_EQ(Game.BarLeft(), 120);
    Game.Tick(Now + 33);
    EXPECT_EQ(Game.Elapsed(), 0u) << "no game, no tick";

    Now += 500;
    ASSERT_TRUE(Game.Start(Now));
    EXPECT_EQ(Ticker.StartCalls, 2);
    EXPECT_TRUE(Ticker.Armed);
    EXPECT_EQ(Game.State(), TGameState::Running);
    EXPECT_EQ(Game.StartTime(), StartClock + 500);
    EXPECT_EQ(Game.BarLeft(), 96);
}

// While the result is shown nothing starts and nothing ticks; before the time is up there is
// nothing to end, and outside the end there is nothing to reset.
TEST_F(CoreFlow, StepsOutOfTurnDoNothing)
{
    EXPECT_FALSE(Game.EndGame()) << "idle";
    Start();
    Tick();
    EXPECT_FALSE(Game.EndGame()) << "running";
    const std::uint32_t Elapsed = Game.Elapsed();
    Game.ResetAfterResult();
    EXPECT_EQ(Game.State(), TGameState::Running);
    EXPECT_EQ(Game.Elapsed(), Elapsed);

    TickUntilTimeUp();
    ASSERT_TRUE(Game.EndGame());
    const int FramesBefore = FramesShown();
    EXPECT_FALSE(Game.Start(Now + 10));
    EXPECT_EQ(Game.State(), TGameState::Ending);
    EXPECT_EQ(Ticker.StartCalls, 1);
    Tick();
    EXPECT_EQ(Game.Elapsed(), 15000u) << "no tick while the result is shown";
    EXPECT_EQ(FramesShown(), FramesBefore);
    EXPECT_FALSE(Game.EndGame());
}

// Every tick after the limit measures again and raises the flag again; none draws.
TEST_F(CoreFlow, TicksAfterTheLimitOnlyMeasure)
{
    Start();
    Tick(15001);
    const int FramesBefore = FramesShown();
    for (int Count = 0; Count < 3; ++Count)
        Tick();
    EXPECT_EQ(Game.Elapsed(), 15001u + 3 * 33);
    EXPECT_TRUE(Game.TimeUp());
    EXPECT_EQ(FramesShown(), FramesBefore);
}

// Quitting a game where the program cannot close: the tick stops, and everything is as at
// the start, with no result; the next start arms the tick again. In the idle state it only
// redraws, and while a result is shown it does nothing.
TEST_F(CoreFlow, AbandoningAGameReturnsToTheStartingValues)
{
    Start();
    Access.Stroke({250, 100}, {250, 250});
    Tick();
    Game.MouseDown(150, 100); // a stroke under way
    Game.MouseMove(150, 180);
    ASSERT_EQ(Game.Chips().size(), 1u);

    Game.AbandonGame();
    EXPECT_EQ(Game.State(), TGameState::Idle);
    EXPECT_EQ(Ticker.StopCalls, 1);
    EXPECT_FALSE(Ticker.Armed);
    EXPECT_EQ(Game.CutCount(), 0);
    EXPECT_EQ(Game.Elapsed(), 0u);
    EXPECT_TRUE(Game.Chips().empty());
    EXPECT_EQ(Game.BarLeft(), 96);
    EXPECT_EQ(Game.BarLength(), 300);
    EXPECT_FALSE(Game.Dragging());
    EXPECT_EQ(LastCount().Utf8, "Count:0");
    EXPECT_EQ(LastTime().Utf8, "Time :0.00");
    EXPECT_EQ(Display.Last.Pixel(150, 130), BackgroundColor) << "no knife line";

    Game.AbandonGame();
    EXPECT_EQ(Ticker.StopCalls, 1) << "no tick to stop when idle";

    ASSERT_TRUE(Game.Start(Now));
    EXPECT_EQ(Ticker.StartCalls, 2);
    Access.Stroke({250, 100}, {250, 250});
    TickUntilTimeUp();
    ASSERT_TRUE(Game.EndGame());
    const int FramesAtTheEnd = FramesShown();
    Game.AbandonGame();
    EXPECT_EQ(Game.State(), TGameState::Ending) << "the result stays until it is closed";
    EXPECT_EQ(Ticker.StopCalls, 2);
    // The final frame stays under the result, and the result keeps its count.
    EXPECT_EQ(FramesShown(), FramesAtTheEnd);
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(Game.ResultText(), "1切れでした！");
}

// Quitting in the gap between the time-up tick and the end leaves no game to end: no result
// comes for the quitted game, and the next start runs a whole game of its own.
TEST_F(CoreFlow, AbandoningAfterTheTimeIsUpLeavesNothingToEnd)
{
    Start();
    Access.Stroke({250, 100}, {250, 250});
    Tick(15001);
    ASSERT_EQ(Game.State(), TGameState::TimeUp);

    Game.AbandonGame();
    EXPECT_EQ(Game.State(), TGameState::Idle);
    EXPECT_FALSE(Game.TimeUp());
    const int FramesBefore = FramesShown();
    EXPECT_FALSE(Game.EndGame()) << "no result for a game that was quitted";
    EXPECT_EQ(Game.State(), TGameState::Idle);
    EXPECT_EQ(Ticker.StopCalls, 1);
    EXPECT_EQ(FramesShown(), FramesBefore);

    Now += 100;
    ASSERT_TRUE(Game.Start(Now));
    Tick(15000);
    EXPECT_EQ(Game.State(), TGameState::Running) << "a whole 15 s from the new start";
    Tick(1);
    EXPECT_EQ(Game.State(), TGameState::TimeUp);
}
