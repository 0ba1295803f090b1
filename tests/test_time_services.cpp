// The time services: the real ones (ticks on timer threads, kills that wait, the clock)
// and the fake's own bookkeeping that the other tests rely on.
#include "platform/TimeServices.h"

#include "MMTimer.h"
#include "desktops/RealtimePriority.h"
#include "support/FakeTimeServices.h"

#include <sys/prctl.h>
#include <time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Unsigned 32-bit because it goes straight to timeSetEvent as the delay in milliseconds; the
// duration below is the same span for arithmetic with the clock.
constexpr std::uint32_t kInterval = 33;
constexpr auto kIntervalDuration = std::chrono::milliseconds(kInterval);
// Generous waits: they bound a broken test, they do not measure accuracy.
constexpr auto kTickWait = 400ms;
// Three ticks at 33 ms are due by 99 ms, so the 400 ms wait leaves about 300 ms of slack for a
// loaded machine.
constexpr std::size_t kTicksInTickWait = 3;
// 99 ms: an event still running at 33 ms would tick about three times in it, so an unchanged count
// shows that it has stopped.
constexpr auto kQuietWait = 3 * kIntervalDuration;

// What one callback call was given, where and when it ran.
struct Tick {
    std::uint32_t Id = 0;
    std::uint32_t Msg = 0;
    std::uintptr_t User = 0;
    std::uintptr_t Dw1 = 0;
    std::uintptr_t Dw2 = 0;
    std::thread::id Thread;
    Clock::time_point At;
};

// The ticks of one event, filled on the timer thread and read on the test thread.
class TickLog {
public:
    void Add(const Tick& T)
    {
        {
            // The lock ends before the notify below, so a woken waiter does not run straight into
            // a mutex that is still held.
            const std::lock_guard lock(FMutex);
            FTicks.push_back(T);
        }
        FChanged.notify_all();
    }

    bool WaitFor(std::size_t Count, Clock::duration Timeout)
    {
        std::unique_lock lock(FMutex);
        // The predicate is tested before the first sleep, so ticks that came before the call count
        // too. False means the time ran out with fewer than Count ticks.
        return FChanged.wait_for(lock, Timeout, [&] { return FTicks.size() >= Count; });
    }

    std::size_t Count() const
    {
        const std::lock_guard lock(FMutex);
        return FTicks.size();
    }

    std::vector<Tick> Ticks() const
    {
        const std::lock_guard lock(FMutex);
        // A copy made under the lock, so the caller can walk it while the timer thread goes on
        // adding.
        return FTicks;
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<Tick> FTicks;
};

// The user value of the events armed by these tests: logs every tick, then runs OnTick.
struct Probe {
    TickLog Log;
    std::function<void(std::uint32_t Id)> OnTick; // set before arming
};

void ProbeTick(std::uint32_t Id, std::uint32_t Msg, std::uintptr_t User, std::uintptr_t Dw1, std::uintptr_t Dw2)
{
    auto* const probe = reinterpret_cast<Probe*>(User);
    // The tick is logged before OnTick runs, so WaitFor can return while OnTick is still at work.
    // A test that reads what OnTick wrote has to kill the event first.
    probe->Log.Add({Id, Msg, User, Dw1, Dw2, std::this_thread::get_id(), Clock::now()});
    if (probe->OnTick)
        probe->OnTick(Id);
}

std::uint32_t Arm(Probe& P, std::uint32_t Delay, std::uint32_t EventType)
{
    // The event carries only the address of P, so it must be killed before P goes out of scope.
    // The result is the event's id, or 0 when the arming was refused.
    return timeSetEvent(Delay, 1, ProbeTick, reinterpret_cast<std::uintptr_t>(&P), EventType);
}

std::uint32_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Worked out in 64 bits, then cut to the low 32, so the value wraps after 2^32 ms, about 49.7
    // days, and has to be compared with NotBefore rather than with <.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U);
}

// True when B is A or later on the wrapping 32-bit clock.
bool NotBefore(std::uint32_t B, std::uint32_t A)
{
    // The unsigned difference survives the wrap: B = 0x10 and A = 0xFFFFFFF0 give 0x20, which is
    // true; swapped they give 0xFFFFFFE0, which is false. It holds for readings less than 2^31 ms
    // (about 24.8 days) apart.
    return static_cast<std::uint32_t>(B - A) < 0x8000'0000U;
}

class TimeServicesReal : public ::testing::Test {
protected:
    void SetUp() override { SetTimeServices(nullptr); }
    // The handler set by a test captures locals of that test's body, so it must not stay installed
    // for the next one.
    void TearDown() override { SetTimerExceptionHandler(nullptr); }

    // The fixture is built on the thread that runs the test body, so ticks from a timer thread
    // must show a different id.
    const std::thread::id testThread = std::this_thread::get_id();
};

TEST_F(TimeServicesReal, DevCapsReportOneMillisecondToAThousandSeconds)
{
    TIMECAPS caps{};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1U);
    EXPECT_EQ(caps.wPeriodMax, 1'000'000U);

    // A null structure and a size one byte short are both refused.
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps - 1), TIMERR_NOCANDO);
}

TEST_F(TimeServicesReal, TheClockReadsMonotonicMillisecondsAndNeverGoesBack)
{
    const std::uint32_t before = timeGetTime();
    // Read between two readings of the service, so it must lie between them; this ties timeGetTime
    // to CLOCK_MONOTONIC without allowing for any tolerance.
    const std::uint32_t monotonic = MonotonicMs();
    const std::uint32_t after = timeGetTime();
    EXPECT_TRUE(NotBefore(monotonic, before));
    EXPECT_TRUE(NotBefore(after, monotonic));

    std::uint32_t previous = timeGetTime();
    // 20 ms is many steps of a millisecond clock, so the last check of the test catches a clock
    // that stands still, which the loop alone would accept.
    const Clock::time_point end = Clock::now() + 20ms;
    while (Clock::now() < end) {
        const std::uint32_t now = timeGetTime();
        ASSERT_TRUE(NotBefore(now, previous));
        previous = now;
    }
    EXPECT_NE(previous, before);
}

// Raises are counted; whatever is outstanding when the test starts is put back at its end.
TEST_F(TimeServicesReal, PeriodsAreCountedAndAnEndBelowZeroIsRefused)
{
    constexpr int kDrainLimit = 1000;
    int outstanding = 0;
    // Withdraws raises left from elsewhere until one is refused, so the checks start from a count
    // of zero. The limit ends the loop if no refusal ever comes.
    while (outstanding < kDrainLimit && timeEndPeriod(1) == TIMERR_NOERROR)
        ++outstanding;

    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(10), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(10), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(1'000'001), TIMERR_NOCANDO);
    // The two refused raises, just outside the range of 1 to 1,000,000, must not have been
    // counted: there is still nothing to end.
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);

    for (int i = 0; i < outstanding; ++i)
        timeBeginPeriod(1);
}

// Answers no to every real-time request: a real-time thread has no timer slack at all on
// recent kernels, so the slack is read where the priority is refused.
class NoRealtime final : public ThreadScheduling {
public:
    NoRealtime() { SetThreadScheduling(this); }
    ~NoRealtime() override { SetThreadScheduling(nullptr); }
    // A copy's destructor would uninstall the scheduling while the first object still relied on
    // it.
    NoRealtime(const NoRealtime&) = delete;
    NoRealtime& operator=(const NoRealtime&) = delete;
    bool AskRealtime() override { return false; }
    void GiveBack() override {}
};

// A timer thread asks for the tightest timer slack exactly while a period is raised.
TEST_F(TimeServicesReal, TimerThreadsTightenTheirSlackWhileAPeriodIsRaised)
{
    // Installed before any event is armed, so that the timer threads' requests for real-time
    // priority meet the refusal.
    const NoRealtime refused;
    const struct {
        bool Raise;
        // The slack the timer thread must report: 50,000 ns, the usual Linux default, with no
        // period raised, and 1 ns while one is.
        long SlackNs;
    } cases[] = {{false, 50'000}, {true, 1}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raise ? "period raised" : "no period raised");
        if (c.Raise) {
            ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
        }
        // No real slack is -1, so a callback that never ran cannot pass for either expected value.
        std::atomic<long> slack{-1};
        Probe probe;
        // PR_GET_TIMERSLACK answers for the calling thread, so it has to be asked inside the
        // callback.
        probe.OnTick = [&](std::uint32_t) { slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL); };
        const std::uint32_t id = Arm(probe, 5, TIME_ONESHOT);
        ASSERT_NE(id, 0U);

        EXPECT_TRUE(probe.Log.WaitFor(1, kTickWait));
        // The kill also waits for the callback to finish. The tick is logged before the slack is
        // stored, so WaitFor alone would let the load below read -1.
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        EXPECT_EQ(slack.load(), c.SlackNs);
        if (c.Raise) {
            EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
        }
    }
}

TEST_F(TimeServicesReal, PeriodicTicksComeOnTheEventsOwnThreadAndStopWithTheKill)
{
    Probe probe;
    const std::uint32_t id = Arm(probe, kInterval, TIME_PERIODIC);
    ASSERT_NE(id, 0U);

    EXPECT_TRUE(probe.Log.WaitFor(kTicksInTickWait, kTickWait));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Final once the kill has returned, since no callback is under way any more; a tick during the
    // quiet wait would raise it.
    const std::size_t stopped = probe.Log.Count();
    std::this_thread::sleep_for(kQuietWait);

    EXPECT_EQ(probe.Log.Count(), stopped);
    const std::vector<Tick> ticks = probe.Log.Ticks();
    ASSERT_GE(ticks.size(), kTicksInTickWait);
    for (const Tick& tick : ticks) {
        EXPECT_EQ(tick.Id, id);
        EXPECT_EQ(tick.Msg, 0U);
        EXPECT_EQ(tick.User, reinterpret_cast<std::uintptr_t>(&probe));
        EXPECT_EQ(tick.Dw1, 0U);
        EXPECT_EQ(tick.Dw2, 0U);
        EXPECT_NE(tick.Thread, testThread);
        EXPECT_EQ(tick.Thread, ticks.front().Thread);
    }
    // The first kill took the event off the list, so its id is now unknown.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

TEST_F(TimeServicesReal, EventsArmedTogetherHaveDistinctNonZeroIds)
{
    Probe first;
    Probe second;
    const std::uint32_t firstId = Arm(first, kInterval, TIME_PERIODIC);
    // Armed while the first event is still live, so its id cannot be a reuse of the first one.
    const std::uint32_t secondId = Arm(second, kInterval, TIME_PERIODIC);

    EXPECT_NE(firstId, 0U);
    EXPECT_NE(secondId, 0U);
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(timeKillEvent(firstId), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(secondId), TIMERR_NOERROR);
}

TEST_F(TimeServicesReal, AKillWaitsForTheCallbackUnderWay)
{
    Probe probe;
    std::atomic<std::size_t> finished{0};
    probe.OnTick = [&](std::uint32_t) {
        // Sleeping after the tick was logged keeps finished one behind the log for 60 ms, so the
        // kill below normally lands inside a callback.
        std::this_thread::sleep_for(60ms);
        ++finished;
    };
    const std::uint32_t id = Arm(probe, 10, TIME_PERIODIC);
    ASSERT_NE(id, 0U);
    ASSERT_TRUE(probe.Log.WaitFor(1, kTickWait));

    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);

    // Equal only if the kill waited: had it returned during the first callback, the log would hold
    // 1 and finished 0.
    EXPECT_EQ(finished.load(), probe.Log.Count());
    std::this_thread::sleep_for(kQuietWait);
    EXPECT_EQ(finished.load(), probe.Log.Count());
}

TEST_F(TimeServicesReal, AnEventKilledFromItsOwnCallbackStopsWithoutDeadlock)
{
    Probe probe;
    std::promise<std::uint32_t> killed;
    std::future<std::uint32_t> answer = killed.get_future();
    std::once_flag once;
    // Without the once_flag a second tick would set the promise again and throw. With it, a second
    // tick is simply logged and fails the count of 1 below.
    probe.OnTick = [&](std::uint32_t Id) { std::call_once(once, [&] { killed.set_value(timeKillEvent(Id)); }); };
    const std::uint32_t id = Arm(probe, 10, TIME_PERIODIC);
    ASSERT_NE(id, 0U);

    // The wait has a limit, so a kill that blocks on its own callback shows up as a failed
    // assertion here rather than as an endless wait.
    ASSERT_EQ(answer.wait_for(kTickWait), std::future_status::ready);
    EXPECT_EQ(answer.get(), TIMERR_NOERROR);
    std::this_thread::sleep_for(kQuietWait);
    EXPECT_EQ(probe.Log.Count(), 1U);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

// A one-shot event ticks once and stays listed until it is killed.
TEST_F(TimeServicesReal, AOneShotEventTicksOnceAndIsKilledAfterwards)
{
    Probe probe;
    const std::uint32_t id = Arm(probe, 10, TIME_ONESHOT);
    ASSERT_NE(id, 0U);

    EXPECT_TRUE(probe.Log.WaitFor(1, kTickWait));
    // 99 ms is nearly ten times the delay of 10 ms, time enough for an event that wrongly repeats
    // to show itself.
    std::this_thread::sleep_for(kQuietWait);

    EXPECT_EQ(probe.Log.Count(), 1U);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

// Whatever the machine's load, no tick comes early: the k-th tick of an event is due at
// arming + k * delay at the soonest (later ones may skip, never come sooner).
TEST_F(TimeServicesReal, NoTickComesBeforeItsGridDeadlineFromTheArming)
{
    constexpr std::uint32_t kDelay = 15;
    constexpr std::size_t kTicks = 5;
    const struct {
        const char* What;
        std::uint32_t EventType;
        std::size_t Ticks;
    } cases[] = {{"one-shot", TIME_ONESHOT, 1}, {"periodic", TIME_PERIODIC, kTicks}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Probe probe;
        // Taken before arming, so it is never later than the real start of the grid: a tick that
        // keeps its deadline passes, however long the arming took.
        const Clock::time_point before = Clock::now();
        const std::uint32_t id = Arm(probe, kDelay, c.EventType);
        ASSERT_NE(id, 0U);
        EXPECT_TRUE(probe.Log.WaitFor(c.Ticks, kTickWait));
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);

        const std::vector<Tick> ticks = probe.Log.Ticks();
        ASSERT_GE(ticks.size(), c.Ticks);
        // k counts from 1 because the first tick is due one whole delay after arming: the third
        // may not come before 3 * 15 = 45 ms. Ticks beyond those waited for are checked too.
        for (std::size_t k = 1; k <= ticks.size(); ++k)
            EXPECT_GE(ticks[k - 1].At - before, std::chrono::milliseconds(kDelay) * static_cast<int>(k)) << "tick " << k;
    }
}

TEST_F(TimeServicesReal, NoEventForANullCallbackOrADelayOutOfRange)
{
    Probe probe;
    const auto user = reinterpret_cast<std::uintptr_t>(&probe);
    const struct {
        const char* Why;
        LPTIMECALLBACK Callback;
        std::uint32_t Delay;
    } cases[] = {{"null callback", nullptr, kInterval},
                 {"delay 0", ProbeTick, 0},
                 {"delay above the device maximum", ProbeTick, 1'000'001}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(timeSetEvent(c.Delay, 1, c.Callback, user, TIME_PERIODIC), 0U);
    }
    // Zero is what a refused arming returns, so killing it must be refused rather than reach some
    // event.
    EXPECT_EQ(timeKillEvent(0), TIMERR_NOCANDO);
}

TEST_F(TimeServicesReal, ACallbacksExceptionReachesTheHandlerAndTheTicksGoOn)
{
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::thread::id> threads;
    // The handler runs on the timer thread, so the mutex guards both vectors. Rethrowing is the
    // way to get at the exception inside an exception_ptr.
    SetTimerExceptionHandler([&](std::exception_ptr Error) {
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& error) {
            const std::lock_guard lock(mutex);
            messages.emplace_back(error.what());
            threads.push_back(std::this_thread::get_id());
        }
    });
    Probe probe;
    probe.OnTick = [](std::uint32_t) { throw std::runtime_error("tick failed"); };
    const std::uint32_t id = Arm(probe, 10, TIME_PERIODIC);
    ASSERT_NE(id, 0U);

    EXPECT_TRUE(probe.Log.WaitFor(kTicksInTickWait, kTickWait));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);

    const std::lock_guard lock(mutex);
    // Each tick is logged before it throws, and the kill has waited for the last one, so there is
    // exactly one message per logged tick.
    EXPECT_EQ(messages.size(), probe.Log.Count());
    for (const std::string& message : messages)
        EXPECT_EQ(message, "tick failed");
    for (const std::thread::id thread : threads)
        EXPECT_NE(thread, testThread);
}

TEST_F(TimeServicesReal, WithoutAHandlerOrWhenItFailsTheErrorGoesToStandardError)
{
    const struct {
        const char* Why;
        // An empty function means no handler. Where the handler itself throws, the text looked for
        // is that of its own error, not of the "first" it was given.
        std::function<void(std::exception_ptr)> Handler;
        std::exception_ptr Error;
        const char* Expected;
    } cases[] = {
        {"no handler", nullptr, std::make_exception_ptr(std::runtime_error("lost tick")), "lost tick"},
        {"not a std::exception", nullptr, std::make_exception_ptr(42), "unknown type"},
        {"handler throws", [](std::exception_ptr) { throw std::logic_error("handler broke"); },
         std::make_exception_ptr(std::runtime_error("first")), "handler broke"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        SetTimerExceptionHandler(c.Handler);
        ::testing::internal::CaptureStderr();
        // Called directly on the test thread, with no timer involved, so that everything it writes
        // falls between the start and the end of the capture.
        HandleTimerException(c.Error);
        const std::string output = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find(c.Expected), std::string::npos) << output;
    }
}

// After a tick that ran long, the deadlines it missed are dropped: at most one tick (the
// one due next on the grid) follows it at once, never a burst of catch-up ticks.
TEST_F(TimeServicesReal, ALateTickSkipsTheMissedDeadlinesInsteadOfBursting)
{
    constexpr std::uint32_t kDelay = 20;
    constexpr std::size_t kTicks = 6;
    Probe probe;
    std::atomic<bool> first{true};
    Clock::time_point slowReturn; // written on the timer thread before the kill's join
    probe.OnTick = [&](std::uint32_t) {
        if (first.exchange(false)) {
            // 20 * 15 / 4 = 75 ms. The first tick, due at 20, returns at about 95, past the
            // deadlines at 40, 60 and 80; the next on the grid is 100, about 5 ms later. Catching
            // up would bring three more ticks at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(kDelay * 15 / 4));
            slowReturn = Clock::now();
        }
    };
    const std::uint32_t id = Arm(probe, kDelay, TIME_PERIODIC);
    ASSERT_NE(id, 0U);

    EXPECT_TRUE(probe.Log.WaitFor(kTicks, 1s));
    ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);

    // Counts the ticks in the 10 ms after the slow return. Half a delay is shorter than the grid's
    // spacing, so two deadlines cannot both fall inside it.
    std::size_t rightAfter = 0;
    for (const Tick& tick : probe.Log.Ticks())
        if (tick.At >= slowReturn && tick.At < slowReturn + std::chrono::milliseconds(kDelay / 2))
            ++rightAfter;
    EXPECT_LE(rightAfter, 1U);
}

TEST_F(TimeServicesReal, AGameTimerTicksOnATimerThreadWithItselfAsSender)
{
    // Declared before the timer, so it is destroyed after it and the handler never writes to a
    // dead log.
    TickLog log;
    TMMTimer timer(nullptr);
    // A new timer is already enabled, as the next test relies on; switching it off lets the
    // interval, handler and resolution be set before the first tick.
    timer.SetEnabled(false);
    timer.SetInterval(kInterval);
    timer.SetOnTimer([&](TObject* Sender) {
        // The sender's address is kept in User to be compared with &timer below, which needs the
        // TObject part to share the timer's address.
        log.Add({0, 0, reinterpret_cast<std::uintptr_t>(Sender), 0, 0, std::this_thread::get_id(), Clock::now()});
    });
    timer.SetResolution(1);
    timer.SetEnabled(true);

    EXPECT_TRUE(log.WaitFor(kTicksInTickWait, kTickWait));
    timer.SetEnabled(false);

    const std::vector<Tick> ticks = log.Ticks();
    ASSERT_GE(ticks.size(), kTicksInTickWait);
    for (const Tick& tick : ticks) {
        EXPECT_EQ(tick.User, reinterpret_cast<std::uintptr_t>(&timer));
        EXPECT_NE(tick.Thread, testThread);
    }
}

// Whether the game timer is disabled or destroyed, once that returns its handler has
// finished and never runs again.
TEST_F(TimeServicesReal, AStoppedGameTimerHasNoTickRunningOrToCome)
{
    const struct {
        const char* How;
        // Takes the owning pointer by reference so that one of the cases can destroy the timer.
        std::function<void(std::unique_ptr<TMMTimer>&)> Stop;
    } cases[] = {{"Enabled := False", [](std::unique_ptr<TMMTimer>& t) { t->SetEnabled(false); }},
                 {"destroyed", [](std::unique_ptr<TMMTimer>& t) { t.reset(); }}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        TickLog log;
        std::atomic<std::size_t> finished{0};
        auto timer = std::make_unique<TMMTimer>(nullptr);
        timer->SetInterval(kInterval);
        timer->SetOnTimer([&](TObject*) {
            log.Add({});
            // 66 ms is two intervals, so the stop normally arrives with the handler running and
            // another tick already due: it has to wait for the one and prevent the other.
            std::this_thread::sleep_for(2 * kIntervalDuration);
            ++finished;
        });
        ASSERT_TRUE(log.WaitFor(1, kTickWait));

        c.Stop(timer);

        const std::size_t stopped = log.Count();
        // The handler logs first and counts itself finished last, so equal numbers mean that none
        // was running when the stop returned.
        EXPECT_EQ(finished.load(), stopped);
        std::this_thread::sleep_for(kQuietWait);
        EXPECT_EQ(log.Count(), stopped);
    }
}

// An atomic int has no destructor to run, so a tick that comes while the program's statics are
// being destroyed can still touch it.
std::atomic<int> gTicksAtExit{0};

void SlowTick(std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t)
{
    ++gTicksAtExit;
    // Three times the 5 ms period of the event that uses it, so the exit is likely to find a
    // callback in progress.
    std::this_thread::sleep_for(15ms);
}

// The process exits cleanly with events still armed, one of them mid-callback.
TEST(TimeServicesExitDeathTest, EventsStillArmedAtExitDoNotBreakTheExit)
{
    // This style runs the test binary anew for the child, which therefore does not inherit threads
    // or locks from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The tick is counted before SlowTick sleeps, so the loop leaves for exit while that callback
    // is normally still asleep; the 1000 ms event is then armed but has not ticked.
    EXPECT_EXIT(
        {
            timeSetEvent(5, 1, SlowTick, 0, TIME_PERIODIC);
            timeSetEvent(1000, 1, SlowTick, 0, TIME_ONESHOT);
            while (gTicksAtExit.load() == 0)
                std::this_thread::sleep_for(1ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TimeServicesFake, TheClockIsSetByHandAndWraps)
{
    FakeTimeServices fake;
    EXPECT_EQ(fake.GetTime(), 0U);
    fake.SetTime(0xFFFF'FFF0U);
    // 0xFFFFFFF0 + 0x20 is 2^32 + 0x10, which leaves 0x10 in 32 bits.
    fake.Advance(0x20);
    EXPECT_EQ(fake.GetTime(), 0x10U);
}

TEST(TimeServicesFake, ThePeriodsBalanceOnlyWhenEveryValueIsWithdrawnAfterItsRaise)
{
    using K = TimeCallKind;
    const struct {
        const char* Calls;
        std::vector<TimeCall> Periods;
        bool Balanced;
        // Begins less ends, whatever their values. Raising 1 and ending 2 gives 0 here and is
        // still not balanced, because balance is judged value by value and in order.
        int Raised;
    } cases[] = {
        {"none", {}, true, 0},
        {"raise, end", {{K::BeginPeriod, 1}, {K::EndPeriod, 1}}, true, 0},
        {"raise only", {{K::BeginPeriod, 1}}, false, 1},
        {"end before raise", {{K::EndPeriod, 1}, {K::BeginPeriod, 1}}, false, 0},
        {"nested values", {{K::BeginPeriod, 1}, {K::BeginPeriod, 2}, {K::EndPeriod, 2}, {K::EndPeriod, 1}}, true, 0},
        {"other value ended", {{K::BeginPeriod, 1}, {K::EndPeriod, 2}}, false, 0},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Calls);
        FakeTimeServices fake;
        for (const TimeCall& call : c.Periods) {
            if (call.Kind == K::BeginPeriod)
                fake.BeginPeriod(call.Value);
            else
                fake.EndPeriod(call.Value);
        }
        EXPECT_EQ(fake.PeriodCalls(), c.Periods);
        EXPECT_EQ(fake.PeriodsBalanced(), c.Balanced);
        EXPECT_EQ(fake.RaisedPeriods(), c.Raised);
    }
}

TEST(TimeServicesFake, EventsGetIncreasingIdsUnlessMadeToFail)
{
    FakeTimeServices fake;
    const auto set = [&] { return fake.SetEvent(33, 1, ProbeTick, 0, TIME_PERIODIC); };

    EXPECT_EQ(set(), 1U);
    fake.FailNextSetEvent();
    EXPECT_EQ(set(), 0U);
    // The failed call used up no id, so this one gets 2 and not 3.
    EXPECT_EQ(set(), 2U);
    fake.FailEverySetEvent(true);
    EXPECT_EQ(set(), 0U);
    EXPECT_EQ(set(), 0U);
    fake.FailEverySetEvent(false);
    EXPECT_EQ(set(), 3U);
    EXPECT_EQ(fake.SetEvent(33, 1, nullptr, 0, TIME_PERIODIC), 0U);

    // Six calls through set and one with the null callback: refused calls are recorded as well,
    // and so are refused kills below.
    EXPECT_EQ(fake.SetEventCalls().size(), 7U);
    EXPECT_EQ(fake.ArmedEvents(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(fake.KillEvent(2), TIMERR_NOERROR);
    EXPECT_EQ(fake.KillEvent(2), TIMERR_NOCANDO);
    EXPECT_EQ(fake.KillEventCalls(), (std::vector<std::uint32_t>{2, 2}));
    EXPECT_EQ(fake.ArmedEvents(), (std::vector<std::uint32_t>{1, 3}));
}

TEST(TimeServicesFake, FireAllSkipsAnEventThatAnEarlierCallbackKilled)
{
    FakeTimeServices fake;
    Probe killer;
    Probe victim;
    const std::uint32_t killerId = fake.SetEvent(33, 1, ProbeTick, reinterpret_cast<std::uintptr_t>(&killer), 1);
    const std::uint32_t victimId = fake.SetEvent(33, 1, ProbeTick, reinterpret_cast<std::uintptr_t>(&victim), 1);
    // Can be set after the events are made because the fake calls nothing until FireAll. The
    // killer was armed first and so is called first, which is what lets it remove the victim in
    // time.
    killer.OnTick = [&](std::uint32_t Id) {
        fake.KillEvent(victimId);
        fake.KillEvent(Id);
    };

    // Returns the number of callbacks called, so the victim, still armed when the call began, is
    // not counted.
    EXPECT_EQ(fake.FireAll(), 1U);

    EXPECT_EQ(killer.Log.Count(), 1U);
    EXPECT_EQ(victim.Log.Count(), 0U);
    EXPECT_EQ(killer.Log.Ticks().at(0).Id, killerId);
    EXPECT_EQ(killer.Log.Ticks().at(0).Thread, std::this_thread::get_id());
    EXPECT_TRUE(fake.ArmedEvents().empty());
}

TEST(TimeServicesFake, TheFreeFunctionsReachTheServicesInstalled)
{
    FakeTimeServices outer;
    FakeTimeServices inner;
    outer.SetTime(100);
    inner.SetTime(200);
    {
        const ScopedFakeTimeServices installOuter(outer);
        EXPECT_EQ(timeGetTime(), 100U);
        {
            // The scopes nest: each one puts back on leaving what was installed before it, first
            // outer and finally the real services.
            const ScopedFakeTimeServices installInner(inner);
            EXPECT_EQ(&CurrentTimeServices(), &inner);
            EXPECT_EQ(timeGetTime(), 200U);
            EXPECT_EQ(timeBeginPeriod(4), TIMERR_NOERROR);
            EXPECT_EQ(timeSetEvent(33, 4, ProbeTick, 0, TIME_ONESHOT), 1U);
        }
        EXPECT_EQ(&CurrentTimeServices(), &outer);
    }
    EXPECT_EQ(&CurrentTimeServices(), &RealTimeServices());
    // The 1 beside SetEvent is the id that was returned, not the delay of 33 or the resolution of
    // 4.
    EXPECT_EQ(inner.Calls(), (std::vector<TimeCall>{{TimeCallKind::BeginPeriod, 4}, {TimeCallKind::SetEvent, 1}}));
    // Its clock was read once above, so this also shows that reading the time is not recorded as a
    // call.
    EXPECT_TRUE(outer.Calls().empty());
}

} // namespace
