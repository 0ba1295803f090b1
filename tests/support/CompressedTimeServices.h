// CompressedTimeServices: the real timer events on real timer threads, with a clock that
// runs Factor times faster than the real one. With the game's tick set to 1 ms, a factor of
// 33 makes every tick 33 ms of game time, so a whole 15-second game takes about half a second.
//
// It also watches the events it arms: how many are armed now and how many ticks have been
// delivered in all, so that a test can tell that no tick comes after a window is destroyed.
#pragma once

#include "platform/TimeServices.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

class CompressedTimeServices : public TimeServices {
public:
    explicit CompressedTimeServices(std::uint32_t Factor);
    CompressedTimeServices(const CompressedTimeServices&) = delete;
    CompressedTimeServices& operator=(const CompressedTimeServices&) = delete;

    // The real clock times Factor, modulo 2^32: differences stay exact multiples of the real ones.
    std::uint32_t GetTime() override;
    std::uint32_t GetDevCaps(TIMECAPS* Caps, std::uint32_t Size) override;
    std::uint32_t BeginPeriod(std::uint32_t Period) override;
    std::uint32_t EndPeriod(std::uint32_t Period) override;
    std::uint32_t SetEvent(std::uint32_t Delay, std::uint32_t Resolution, LPTIMECALLBACK Callback,
                           std::uintptr_t User, std::uint32_t EventType) override;
    std::uint32_t KillEvent(std::uint32_t TimerID) override;

    // Events armed and not yet killed.
    int ArmedEvents() const { return FArmed.load(); }
    // Ticks delivered so far, by every event.
    std::uint64_t Ticks() const { return FTicks.load(); }

private:
    // What the real event calls back with: the caller's routine and value, and the counters.
    struct Route {
        CompressedTimeServices* Owner;
        LPTIMECALLBACK Callback;
        std::uintptr_t User;
    };
    static void Deliver(std::uint32_t TimerID, std::uint32_t Msg, std::uintptr_t User, std::uintptr_t Dw1,
                        std::uintptr_t Dw2);

    const std::uint32_t FFactor;
    std::atomic<int> FArmed{0};
    std::atomic<std::uint64_t> FTicks{0};
    // Routes stay until the services go, so that an event's thread never outlives its route.
    std::mutex FMutex;
    std::list<Route> FRoutes;
};

// Installs time services for a scope and puts back the ones in force before. Declare the
// services before the guard and the code under test after it.
class ScopedTimeServices {
public:
    explicit ScopedTimeServices(TimeServices& Services);
    ~ScopedTimeServices();
    ScopedTimeServices(const ScopedTimeServices&) = delete;
    ScopedTimeServices& operator=(const ScopedTimeServices&) = delete;

private:
    TimeServices& FPrevious;
};
