#include "platform/ThreadHandoff.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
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
    gWaiting.fetch_sub(int(FQueued.size() - FNext));
    FQueued.clear(); // the work's captures go here, on this thread
}

bool THandoff::WorkWaiting()
{
    return gWaiting.load() > 0;
}

// Only the first piece of work to wait wakes the thread; the rest join it.
void THandoff::Post(std::function<void()> Work)
{
    bool WasEmpty = false;
    {
        const std::lock_guard Lock(FMutex);
        WasEmpty = FNext == FQueued.size();
        FQueued.push_back(std::move(Work));
        gWaiting.fetch_add(1);
    }
    if (WasEmpty)
        Wake(FWakeFd);
}

// Takes up the oldest piece of work still waiting, if any, and says whether more waits
// behind it. The queue's buffer is kept and its taken part dropped once all is taken, so
// that posting rarely allocates.
bool THandoff::TakeNext(std::function<void()>& Work, bool& MoreWaiting)
{
    const std::lock_guard Lock(FMutex);
    if (FNext == FQueued.size())
        return false;
    Work = std::move(FQueued[FNext++]);
    gWaiting.fetch_sub(1);
    MoreWaiting = FNext != FQueued.size();
    if (!MoreWaiting) {
        FQueued.clear();
        FNext = 0;
    } else if (FNext >= ReservedWork && 2 * FNext >= FQueued.size()) {
        // Work that keeps coming as fast as it runs: the taken part goes before it piles up.
        FQueued.erase(FQueued.begin(), FQueued.begin() + std::ptrdiff_t(FNext));
        FNext = 0;
    }
    return true;
}

// Under the lock, so that a wake-up for work posted from now on is not lost: Post wakes
// only after it has queued its work.
void THandoff::ClearWakeUpsIfNothingWaits()
{
    const std::lock_guard Lock(FMutex);
    if (FNext == FQueued.size())
        ClearWakeUps(FWakeFd);
}

// Runs the work waiting when the thread woke, one piece at a time, in the order posted;
// work posted meanwhile wakes the thread again. A piece of work may open a modal loop (an
// error box, the result dialog): before it runs, the thread is woken again for the work
// behind it, so that this runs inside that loop, in its turn, rather than once the loop has
// ended (the reports behind the first error box would each open a box of their own, one
// after another). Work must not destroy its own handoff.
void THandoff::RunQueuedWork()
{
    ClearWakeUps(FWakeFd);
    std::size_t Batch = 0;
    {
        const std::lock_guard Lock(FMutex);
        Batch = FQueued.size() - FNext;
    }
    bool WokeAgain = false;
    std::function<void()> Work;
    bool MoreWaiting = false;
    for (; Batch > 0 && TakeNext(Work, MoreWaiting); --Batch) {
        if (MoreWaiting) {
            Wake(FWakeFd);
            WokeAgain = true;
        }
        ++FDelivered;
        if (Work)
            Work();
        Work = nullptr;
    }
    // The wake-ups for work that has run meanwhile, here or in a loop it opened, would only
    // wake the thread for nothing.
    if (WokeAgain)
        ClearWakeUpsIfNothingWaits();
}
