#include "web/src/PageClock.h"

#include "core/GameConstants.h"
#include "core/TickSchedule.h"

#include <chrono>
#include <cmath>

namespace ZorbelPage {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr TickTime Interval = std::chrono::milliseconds(ZorbelCore::TickIntervalMs);

// A duration between two readings of the clock: far inside what nanoseconds can hold.
TickTime AsTickTime(double Ms)
{
    if (!std::isfinite(Ms))
        return TickTime::zero();
    return std::chrono::duration_cast<TickTime>(Milliseconds(Ms));
}

double AsMs(TickTime Time)
{
    return Milliseconds(Time).count();
}

} // namespace

std::uint32_t ClockMs(double NowMs)
{
    if (!std::isfinite(NowMs) || NowMs < 0)
        return 0;
    constexpr double Wrap = 4294967296.0;
    return std::uint32_t(std::fmod(std::floor(NowMs), Wrap));
}

double FirstTickDeadlineMs(double ArmedMs)
{
    return ArmedMs + AsMs(FirstTickDeadline(Interval));
}

double NextTickDeadlineMs(double DueMs, double NowMs)
{
    // The schedule counts from the tick that was due; only the difference matters.
    return DueMs + AsMs(NextTickDeadline(TickTime::zero(), AsTickTime(NowMs - DueMs), Interval));
}

} // namespace ZorbelPage
