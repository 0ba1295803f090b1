/*
 * Forwards each call to the real time services, changing two things on the way: the clock reading
 * is multiplied, and event callbacks take a detour. SetEvent stores the caller's routine in a
 * route and arms the real event with Deliver, which counts the tick and then calls that routine.
 * The guard at the end swaps the current services for a scope.
 */
#include "support/CompressedTimeServices.h"

CompressedTimeServices::CompressedTimeServices(std::uint32_t Factor) : FFactor(Factor) {}

std::uint32_t CompressedTimeServices::GetTime()
{
    return RealTimeServices().GetTime() * FFactor; // unsigned: wraps like the real clock
}

std::uint32_t CompressedTimeServices::GetDevCaps(TIMECAPS* Caps, std::uint32_t Size)
{
    return RealTimeServices().GetDevCaps(Caps, Size);
}

std::uint32_t CompressedTimeServices::BeginPeriod(std::uint32_t Period)
{
    return RealTimeServices().BeginPeriod(Period);
}

std::uint32_t CompressedTimeServices::EndPeriod(std::uint32_t Period)
{
    return RealTimeServices().EndPeriod(Period);
}

std::uint32_t CompressedTimeServices::SetEvent(std::uint32_t Delay, std::uint32_t Resolution,
                                               LPTIMECALLBACK Callback, std::uintptr_t User,
                                               std::uint32_t EventType)
{
    Route* Through = nullptr;
    {
        const std::lock_guard Lock(FMutex);
        // A list never moves its elements, so this address stays valid while later calls add
        // routes.
        Through = &FRoutes.emplace_back(Route{this, Callback, User});
    }
    // The route is filled in first because a tick may reach Deliver on another thread before this
    // call returns.
    const std::uint32_t Id = RealTimeServices().SetEvent(Delay, Resolution, &CompressedTimeServices::Deliver,
                                                         reinterpret_cast<std::uintptr_t>(Through), EventType);
    if (Id != 0)
        ++FArmed;
    return Id;
}

std::uint32_t CompressedTimeServices::KillEvent(std::uint32_t TimerID)
{
    const std::uint32_t Result = RealTimeServices().KillEvent(TimerID);
    // A refused kill leaves the count unchanged.
    if (Result == TIMERR_NOERROR)
        --FArmed;
    return Result;
}

void CompressedTimeServices::Deliver(std::uint32_t TimerID, std::uint32_t Msg, std::uintptr_t User,
                                     std::uintptr_t Dw1, std::uintptr_t Dw2)
{
    const Route& Through = *reinterpret_cast<const Route*>(User);
    // Counted before the callback runs, so the callback already sees its own tick in Ticks().
    ++Through.Owner->FTicks;
    Through.Callback(TimerID, Msg, Through.User, Dw1, Dw2);
}

ScopedTimeServices::ScopedTimeServices(TimeServices& Services) : FPrevious(CurrentTimeServices())
{
    SetTimeServices(&Services);
}

ScopedTimeServices::~ScopedTimeServices()
{
    SetTimeServices(&FPrevious);
}
