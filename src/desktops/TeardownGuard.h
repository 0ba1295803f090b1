// A bound on how long the program may take to end once the player has closed it.
//
// Qt's Wayland client (Debian 12's Qt 6.4) can hang for good while it disconnects: one of its
// event threads waits in wl_display_read_events for a read of the display that no thread
// makes, and QApplication's destructor waits for that thread. The window is gone, the game is
// over, but the process never ends. Nothing is left to lose at that point, so the program
// ends anyway, with the exit status it was to return.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TTeardownGuard {
public:
    // From now on the program has Limit to get to this guard's destruction; past it the
    // process ends at once, with ExitStatus, after a line on stderr.
    TTeardownGuard(std::chrono::milliseconds Limit, int ExitStatus);
    // The teardown got here: the guard stands down.
    ~TTeardownGuard();

    TTeardownGuard(const TTeardownGuard&) = delete;
    TTeardownGuard& operator=(const TTeardownGuard&) = delete;

private:
    void Watch(std::chrono::milliseconds Limit, int ExitStatus);

    std::mutex FMutex;
    std::condition_variable FDone;
    bool FEnded = false; // under FMutex
    std::thread FWatcher;
};
