// Which grid deadline each tick of a periodic timer was due for, from the ticks' arrivals
// alone, so that a tick's lateness is measured against its own deadline.
//
// The timer follows the game's schedule (core/TickSchedule.h): the first tick is due one
// interval after the arming, each next one on the grid, at once when late by less than an
// interval, and after a longer stall on the first grid deadline not yet passed. So each
// tick's deadline follows from the one before and that tick's arrival, and a tick late by
// more than a period is counted as late as it is. Two bounds keep the sequence honest
// against a timer that keeps another schedule, or a tick that comes at a boundary:
// - it never runs ahead of the arrivals: no tick comes more than EarlyBound before its
//   deadline, so a tick that would have to (a second tick in one period) shares the deadline
//   of the tick before;
// - two ticks in a row each late by a whole interval or more cannot both be on the schedule
//   (the first would have been followed by an immediate catch-up tick): the second one is
//   counted against the latest grid deadline it came at or after.
#pragma once

#include "core/TickSchedule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TickAttribution {
    std::vector<std::int64_t> Deadlines; // each tick's deadline, as a count of intervals from the arming
    std::vector<TickTime> Lateness;      // each tick's arrival minus its deadline
    std::size_t Skipped = 0;             // grid deadlines up to the last tick's that no tick was due for
    std::size_t Shared = 0;              // ticks that came for a deadline another tick had already taken
};

// Arrivals: each tick's arrival since the arming, in order.
inline TickAttribution AttributeTicks(const std::vector<TickTime>& Arrivals, TickTime Interval, TickTime EarlyBound)
{
    TickAttribution result;
    result.Deadlines.reserve(Arrivals.size());
    result.Lateness.reserve(Arrivals.size());
    TickTime due = FirstTickDeadline(Interval);
    bool previousLateByAnInterval = false;
    std::size_t distinct = 0;
    for (std::size_t n = 0; n < Arrivals.size(); ++n) {
        const TickTime arrival = Arrivals[n];
        if (n > 0)
            due = NextTickDeadline(due, Arrivals[n - 1], Interval);
        const TickTime latestPassed = ((arrival + EarlyBound) / Interval) * Interval;
        due = std::min(due, latestPassed);
        const bool lateByAnInterval = arrival - due >= Interval;
        if (lateByAnInterval && previousLateByAnInterval)
            due = (arrival / Interval) * Interval;
        previousLateByAnInterval = arrival - due >= Interval;
        const std::int64_t deadline = due / Interval;
        if (!result.Deadlines.empty() && result.Deadlines.back() == deadline)
            ++result.Shared;
        else
            ++distinct;
        result.Deadlines.push_back(deadline);
        result.Lateness.push_back(arrival - due);
    }
    if (!result.Deadlines.empty() && result.Deadlines.back() > 0)
        result.Skipped = static_cast<std::size_t>(result.Deadlines.back()) - std::min<std::size_t>(
            distinct, static_cast<std::size_t>(result.Deadlines.back()));
    return result;
}
