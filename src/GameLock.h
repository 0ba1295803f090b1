// How the timer thread and the user-interface thread share the game.
//
// The tick runs on the timer's own thread; the pointer handlers, the start, the end of
// a game and every repaint run on the user-interface thread. Both call the game (the core,
// which is no thread-safe object), and so read and write its fields, its chips and its
// frame bitmap. One rule keeps them apart:
//
//   Whoever touches the game state holds the game lock, for the whole of the handler or
//   tick. The tick takes it first thing and keeps it until it has drawn its frame; every
//   user-interface handler that touches the game does the same.
//
// Two corollaries make the rule safe to follow:
//
//   1. Nobody holds the game lock while disabling the timer. Disabling waits for a tick
//      that is under way, and that tick may itself be waiting for the lock. So a handler
//      that stops the game disables the timer first and takes the lock afterwards; once the
//      timer is disabled, no tick runs any more. (Arming never waits, so a start arms the
//      timer under the lock and stays atomic with respect to the first tick.) Every place
//      that disables the timer checks this with ExpectNotHeld, which stops the program
//      with a message instead of letting it hang now and then. The game's end asks its
//      front end to stop the tick from under the lock: the window has disabled the timer
//      already, so that request finds nothing left to do.
//   2. Nobody holds the game lock while a modal window runs: the game goes on under a
//      message box, and the dialog's own loop calls the handlers again.
//
// The display bitmap is the one piece of state shared with the repaint, which copies it
// under the bitmap's own lock; the frame's final copy into it takes that lock too.
//
// The window's FTimeUp, the game's flag as seen between handlers, is the single value handed
// from the tick to the user-interface thread outside the lock: it is atomic.
//
// Work that the timer's thread hands to the user-interface thread (a repaint request, the
// wake-up after the time is up, the report of a tick's exception) goes through THandoff
// (platform/ThreadHandoff.h) and no other way: a queue of our own under a std::mutex, and an
// eventfd that wakes the user-interface thread. Nothing of Qt's crosses the threads, so
// ThreadSanitizer sees every handoff, and no event is posted or invokeMethod queued across
// them (Qt's own queue is locked where the sanitizer cannot see).
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class TGameLock {
public:
    class Holder {
    public:
        explicit Holder(TGameLock& Lock) : FLock(Lock)
        {
            FLock.FMutex.lock();
            FLock.FOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Holder()
        {
            FLock.FOwner.store(std::thread::id(), std::memory_order_relaxed);
            FLock.FMutex.unlock();
        }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        TGameLock& FLock;
    };

    [[nodiscard]] Holder Hold() { return Holder(*this); }

    // Whether the calling thread holds the lock.
    bool HeldByThisThread() const
    {
        return FOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Corollary 1: What must not be done under the lock. A breach is a programming error that
    // would deadlock only when a tick happens to be waiting, so it stops the program at once.
    void ExpectNotHeld(const char* What) const
    {
        if (!HeldByThisThread())
            return;
        std::fprintf(stderr, "zorbel: %s while holding the game lock can deadlock with a tick\n", What);
        std::abort();
    }

private:
    std::mutex FMutex;
    std::atomic<std::thread::id> FOwner{};
};
