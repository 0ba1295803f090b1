// The timer threads' real-time priority: asked for exactly while a timer period is raised,
// given back as soon as none is, asked once per raise, and a refusal changes nothing but the
// priority. The scheduling calls are answered by a fake, so no real-time privilege is needed;
// one test watches the real calls and accepts either answer of the system.
#include "desktops/RealtimePriority.h"
#include "platform/TimeServices.h"

#include "MMTimer.h"

#include <sched.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kDelay = 5;
constexpr std::uint32_t kPeriod = 1;
// Bounds a broken test; it does not measure anything.
constexpr auto kTickWait = 2s;
// A change of the period shows from the second tick after it on (the thread may be waiting
// already when it comes); by the third one the tick before has certainly been recorded.
constexpr std::size_t kTicksToSeeAChange = 3;
// The real request's priority and cap (RealtimePriority.cpp).
constexpr int kRealtimePriority = 5;
constexpr rlim_t kRealtimeCpuLimitUs = 200'000;

enum class Call { Ask, GiveBack };

// Grants or refuses every request, and keeps the calls in order.
class FakeScheduling final : public ThreadScheduling {
public:
    explicit FakeScheduling(bool Grant) : FGrant(Grant) {}

    bool AskRealtime() override
    {
        const std::lock_guard lock(FMutex);
        FCalls.push_back(Call::Ask);
        FRealtime = FGrant;
        return FGrant;
    }

    void GiveBack() override
    {
        const std::lock_guard lock(FMutex);
        FCalls.push_back(Call::GiveBack);
        FRealtime = false;
    }

    bool Realtime() const
    {
        const std::lock_guard lock(FMutex);
        return FRealtime;
    }

    std::vector<Call> Calls() const
    {
        const std::lock_guard lock(FMutex);
        return FCalls;
    }

private:
    const bool FGrant;
    mutable std::mutex FMutex;
    std::vector<Call> FCalls;
    bool FRealtime = false;
};

class ScopedScheduling {
public:
    explicit ScopedScheduling(ThreadScheduling& Scheduling) { SetThreadScheduling(&Scheduling); }
    ~ScopedScheduling() { SetThreadScheduling(nullptr); }
    ScopedScheduling(const ScopedScheduling&) = delete;
    ScopedScheduling& operator=(const ScopedScheduling&) = delete;
};

// Takes back the periods other code left raised, so that a test starts with none, and
// raises them again at its end.
class NoPeriodRaised {
public:
    NoPeriodRaised()
    {
        constexpr int kDrainLimit = 1000;
        while (FOutstanding < kDrainLimit && timeEndPeriod(kPeriod) == TIMERR_NOERROR)
            ++FOutstanding;
    }
    ~NoPeriodRaised()
    {
        for (int i = 0; i < FOutstanding; ++i)
            timeBeginPeriod(kPeriod);
    }
    NoPeriodRaised(const NoPeriodRaised&) = delete;
    NoPeriodRaised& operator=(const NoPeriodRaised&) = delete;

private:
    int FOutstanding = 0;
};

// What each tick saw, recorded on the timer thread.
template <typename TSeen>
class Seen {
public:
    void Add(const TSeen& What)
    {
        {
            const std::lock_guard lock(FMutex);
            FSeen.push_back(What);
        }
        FChanged.notify_all();
    }

    std::size_t Count() const
    {
        const std::lock_guard lock(FMutex);
        return FSeen.size();
    }

    // Waits for Count more ticks and answers what the last of them saw.
    TSeen AfterMore(std::size_t More)
    {
        std::unique_lock lock(FMutex);
        const std::size_t wanted = FSeen.size() + More;
        const bool came = FChanged.wait_for(lock, kTickWait, [&] { return FSeen.size() >= wanted; });
        EXPECT_TRUE(came) << "the ticks stopped";
        return FSeen.empty() ? TSeen{} : FSeen.back();
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TSeen> FSeen;
};

struct FakeProbe {
    FakeScheduling* Scheduling;
    Seen<bool> Realtime;
};

void RecordFakePriority(std::uint32_t, std::uint32_t, std::uintptr_t User, std::uintptr_t, std::uintptr_t)
{
    auto* const probe = reinterpret_cast<FakeProbe*>(User);
    probe->Realtime.Add(probe->Scheduling->Realtime());
}

// Without threads: the sequence of checks a timer thread makes and the calls they cause.
TEST(RealtimePriorityPolicy, AsksOncePerRaiseAndGivesBackOnlyWhatWasGranted)
{
    const bool checks[] = {false, true, true, true, false, false, true, false};
    const struct {
        bool Grant;
        std::vector<Call> Expected;
    } cases[] = {
        {true, {Call::Ask, Call::GiveBack, Call::Ask, Call::GiveBack}},
        {false, {Call::Ask, Call::Ask}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Grant ? "granted" : "refused");
        FakeScheduling scheduling(c.Grant);
        RealtimePriority priority(scheduling);
        for (const bool raised : checks)
            priority.Follow(raised);
        EXPECT_EQ(scheduling.Calls(), c.Expected);
        EXPECT_FALSE(scheduling.Realtime());
    }
}

// Through the real timer thread: the priority follows timeBeginPeriod / timeEndPeriod, and
// the ticks come the same whether it is granted or refused.
TEST(RealtimePriorityTimer, TheTimerThreadHoldsThePriorityExactlyWhileAPeriodIsRaised)
{
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        const NoPeriodRaised none;
        FakeScheduling scheduling(grant);
        const ScopedScheduling installed(scheduling);
        FakeProbe probe{&scheduling, {}};
        const std::uint32_t id = timeSetEvent(kDelay, kPeriod, RecordFakePriority,
                                              reinterpret_cast<std::uintptr_t>(&probe), TIME_PERIODIC);
        ASSERT_NE(id, 0U);

        EXPECT_FALSE(probe.Realtime.AfterMore(kTicksToSeeAChange));
        EXPECT_EQ(scheduling.Calls(), std::vector<Call>{});

        ASSERT_EQ(timeBeginPeriod(kPeriod), TIMERR_NOERROR);
        EXPECT_EQ(probe.Realtime.AfterMore(kTicksToSeeAChange), grant);
        EXPECT_EQ(probe.Realtime.AfterMore(kTicksToSeeAChange), grant);
        EXPECT_EQ(scheduling.Calls(), std::vector<Call>{Call::Ask}) << "asked once, not on every tick";

        ASSERT_EQ(timeEndPeriod(kPeriod), TIMERR_NOERROR);
        EXPECT_FALSE(probe.Realtime.AfterMore(kTicksToSeeAChange));
        const std::vector<Call> afterEnd =
            grant ? std::vector<Call>{Call::Ask, Call::GiveBack} : std::vector<Call>{Call::Ask};
        EXPECT_EQ(scheduling.Calls(), afterEnd);

        ASSERT_EQ(timeBeginPeriod(kPeriod), TIMERR_NOERROR);
        EXPECT_EQ(probe.Realtime.AfterMore(kTicksToSeeAChange), grant);
        std::vector<Call> afterRaise = afterEnd;
        afterRaise.push_back(Call::Ask);
        EXPECT_EQ(scheduling.Calls(), afterRaise);

        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        EXPECT_EQ(timeEndPeriod(kPeriod), TIMERR_NOERROR);
        const std::size_t killedAt = probe.Realtime.Count();
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
        EXPECT_EQ(probe.Realtime.Count(), killedAt);
    }
}

// The game's timer raises its own period: its thread asks, and it ticks its handler and
// stops with Enabled := False alike whether the priority is granted or refused.
TEST(RealtimePriorityTimer, TheGameTimerTicksTheSameWhenThePriorityIsRefused)
{
    constexpr std::size_t kTicks = 5;
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        const NoPeriodRaised none;
        FakeScheduling scheduling(grant);
        const ScopedScheduling installed(scheduling);
        Seen<bool> realtime;
        TMMTimer timer(nullptr);
        timer.SetEnabled(false);
        timer.SetInterval(kDelay);
        timer.SetResolution(kPeriod);
        timer.SetOnTimer([&](TObject*) { realtime.Add(scheduling.Realtime()); });
        timer.SetEnabled(true);

        EXPECT_EQ(realtime.AfterMore(kTicks), grant);
        timer.SetEnabled(false);
        const std::size_t stopped = realtime.Count();

        EXPECT_GE(stopped, kTicks);
        EXPECT_EQ(scheduling.Calls(), std::vector<Call>{Call::Ask});
        EXPECT_EQ(timeEndPeriod(kPeriod), TIMERR_NOCANDO) << "the timer withdrew its period";
        EXPECT_EQ(realtime.Count(), stopped);
    }
}

// What the system's scheduler says about a timer thread at its tick.
struct ThreadPolicy {
    int Policy = -1;
    int Priority = -1;
    rlim_t RealtimeCpuMax = 0;
};

struct RealProbe {
    Seen<ThreadPolicy> Policies;
};

void RecordRealPolicy(std::uint32_t, std::uint32_t, std::uintptr_t User, std::uintptr_t, std::uintptr_t)
{
    ThreadPolicy seen;
    seen.Policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    sched_getparam(0, &param);
    seen.Priority = param.sched_priority;
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    seen.RealtimeCpuMax = limit.rlim_max;
    reinterpret_cast<RealProbe*>(User)->Policies.Add(seen);
}

// The real calls: a granted priority is SCHED_RR at the modest level under a real-time CPU
// cap; a refused one leaves the default; and either way the thread is back at the default
// once no period is raised. No real-time privilege is needed: a refusal passes too.
TEST(RealtimePriorityReal, AGrantedPriorityIsCappedAndAlwaysGivenBack)
{
    const NoPeriodRaised none;
    RealProbe probe;
    const std::uint32_t id =
        timeSetEvent(kDelay, kPeriod, RecordRealPolicy, reinterpret_cast<std::uintptr_t>(&probe), TIME_PERIODIC);
    ASSERT_NE(id, 0U);
    EXPECT_EQ(probe.Policies.AfterMore(kTicksToSeeAChange).Policy, SCHED_OTHER);

    ASSERT_EQ(timeBeginPeriod(kPeriod), TIMERR_NOERROR);
    const ThreadPolicy raised = probe.Policies.AfterMore(kTicksToSeeAChange);
    if (raised.Policy == SCHED_RR) {
        EXPECT_EQ(raised.Priority, kRealtimePriority);
        EXPECT_LE(raised.RealtimeCpuMax, kRealtimeCpuLimitUs);
    } else {
        EXPECT_EQ(raised.Policy, SCHED_OTHER) << "refused: the default stays";
    }

    ASSERT_EQ(timeEndPeriod(kPeriod), TIMERR_NOERROR);
    EXPECT_EQ(probe.Policies.AfterMore(kTicksToSeeAChange).Policy, SCHED_OTHER);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

} // namespace
