// The game lock's first corollary, checked where the timer is disabled: doing it under the
// lock would deadlock against a tick that waits for the lock, so the program stops at once
// with a message instead of hanging now and then.
#include "support/GameFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* Breach = "disabling the timer while holding the game lock";

class GameLockDeathTest : public GameFixture {
protected:
    // Death tests run in a fresh copy of the program: this one has threads (Qt's, the timer's).
    GameLockDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(GameLock, KnowsWhichThreadHoldsIt)
{
    TGameLock Lock;
    EXPECT_FALSE(Lock.HeldByThisThread());
    {
        const auto Hold = Lock.Hold();
        EXPECT_TRUE(Lock.HeldByThisThread());
        bool HeldElsewhere = true;
        std::thread([&] { HeldElsewhere = Lock.HeldByThisThread(); }).join();
        EXPECT_FALSE(HeldElsewhere);
    }
    EXPECT_FALSE(Lock.HeldByThisThread());
}

TEST_F(GameLockDeathTest, EndingAGameUnderTheLockStopsTheProgram)
{
    Start();
    Game.SetTimeUp(true);
    EXPECT_DEATH(
        {
            const auto Hold = Game.Hold();
            bool Done = false;
            Form.ApplicationEvents1Idle(nullptr, Done);
        },
        Breach);
}

TEST_F(GameLockDeathTest, DestroyingTheWindowUnderTheLockStopsTheProgram)
{
    Start();
    EXPECT_DEATH(
        {
            const auto Hold = Game.Hold();
            Form.FormDestroy(nullptr);
        },
        Breach);
}

TEST_F(GameLockDeathTest, WithoutTheLockTheGameEndsAsUsual)
{
    Start();
    Form.FormDestroy(nullptr);
    EXPECT_FALSE(Form.MMTimer1->Enabled());
}

} // namespace
