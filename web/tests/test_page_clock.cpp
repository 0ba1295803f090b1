// The page's clock and the deadlines of its tick, every expectation worked out by hand: the
// clock in whole milliseconds modulo 2^32; the first tick one period (33 ms) after arming;
// the next one on the grid of periods, at once when less than a period late, skipping whole
// missed periods otherwise.
#include "web/src/PageClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using ZorbelPage::ClockMs;
using ZorbelPage::FirstTickDeadlineMs;
using ZorbelPage::NextTickDeadlineMs;

TEST(PageClock, ReadingsBecomeWrappingWholeMilliseconds)
{
    struct Case {
        double Reading;
        std::uint32_t Expected;
    };
    const Case Cases[] = {
        {0.0, 0u},
        {12.7, 12u},
        {15000.999, 15000u},
        {4294967295.5, 4294967295u},
        {4294967296.0, 0u},
        {4294967297.25, 1u},
        {-1.0, 0u},
        {std::nan(""), 0u},
        {std::numeric_limits<double>::infinity(), 0u},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ClockMs(C.Reading), C.Expected) << "reading " << C.Reading;
}

TEST(PageClock, TheFirstTickIsDueOnePeriodAfterArming)
{
    EXPECT_DOUBLE_EQ(FirstTickDeadlineMs(500.25), 533.25);
}

TEST(PageClock, NextTicksStayOnTheGridAndSkipWholeMissedPeriods)
{
    struct Case {
        double Due;
        double Now;
        double Expected;
    };
    const Case Cases[] = {
        {1000, 1000.5, 1033},  // on time
        {1000, 999.5, 1033},   // a timeout that came a little early
        {1000, 1040, 1033},    // the next one is 7 ms late: at once
        {1000, 1065.9, 1033},  // 32.9 ms late: still at once
        {1000, 1066, 1066},    // a whole period late: the grid point now
        {1000, 1070, 1099},    // 37 ms late: the first grid point not yet passed
        {1000, 2000, 2023},    // a background tab, a second late
        {1000, 16000, 16015},
    };
    for (const Case& C : Cases)
        EXPECT_DOUBLE_EQ(NextTickDeadlineMs(C.Due, C.Now), C.Expected) << "due " << C.Due << ", now " << C.Now;
}
