// FakeTimeServices: time services for tests. Its clock moves only when the test moves it,
// its timer events tick only when the test fires them (on the test's own thread), and it
// records every call so that a test can check what the code under test asked for.
//
// Every member may be called from any thread (one mutex guards the state), so a test
// thread can drive it while another thread reads the clock. Callbacks are called with
// the mutex released, so a callback may call back into the fake.
#pragma once

#include "platform/TimeServices.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

enum class TimeCallKind { BeginPeriod, EndPeriod, SetEvent, KillEvent };

// One period or event call, in the order the fake received it. Value is the period
// (BeginPeriod, EndPeriod), the id answered (SetEvent; 0 when it failed) or the id asked
// to kill (KillEvent).
struct TimeCall {
    TimeCallKind Kind;
    std::uint32_t Value;
    friend bool operator==(const TimeCall&, const TimeCall&) = default;
};

// What one SetEvent call asked for, and the id it was answered with (0 when it failed).
struct SetEventCall {
    std::uint32_t Delay = 0;
    std::uint32_t Resolution = 0;
    LPTIMECALLBACK Callback = nullptr;
    std::uintptr_t User = 0;
    std::uint32_t EventType = 0;
    std::uint32_t Id = 0;
};

class FakeTimeServices : public TimeServices {
public:
    static constexpr TIMECAPS kDefaultCaps{1, 1'000'000};

    // Starts with the clock at 0 and the given device periods.
    explicit FakeTimeServices(TIMECAPS Caps = kDefaultCaps);

    // Answers the clock set by SetTime and Advance.
    std::uint32_t GetTime() override;
    // Fills Caps with the chosen periods; TIMERR_NOCANDO for a null record, Size < 8 or FailDevCaps.
    std::uint32_t GetDevCaps(TIMECAPS* Caps, std::uint32_t Size) override;
    // Records the raise; always TIMERR_NOERROR.
    std::uint32_t BeginPeriod(std::uint32_t Period) override;
    // Records the withdrawal; TIMERR_NOCANDO when no raise of that value is outstanding.
    std::uint32_t EndPeriod(std::uint32_t Period) override;
    // Records the call and answers ids 1, 2, 3... (never 0); 0 for a null callback, a delay
    // of 0, or while made to fail. The event is armed until killed, one-shot events too.
    std::uint32_t SetEvent(std::uint32_t Delay, std::uint32_t Resolution, LPTIMECALLBACK Callback,
                           std::uintptr_t User, std::uint32_t EventType) override;
    // Records the call and disarms the event; TIMERR_NOCANDO when it is not armed.
    std::uint32_t KillEvent(std::uint32_t TimerID) override;

    // Sets the clock that GetTime answers.
    void SetTime(std::uint32_t Ms);
    // Moves the clock on by Ms, wrapping modulo 2^32 like the real one.
    void Advance(std::uint32_t Ms);
    // Sets the periods that GetDevCaps answers from now on.
    void SetDevCaps(TIMECAPS Caps);
    // While on, GetDevCaps answers TIMERR_NOCANDO and leaves the record alone.
    void FailDevCaps(bool Fail);
    // The Size passed to each GetDevCaps call, in order.
    std::vector<std::uint32_t> DevCapsSizes() const;

    // Makes the next SetEvent answer 0.
    void FailNextSetEvent();
    // While on, every SetEvent answers 0.
    void FailEverySetEvent(bool Fail);

    // Every BeginPeriod, EndPeriod, SetEvent and KillEvent call, in order.
    std::vector<TimeCall> Calls() const;
    // The BeginPeriod and EndPeriod calls only, in order.
    std::vector<TimeCall> PeriodCalls() const;
    // True when, for every period value, no end came before its raise and as many ends as raises came.
    bool PeriodsBalanced() const;
    // Raises minus withdrawals over all values: the raises outstanding now.
    int RaisedPeriods() const;
    // Every SetEvent call, failed ones included, in order.
    std::vector<SetEventCall> SetEventCalls() const;
    // The id of every KillEvent call, unknown ids included, in order.
    std::vector<std::uint32_t> KillEventCalls() const;
    // The ids of the events set and not yet killed, oldest first.
    std::vector<std::uint32_t> ArmedEvents() const;
    // What the armed event Id was set with; nothing when it is not armed.
    std::optional<SetEventCall> ArmedEvent(std::uint32_t Id) const;

    // Calls the callback of the armed event Id once, on this thread, as callback(Id, 0,
    // user, 0, 0); an exception from it reaches the caller. False when Id is not armed.
    bool FireTick(std::uint32_t Id);
    // Fires each event armed at the call once, oldest first, skipping one that an earlier
    // callback killed meanwhile. Answers how many were fired.
    std::size_t FireAll();

private:
    mutable std::mutex FMutex;
    std::uint32_t FTime = 0;
    TIMECAPS FCaps;
    bool FFailDevCaps = false;
    std::vector<std::uint32_t> FDevCapsSizes;
    bool FFailNextSetEvent = false;
    bool FFailEverySetEvent = false;
    std::uint32_t FLastId = 0;
    std::vector<TimeCall> FCalls;
    std::vector<SetEventCall> FSetEventCalls;
    std::vector<SetEventCall> FArmed; // oldest first
};

// Installs a fake for the scope of a test and puts back the services in force before
// (the real ones, unless guards are nested). Declare the fake before the guard and the
// code under test after it, so that the fake outlives every call made to it.
class ScopedFakeTimeServices {
public:
    explicit ScopedFakeTimeServices(FakeTimeServices& Fake);
    ~ScopedFakeTimeServices();
    ScopedFakeTimeServices(const ScopedFakeTimeServices&) = delete;
    ScopedFakeTimeServices& operator=(const ScopedFakeTimeServices&) = delete;

private:
    TimeServices& FPrevious;
};
