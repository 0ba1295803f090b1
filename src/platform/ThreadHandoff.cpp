#include "platform/ThreadHandoff.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace {

// Room for the work of a few ticks, so that posting does not allocate in the common case.
constexpr std::size_t ReservedWork = 8;

// The pieces of work posted to every handoff and not yet taken up to run.
std::atomic<int> gWaiting{0};

int OpenWakeFd()
{
    const int Fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (Fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd for the user-interface thread");
    return Fd;
}

// A full counter (after 2^64 - 1 wake-ups unread) would make write fail with EAGAIN; the
// thread is awake then anyway.
void Wake(int Fd)
{
    const eventfd_t One = 1;
    while (::write(Fd, &One, sizeof One) < 0 && errno == EINTR) {
    }
}

void ClearWakeUps(int Fd)
{
    eventfd_t Count = 0;
    while (::read(Fd, &Count, sizeof Count) < 0 && errno == EINTR) {
    }
}

} // namespace

THandoff::THandoff(QObject* Parent) : QObject(Parent), FWakeFd(OpenWakeFd())
{
    FQueued.reserve(ReservedWork);
    FWakeNotifier = new QSocketNotifier(FWakeFd, QSocketNotifier::Read, this);
    connect(FWakeNotifier, &QSocketNotifier::activated, this, &THandoff::RunQueuedWork);
}

THandoff::~THandoff()
{
    delete FWakeNotifier; // before its descriptor closes
    ::close(FWakeFd);
    const std::lock_guard Lock(FMutex);
    gWaiting.fetch_sub(int(FQueued.size()));
    FQueued.clear(); // the work's captures go here, on this thread
}

bool THandoff::WorkWaiting()
{
    return gWaiting.load() > 0;
}

// Only the first piece of work of a batch wakes the thread; the rest join it.
void THandoff::Post(std::function<void()> Work)
{
    bool WasEmpty = false;
    {
        const std::lock_guard Lock(FMutex);
        WasEmpty = FQueued.empty();
        FQueued.push_back(std::move(Work));
        gWaiting.fetch_add(1);
    }
    if (WasEmpty)
        Wake(FWakeFd);
}

// Runs the batch outside the lock: work may post more, which wakes the thread again, and
// may open a modal loop in which the next batch runs. The batch's buffer then serves as the
// next queue, so that posting rarely allocates. Work must not destroy its own handoff.
void THandoff::RunQueuedWork()
{
    ClearWakeUps(FWakeFd);
    std::vector<std::function<void()>> Batch;
    {
        const std::lock_guard Lock(FMutex);
        Batch.swap(FQueued);
        gWaiting.fetch_sub(int(Batch.size()));
    }
    for (std::function<void()>& Work : Batch) {
        ++FDelivered;
        if (Work)
            Work();
    }
    Batch.clear();
    const std::lock_guard Lock(FMutex);
    if (FQueued.empty() && FQueued.capacity() < Batch.capacity())
        FQueued.swap(Batch);
}
