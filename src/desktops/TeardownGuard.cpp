/*
 * A watcher thread waits on a condition variable until the destructor sets FEnded or the limit
 * runs out; only the latter ends the process.
 */
#include "TeardownGuard.h"

#include <cstdio>
#include <cstdlib>

TTeardownGuard::TTeardownGuard(std::chrono::milliseconds Limit, int ExitStatus)
    : FWatcher([this, Limit, ExitStatus] { Watch(Limit, ExitStatus); })
{
}

TTeardownGuard::~TTeardownGuard()
{
    {
        const std::lock_guard Lock(FMutex);
        FEnded = true;
    }
    FDone.notify_one();
    // Joined after the lock's block ends: the watcher must retake FMutex to return, so joining
    // under it would deadlock.
    FWatcher.join();
}

void TTeardownGuard::Watch(std::chrono::milliseconds Limit, int ExitStatus)
{
    std::unique_lock Lock(FMutex);
    if (FDone.wait_for(Lock, Limit, [this] { return FEnded; }))
        return;
    std::fprintf(stderr, "zorbel: the window system held the program %lld ms after it was closed; ending it\n",
                 static_cast<long long>(Limit.count()));
    std::fflush(stderr);
    // No destructors, no atexit handlers: they are what hangs.
    std::_Exit(ExitStatus);
}
