// The bound on the program's end: a teardown that hangs is cut short with the exit status the
// program was to return; one that ends in time is left alone.
#include "desktops/TeardownGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

using namespace std::chrono_literals;

namespace {

// A teardown that never ends, as Qt's Wayland client's can.
[[noreturn]] void HangForGood()
{
    std::promise<void> Never;
    Never.get_future().wait();
    std::abort();
}

class TeardownGuardDeathTest : public ::testing::TestWithParam<int> {
protected:
    TeardownGuardDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_P(TeardownGuardDeathTest, AHangingTeardownEndsWithTheProgramsStatus)
{
    const int Status = GetParam();
    EXPECT_EXIT(
        {
            TTeardownGuard Guard(50ms, Status);
            HangForGood();
        },
        ::testing::ExitedWithCode(Status), "held the program 50 ms after it was closed; ending it");
}

INSTANTIATE_TEST_SUITE_P(Statuses, TeardownGuardDeathTest, ::testing::Values(0, 3));

TEST(TeardownGuardEndDeathTest, ATeardownInTimeIsLeftAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The guard would end the process with 3; the teardown gets past it and ends with 0.
    EXPECT_EXIT(
        {
            {
                TTeardownGuard Guard(10s, 3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
