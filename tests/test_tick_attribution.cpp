// The timer benchmark's attribution of ticks to their deadlines, on made-up arrivals: every
// expected deadline below is worked out by hand from the 33 ms grid and the schedule's rules.
#include "bench/TickAttribution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr TickTime kInterval = 33ms;
constexpr TickTime kEarlyBound = 1ms;

struct AttributionCase {
    const char* What;
    std::vector<TickTime> Arrivals;
    std::vector<std::int64_t> Deadlines;
    std::vector<TickTime> Lateness;
    std::size_t Skipped;
    std::size_t Shared;
};

const AttributionCase AttributionCases[] = {
    {"on time", {33ms + 100us, 66ms + 200us, 99ms + 50us}, {1, 2, 3}, {100us, 200us, 50us}, 0, 0},
    {"late by less than a period", {33ms + 100us, 86ms, 99ms + 200us}, {1, 2, 3}, {100us, 20ms, 200us}, 0, 0},
    // The tick due at 66 comes at 106, 40 ms late; the one due at 99 follows at once; 132 on time.
    {"late by more than a period, then the catch-up at once",
     {33ms + 100us, 106ms, 106ms + 10us, 132ms + 100us}, {1, 2, 3, 4}, {100us, 40ms, 7ms + 10us, 100us}, 0, 0},
    // The tick due at 66 comes at 136, 70 ms late: 99 and 132 are skipped, 165 is the next.
    {"a stall that skips two deadlines", {33ms + 100us, 136ms, 165ms + 100us, 198ms}, {1, 2, 5, 6},
     {100us, 70ms, 100us, 0us}, 2, 0},
    {"two ticks in one period", {33ms + 100us, 40ms, 66ms + 100us}, {1, 1, 2}, {100us, 7ms, 100us}, 0, 1},
    {"a little early, within the bound", {33ms - 500us, 66ms - 999us, 99ms}, {1, 2, 3}, {-500us, -999us, 0us}, 0, 0},
    // A timer one whole period behind the grid from its first tick (its own phase): after the
    // first tick, counted late, the sequence takes the grid deadlines the ticks come at.
    {"a timer a period behind", {66ms + 100us, 99ms + 100us, 132ms + 100us}, {1, 3, 4},
     {33ms + 100us, 100us, 100us}, 1, 0},
    {"no ticks", {}, {}, {}, 0, 0},
};

void PrintTo(const AttributionCase& Case, std::ostream* Out)
{
    *Out << Case.What;
}

class TickAttributionCases : public ::testing::TestWithParam<AttributionCase> {};

TEST_P(TickAttributionCases, CountsEachTickAgainstTheDeadlineItWasDueFor)
{
    const AttributionCase& c = GetParam();
    const TickAttribution result = AttributeTicks(c.Arrivals, kInterval, kEarlyBound);
    EXPECT_EQ(result.Deadlines, c.Deadlines) << c.What;
    EXPECT_EQ(result.Lateness, c.Lateness) << c.What;
    EXPECT_EQ(result.Skipped, c.Skipped) << c.What;
    EXPECT_EQ(result.Shared, c.Shared) << c.What;
}

INSTANTIATE_TEST_SUITE_P(Cases, TickAttributionCases, ::testing::ValuesIn(AttributionCases),
                         [](const ::testing::TestParamInfo<AttributionCase>& Info) {
                             return "Case" + std::to_string(Info.index);
                         });

// Whatever the arrivals, no tick is counted as earlier than the bound, and the deadlines never
// go back: no median, percentile or maximum built on them can fall below the bound.
TEST(TickAttribution, NoTickIsEverCountedEarlierThanTheBound)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::int64_t> gapUs(0, 120'000);
    for (int run = 0; run < 200; ++run) {
        std::vector<TickTime> arrivals;
        TickTime at{0};
        for (int tick = 0; tick < 100; ++tick) {
            at += std::chrono::microseconds(gapUs(random));
            arrivals.push_back(at);
        }
        const TickAttribution result = AttributeTicks(arrivals, kInterval, kEarlyBound);
        for (std::size_t n = 0; n < arrivals.size(); ++n) {
            ASSERT_GE(result.Lateness[n], -kEarlyBound) << "run " << run << ", tick " << n;
            if (n > 0) {
                ASSERT_GE(result.Deadlines[n], result.Deadlines[n - 1]) << "run " << run << ", tick " << n;
            }
        }
    }
}

} // namespace
