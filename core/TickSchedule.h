// When a timer event's ticks are due, in durations since the event was armed, so that the
// schedule can be checked without a clock.
#pragma once

#include <chrono>

using TickTime = std::chrono::nanoseconds;

// The first tick is due one interval after the arming, never sooner.
constexpr TickTime FirstTickDeadline(TickTime Interval)
{
    return Interval;
}

// The deadline of the tick after the one due at Due, seen at Now. Ticks stay on the grid
// n * Interval, so a periodic event does not drift. A tick late by less than one interval is
// delivered at once. Once the next tick is late by a whole interval or more (a long
// callback, a stalled machine), its missed deadlines are skipped instead of being delivered
// in a burst, and the next tick waits for the first grid deadline not yet passed.
constexpr TickTime NextTickDeadline(TickTime Due, TickTime Now, TickTime Interval)
{
    const TickTime next = Due + Interval;
    if (Now - next < Interval)
        return next;
    TickTime onGrid = Due + ((Now - Due) / Interval) * Interval;
    if (onGrid < Now)
        onGrid += Interval;
    return onGrid;
}
