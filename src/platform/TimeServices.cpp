// The real time services on POSIX: the millisecond clock reads CLOCK_MONOTONIC, and every
// armed timer event has a thread of its own that sleeps on a condition variable until its
// next deadline, so that a kill wakes it at once.
#include "platform/TimeServices.h"

#include "desktops/RealtimePriority.h"
#include "core/TickSchedule.h"

#include <sys/prctl.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// steady_clock is CLOCK_MONOTONIC here, the clock that timeGetTime reads too.
using Clock = std::chrono::steady_clock;

// The periods these services report and serve: from 1 ms, the finest wake-up the timer
// threads ask the kernel for, up to 1000 s. A delay or period outside them is refused.
constexpr std::uint32_t kPeriodMin = 1;
constexpr std::uint32_t kPeriodMax = 1'000'000;

// Linux lets a sleeping thread's wake-up slip by the thread's timer slack so that it can
// batch wake-ups. While a period is raised the timer threads ask for the tightest slack;
// otherwise they keep the kernel's default.
constexpr unsigned long kDefaultTimerSlackNs = 50'000;
constexpr unsigned long kTightTimerSlackNs = 1;

constexpr std::uint32_t kMessageValue = 0;
constexpr std::uintptr_t kReservedWord = 0;

std::atomic<int> gRaisedPeriods{0};
std::atomic<TimeServices*> gCurrentServices{nullptr};

// One armed event. Shared by the registry, the event's thread and a kill under way, so
// that a thread let go by a kill from its own callback still has its state.
struct TimerEvent {
    std::uint32_t Id = 0;
    Clock::duration Delay{};
    Clock::time_point Start{};
    LPTIMECALLBACK Callback = nullptr;
    std::uintptr_t User = 0;
    bool Periodic = false;
    ThreadScheduling* Scheduling = nullptr; // the calls in force when the event was armed

    std::mutex Mutex;
    std::condition_variable Wake;
    bool Cancelled = false; // guarded by Mutex
    std::thread Thread;     // guarded by Mutex
};

using EventPtr = std::shared_ptr<TimerEvent>;

// Tells the thread to stop and waits until it has. A callback that kills its own event
// cannot wait for itself: its thread is let go and ends as soon as the callback returns.
void StopEvent(TimerEvent& Event)
{
    std::thread thread;
    {
        const std::lock_guard lock(Event.Mutex);
        Event.Cancelled = true;
        thread = std::move(Event.Thread);
    }
    Event.Wake.notify_all();
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

// The armed events by id. Its mutex guards only the map: nothing is joined or called
// while it is held, because a callback may arm or kill other events.
class EventRegistry {
public:
    std::uint32_t Add(const EventPtr& Event)
    {
        const std::lock_guard lock(FMutex);
        const std::uint32_t id = FreeId();
        Event->Id = id;
        FEvents.emplace(id, Event);
        return id;
    }

    EventPtr Take(std::uint32_t Id)
    {
        const std::lock_guard lock(FMutex);
        const auto found = FEvents.find(Id);
        if (found == FEvents.end())
            return nullptr;
        EventPtr event = std::move(found->second);
        FEvents.erase(found);
        return event;
    }

    std::vector<EventPtr> TakeAll()
    {
        const std::lock_guard lock(FMutex);
        std::vector<EventPtr> events;
        events.reserve(FEvents.size());
        for (auto& entry : FEvents)
            events.push_back(std::move(entry.second));
        FEvents.clear();
        return events;
    }

private:
    // Ids count up and wrap; 0 means "no event" and an id still armed is never handed out twice.
    std::uint32_t FreeId()
    {
        do
            ++FLastId;
        while (FLastId == 0 || FEvents.contains(FLastId));
        return FLastId;
    }

    std::mutex FMutex;
    std::unordered_map<std::uint32_t, EventPtr> FEvents;
    std::uint32_t FLastId = 0;
};

// Events still armed when the program exits are stopped while the statics are torn down,
// so that no timer thread outlives the process's orderly exit and none is destroyed joinable.
struct StopEventsAtExit {
    EventRegistry& Registry;
    ~StopEventsAtExit()
    {
        for (const EventPtr& event : Registry.TakeAll())
            StopEvent(*event);
    }
};

// The registry is never freed, so that a timer call made late in the exit, from some
// static's destructor, still finds it (empty by then, so a kill answers TIMERR_NOCANDO).
EventRegistry& Registry()
{
    static EventRegistry* const registry = new EventRegistry;
    static const StopEventsAtExit stopAtExit{*registry};
    return *registry;
}

// The thread's timer slack follows whether some period is raised, checked before each wait,
// as its real-time priority does.
class TimerSlack {
public:
    void Follow(bool PeriodRaised)
    {
        const unsigned long wanted = PeriodRaised ? kTightTimerSlackNs : kDefaultTimerSlackNs;
        if (wanted == FCurrent)
            return;
        prctl(PR_SET_TIMERSLACK, wanted, 0UL, 0UL, 0UL);
        FCurrent = wanted;
    }

private:
    unsigned long FCurrent = 0; // not yet set by this thread
};

// An exception must not end the timer thread: it goes to the timer exception handler
// and the event keeps ticking.
void Deliver(const TimerEvent& Event)
{
    try {
        Event.Callback(Event.Id, kMessageValue, Event.User, kReservedWord, kReservedWord);
    } catch (...) {
        HandleTimerException(std::current_exception());
    }
}

// Only events of this period or longer ask for a real-time priority. At a shorter period a
// tick that takes longer than its period runs back to back without ever blocking, and at a
// real-time priority the kernel's cap on real-time CPU time without a block would kill the
// program (a 1 ms tick under a sanitizer does that). The game ticks every 33 ms.
constexpr std::chrono::milliseconds kShortestRealtimePeriod{5};

// The body of an event's thread: one tick at a time until the event is killed, or once
// for a one-shot event.
void RunEvent(const EventPtr& Event)
{
    TimerSlack slack;
    RealtimePriority priority(*Event->Scheduling);
    TickTime due = FirstTickDeadline(Event->Delay);
    std::unique_lock lock(Event->Mutex);
    const bool mayBeRealtime = Event->Delay >= kShortestRealtimePeriod;
    for (;;) {
        const bool periodRaised = gRaisedPeriods.load() > 0;
        priority.Follow(periodRaised && mayBeRealtime); // first: a real-time thread has no timer slack to set
        slack.Follow(periodRaised);
        if (Event->Wake.wait_until(lock, Event->Start + due, [&] { return Event->Cancelled; }))
            return;
        lock.unlock();
        Deliver(*Event);
        lock.lock();
        if (!Event->Periodic)
            return;
        due = NextTickDeadline(due, Clock::now() - Event->Start, Event->Delay);
    }
}

bool IsServablePeriod(std::uint32_t Period)
{
    return Period >= kPeriodMin && Period <= kPeriodMax;
}

std::uint32_t ArmEvent(std::uint32_t Delay, LPTIMECALLBACK Callback, std::uintptr_t User,
                       std::uint32_t EventType)
{
    if (Callback == nullptr || !IsServablePeriod(Delay))
        return 0;
    std::uint32_t id = 0;
    try {
        auto event = std::make_shared<TimerEvent>();
        event->Start = Clock::now();
        event->Delay = std::chrono::milliseconds(Delay);
        event->Callback = Callback;
        event->User = User;
        event->Periodic = (EventType & TIME_PERIODIC) != 0;
        event->Scheduling = &CurrentThreadScheduling();
        // The event's lock is held until its thread handle is stored, so that a kill that
        // comes meanwhile (another thread's, or the first callback's) waits for it.
        std::unique_lock lock(event->Mutex);
        id = Registry().Add(event);
        event->Thread = std::thread(RunEvent, event);
        return id;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (id != 0)
        Registry().Take(id);
    return 0;
}

// The services of this machine. Resolution is served by the timer slack that
// timeBeginPeriod turns on; timeSetEvent uses only the TIME_PERIODIC bit of the event type.
class PosixTimeServices final : public TimeServices {
public:
    std::uint32_t GetTime() override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                        static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U;
        return static_cast<std::uint32_t>(ms); // wraps modulo 2^32 by design
    }

    std::uint32_t GetDevCaps(TIMECAPS* Caps, std::uint32_t Size) override
    {
        if (Caps == nullptr || Size < sizeof(TIMECAPS))
            return TIMERR_NOCANDO;
        Caps->wPeriodMin = kPeriodMin;
        Caps->wPeriodMax = kPeriodMax;
        return TIMERR_NOERROR;
    }

    std::uint32_t BeginPeriod(std::uint32_t Period) override
    {
        if (!IsServablePeriod(Period))
            return TIMERR_NOCANDO;
        gRaisedPeriods.fetch_add(1);
        return TIMERR_NOERROR;
    }

    // Raises are counted, not matched by value; an end without a raise outstanding is refused.
    std::uint32_t EndPeriod(std::uint32_t Period) override
    {
        if (!IsServablePeriod(Period))
            return TIMERR_NOCANDO;
        int raised = gRaisedPeriods.load();
        do {
            if (raised <= 0)
                return TIMERR_NOCANDO;
        } while (!gRaisedPeriods.compare_exchange_weak(raised, raised - 1));
        return TIMERR_NOERROR;
    }

    std::uint32_t SetEvent(std::uint32_t Delay, std::uint32_t /*Resolution*/, LPTIMECALLBACK Callback,
                           std::uintptr_t User, std::uint32_t EventType) override
    {
        return ArmEvent(Delay, Callback, User, EventType);
    }

    std::uint32_t KillEvent(std::uint32_t TimerID) override
    {
        const EventPtr event = Registry().Take(TimerID);
        if (!event)
            return TIMERR_NOCANDO;
        StopEvent(*event);
        return TIMERR_NOERROR;
    }
};

struct TimerExceptionHandlerSlot {
    std::mutex Mutex;
    std::function<void(std::exception_ptr)> Handler; // guarded by Mutex
};

// Never freed, like the registry: a timer thread may report during the exit.
TimerExceptionHandlerSlot& HandlerSlot()
{
    static TimerExceptionHandlerSlot* const slot = new TimerExceptionHandlerSlot;
    return *slot;
}

void ReportToStandardError(const std::exception_ptr& Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Exception in a timer callback: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Exception in a timer callback of an unknown type\n");
    }
}

} // namespace

TimeServices& RealTimeServices()
{
    // Never freed, so that a timer call during the program's exit still has its services.
    static TimeServices* const services = new PosixTimeServices;
    return *services;
}

void SetTimeServices(TimeServices* Services)
{
    gCurrentServices.store(Services);
}

TimeServices& CurrentTimeServices()
{
    TimeServices* const services = gCurrentServices.load();
    return services != nullptr ? *services : RealTimeServices();
}

void SetTimerExceptionHandler(std::function<void(std::exception_ptr)> Handler)
{
    TimerExceptionHandlerSlot& slot = HandlerSlot();
    const std::lock_guard lock(slot.Mutex);
    slot.Handler = std::move(Handler);
}

// The handler is called outside the lock so that it may set another handler. A handler
// that throws has nobody left to report to on the timer thread: its error goes to stderr.
void HandleTimerException(std::exception_ptr Error)
{
    if (!Error)
        return;
    std::function<void(std::exception_ptr)> handler;
    {
        TimerExceptionHandlerSlot& slot = HandlerSlot();
        const std::lock_guard lock(slot.Mutex);
        handler = slot.Handler;
    }
    if (handler) {
        try {
            handler(Error);
            return;
        } catch (...) {
            Error = std::current_exception();
        }
    }
    ReportToStandardError(Error);
}

std::uint32_t timeGetTime()
{
    return CurrentTimeServices().GetTime();
}

std::uint32_t timeGetDevCaps(TIMECAPS* Caps, std::uint32_t Size)
{
    return CurrentTimeServices().GetDevCaps(Caps, Size);
}

std::uint32_t timeBeginPeriod(std::uint32_t Period)
{
    return CurrentTimeServices().BeginPeriod(Period);
}

std::uint32_t timeEndPeriod(std::uint32_t Period)
{
    return CurrentTimeServices().EndPeriod(Period);
}

std::uint32_t timeSetEvent(std::uint32_t Delay, std::uint32_t Resolution, LPTIMECALLBACK Callback,
                           std::uintptr_t User, std::uint32_t EventType)
{
    return CurrentTimeServices().SetEvent(Delay, Resolution, Callback, User, EventType);
}

std::uint32_t timeKillEvent(std::uint32_t TimerID)
{
    return CurrentTimeServices().KillEvent(TimerID);
}
