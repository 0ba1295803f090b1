// A real-time priority for the timer threads while a timer period is raised, so that ticks
// hold while the machine is busy. The tick's work is bounded, and the process's real-time
// CPU time is capped before any request (see RealtimePriority.cpp), so such a thread cannot
// starve the machine. Where no priority can be had, the thread stays at the default, silently.
#pragma once

// The scheduling calls for the calling thread, behind a seam so that a test can answer them.
class ThreadScheduling {
public:
    virtual ~ThreadScheduling() = default;
    // Asks a real-time priority for the calling thread; true when it now has one.
    virtual bool AskRealtime() = 0;
    // Puts the calling thread back at the default priority.
    virtual void GiveBack() = 0;
};

// The real calls: the scheduler directly where the process may, else RealtimeKit over D-Bus.
ThreadScheduling& RealThreadScheduling();
// Swaps in other calls; nullptr restores the real ones. An event armed afterwards uses them,
// so they must outlive every event armed while they are in force.
void SetThreadScheduling(ThreadScheduling* Scheduling);
ThreadScheduling& CurrentThreadScheduling();

// One timer thread's priority, following whether a period is raised; checked before each
// wait. It asks once per raise (a refusal is not asked again until the next raise) and gives
// back what it was granted as soon as no period is raised.
class RealtimePriority {
public:
    explicit RealtimePriority(ThreadScheduling& Scheduling) : FScheduling(Scheduling) {}
    void Follow(bool PeriodRaised);

private:
    enum class TState { Default, Held, Refused };
    ThreadScheduling& FScheduling;
    TState FState = TState::Default;
};
