// The real-time priority of a timer thread: SCHED_RR at a modest level, asked of the kernel
// where the process may (root, CAP_SYS_NICE or an RLIMIT_RTPRIO of its own), else of the
// desktop's RealtimeKit service over the system bus (RealtimeKit.cpp).
//
// Before the first request the process's real-time CPU time is capped (RLIMIT_RTTIME): a
// real-time thread that runs 200 ms without sleeping ends the program (the kernel's SIGKILL
// at that limit), so a tick stuck in a loop cannot hold a core for longer than that. A
// tick sleeps between deadlines and its work is tens of microseconds; 200 ms is also the most
// RealtimeKit accepts. Both requests set SCHED_RESET_ON_FORK, so that a thread or process
// started from a real-time tick starts at the default priority.
#include "desktops/RealtimePriority.h"

#include "desktops/RealtimeKit.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>

namespace {

// Above every ordinary thread, below the kernel's interrupt threads (50) and the priorities
// that sound servers take (RealtimeKit grants up to 20 by default).
constexpr int kRealtimePriority = 5;
constexpr int kRealtimePolicy = SCHED_RR | SCHED_RESET_ON_FORK;
constexpr int kDefaultPolicy = SCHED_OTHER | SCHED_RESET_ON_FORK;
constexpr rlim_t kRealtimeCpuLimitUs = 200'000;

std::atomic<ThreadScheduling*> gCurrentScheduling{nullptr};

// Caps the real-time CPU time of the process's threads, keeping a tighter cap already set.
// False when no cap can be set: then no real-time priority is asked at all.
bool CapRealtimeCpu()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(limit.rlim_cur, kRealtimeCpuLimitUs);
    limit.rlim_max = std::min(limit.rlim_max, kRealtimeCpuLimitUs);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool RealtimeCpuCapped()
{
    static const bool capped = CapRealtimeCpu();
    return capped;
}

bool SetOwnPolicy(int Policy, int Priority)
{
    sched_param param{};
    param.sched_priority = Priority;
    return pthread_setschedparam(pthread_self(), Policy, &param) == 0;
}

class SystemThreadScheduling final : public ThreadScheduling {
public:
    bool AskRealtime() override
    {
        if (!RealtimeCpuCapped())
            return false;
        return SetOwnPolicy(kRealtimePolicy, kRealtimePriority) || FRealtimeKit.MakeThreadRealtime(kRealtimePriority);
    }

    // Lowering its own priority is allowed to any thread, however the priority was granted.
    void GiveBack() override { SetOwnPolicy(kDefaultPolicy, 0); }

private:
    RealtimeKit FRealtimeKit;
};

} // namespace

ThreadScheduling& RealThreadScheduling()
{
    // Never freed, like the time services: a timer thread may give its priority back at exit.
    static ThreadScheduling* const scheduling = new SystemThreadScheduling;
    return *scheduling;
}

void SetThreadScheduling(ThreadScheduling* Scheduling)
{
    gCurrentScheduling.store(Scheduling);
}

ThreadScheduling& CurrentThreadScheduling()
{
    ThreadScheduling* const scheduling = gCurrentScheduling.load();
    return scheduling != nullptr ? *scheduling : RealThreadScheduling();
}

void RealtimePriority::Follow(bool PeriodRaised)
{
    if (PeriodRaised) {
        if (FState == TState::Default)
            FState = FScheduling.AskRealtime() ? TState::Held : TState::Refused;
        return;
    }
    if (FState == TState::Held)
        FScheduling.GiveBack();
    FState = TState::Default;
}
