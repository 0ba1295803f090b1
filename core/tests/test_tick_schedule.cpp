// The tick schedule as a pure function: every expectation below is written out by hand from
// the rules (first tick one interval after arming; ticks on the grid n * interval; a tick late
// by less than one interval comes at once; after a stall of a whole interval or more the
// missed deadlines are skipped and the next tick waits for the first grid deadline not passed).
#include "core/TickSchedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(TickSchedule, TheFirstTickIsDueOneIntervalAfterTheArming)
{
    EXPECT_EQ(FirstTickDeadline(33ms), 33ms);
    EXPECT_EQ(FirstTickDeadline(1ms), 1ms);
    EXPECT_EQ(FirstTickDeadline(1000s), 1000s);
}

struct NextCase {
    const char* What;
    TickTime Due;
    TickTime Now;
    TickTime Interval;
    TickTime Expected;
};

// Interval 10 ms unless a case says otherwise; the tick due at Due was delivered, seen at Now.
const NextCase NextCases[] = {
    {"delivered on time: the next grid point", 10ms, 10ms, 10ms, 20ms},
    {"delivered a little late: still on the grid, not Now + interval", 10ms, 12ms, 10ms, 20ms},
    {"delivered just before the next deadline", 10ms, 19ms, 10ms, 20ms},
    {"delivered at the next deadline", 10ms, 20ms, 10ms, 20ms},
    {"next tick late by half an interval: at once", 10ms, 25ms, 10ms, 20ms},
    {"next tick late by a hair under an interval: at once", 10ms, 30ms - 1ns, 10ms, 20ms},
    {"late by exactly an interval: 20 skipped, 30 is due now", 10ms, 30ms, 10ms, 30ms},
    {"late by just over an interval: 20 and 30 skipped", 10ms, 31ms, 10ms, 40ms},
    {"a long stall: 20 to 50 skipped", 10ms, 55ms, 10ms, 60ms},
    {"a stall ending on a grid point: that one is due now", 10ms, 70ms, 10ms, 70ms},
    {"far along the grid, a little late", 400ms, 401ms, 10ms, 410ms},
    {"far along the grid, late by half an interval", 400ms, 415ms, 10ms, 410ms},
    {"far along the grid, a stall", 400ms, 437ms, 10ms, 440ms},
    {"the game's 33 ms, on time", 33ms, 33ms + 200us, 33ms, 66ms},
    {"the game's 33 ms, next late by 20 ms: at once", 33ms, 86ms, 33ms, 66ms},
    {"the game's 33 ms, after a 100 ms stall", 33ms, 140ms, 33ms, 165ms},
    {"1 ms ticks, late by 1.5 ms", 5ms, 7500us, 1ms, 8ms},
};

// Names the case in the test's listing, instead of its bytes.
void PrintTo(const NextCase& Case, std::ostream* Out)
{
    *Out << Case.What;
}

class TickScheduleNext : public ::testing::TestWithParam<NextCase> {};

TEST_P(TickScheduleNext, FollowsTheGridAndSkipsOnlyWholeMissedIntervals)
{
    const NextCase& c = GetParam();
    EXPECT_EQ(NextTickDeadline(c.Due, c.Now, c.Interval), c.Expected) << c.What;
}

INSTANTIATE_TEST_SUITE_P(Cases, TickScheduleNext, ::testing::ValuesIn(NextCases),
                         [](const ::testing::TestParamInfo<NextCase>& Info) { return std::to_string(Info.index); });

} // namespace
