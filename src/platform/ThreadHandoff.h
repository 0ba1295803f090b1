// Work handed from any thread to the user-interface thread: the repaint requests, the wake-up
// after the time is up and the timer's error reports all cross from the timer's thread this
// way, and no other way.
//
// The work waits in a queue of our own under a std::mutex, and the user-interface thread is
// woken through an eventfd that a socket notifier watches there. Nothing of Qt's crosses the
// threads: Qt's event queue is guarded by Qt's own locks, which ThreadSanitizer cannot see
// (Debian's Qt is not built with it), so an event posted from another thread, or a queued
// invokeMethod, would look like a race to it, and suppressing that would blind it to ours.
// Here the sanitizer sees the mutex, and everything the posting thread did before Post
// happens before the work runs.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class QSocketNotifier;

class THandoff : public QObject {
    Q_OBJECT
public:
    // Lives on the thread that makes it, which must run a Qt event loop, and dies with
    // Parent; work still queued then is dropped there.
    explicit THandoff(QObject* Parent);
    ~THandoff() override;

    // Queues Work to run on this object's thread. Safe from any thread.
    void Post(std::function<void()> Work);

    // How many pieces of work have run so far (on this object's thread).
    int Delivered() const { return FDelivered; }

    // Whether work posted to any handoff has yet to start running. Such work is part of
    // what the user-interface thread has still to do: its queue is not yet empty.
    static bool WorkWaiting();

private:
    void RunQueuedWork();
    bool TakeNext(std::function<void()>& Work, bool& MoreWaiting);
    void ClearWakeUpsIfNothingWaits();

    int FWakeFd;
    QSocketNotifier* FWakeNotifier;
    std::mutex FMutex;
    // Guarded by FMutex: the work from FNext on is still to run; what lies before it has
    // been taken up.
    std::vector<std::function<void()>> FQueued;
    std::size_t FNext = 0;
    int FDelivered = 0;
};
