// Millisecond clock and timer events, shaped after the calls the timer component makes.
//
// The free functions forward to the services in force: the real ones (POSIX monotonic
// clock and one thread per timer event) unless a test has swapped in its own with
// SetTimeServices().
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

struct TIMECAPS {
    std::uint32_t wPeriodMin;
    std::uint32_t wPeriodMax;
};

// The routine called at every expiry of an event, with the event's id, a message value
// (always 0), the user value given to timeSetEvent and two reserved words.
using LPTIMECALLBACK = void (*)(std::uint32_t uTimerID, std::uint32_t uMsg, std::uintptr_t dwUser,
                                std::uintptr_t dw1, std::uintptr_t dw2);

constexpr std::uint32_t TIME_ONESHOT = 0;
constexpr std::uint32_t TIME_PERIODIC = 1;
constexpr std::uint32_t TIME_CALLBACK_FUNCTION = 0;
constexpr std::uint32_t TIMERR_NOERROR = 0;
constexpr std::uint32_t TIMERR_NOCANDO = 97;

class TimeServices {
public:
    virtual ~TimeServices() = default;
    virtual std::uint32_t GetTime() = 0;
    virtual std::uint32_t GetDevCaps(TIMECAPS* Caps, std::uint32_t Size) = 0;
    virtual std::uint32_t BeginPeriod(std::uint32_t Period) = 0;
    virtual std::uint32_t EndPeriod(std::uint32_t Period) = 0;
    virtual std::uint32_t SetEvent(std::uint32_t Delay, std::uint32_t Resolution, LPTIMECALLBACK Callback,
                                   std::uintptr_t User, std::uint32_t EventType) = 0;
    virtual std::uint32_t KillEvent(std::uint32_t TimerID) = 0;
};

// The real services. They live for the whole program.
TimeServices& RealTimeServices();
// Swaps in other services; nullptr restores the real ones. Not for use while events run.
void SetTimeServices(TimeServices* Services);
TimeServices& CurrentTimeServices();

// An exception that escapes a timer callback is handed here, on the timer's thread.
// The application sets a handler that reports it on the user-interface thread; without
// one, the message goes to standard error. The timer goes on either way.
void SetTimerExceptionHandler(std::function<void(std::exception_ptr)> Handler);
void HandleTimerException(std::exception_ptr Error);

// A 32-bit count of milliseconds of the monotonic clock; it wraps after about 49.7 days.
std::uint32_t timeGetTime();
std::uint32_t timeGetDevCaps(TIMECAPS* Caps, std::uint32_t Size);
std::uint32_t timeBeginPeriod(std::uint32_t Period);
std::uint32_t timeEndPeriod(std::uint32_t Period);
// Arms an event: one tick after Delay ms (TIME_ONESHOT) or a tick every Delay ms
// (TIME_PERIODIC). Answers the event's id, or 0 when no event can be had.
std::uint32_t timeSetEvent(std::uint32_t Delay, std::uint32_t Resolution, LPTIMECALLBACK Callback,
                           std::uintptr_t User, std::uint32_t EventType);
// Kills an event. Callable from any thread; once it returns, no callback of that event
// runs or is still running, unless it was called from that event's own callback.
std::uint32_t timeKillEvent(std::uint32_t TimerID);
