// The page's time: its monotonic clock (performance.now(), milliseconds with a fraction) as
// the game's wrapping millisecond count, and the deadlines of the game's tick on that clock,
// on the same schedule as the desktop's timer.
#pragma once

#include <cstdint>

namespace ZorbelPage {

// A reading that is no finite number, or below zero, counts as 0.
std::uint32_t ClockMs(double NowMs);

// The first tick is due one period after the arming at ArmedMs.
double FirstTickDeadlineMs(double ArmedMs);
// The tick after the one due at DueMs, seen at NowMs: on the grid of periods from the
// arming, at once when less than a period late, and skipping whole missed periods instead of
// catching up in a burst (a tab in the background, a stalled machine).
double NextTickDeadlineMs(double DueMs, double NowMs);

} // namespace ZorbelPage
