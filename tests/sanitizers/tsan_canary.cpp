// Deliberate data races in our own code, one per way the program reaches code through Qt:
// a slot run by a queued invokeMethod, one run by a direct invokeMethod, and a thread
// started from inside such a slot. Built only under ThreadSanitizer; ctest expects each
// mode to be reported under the project's real suppression file, which proves that the
// suppressions cannot hide a race of ours behind Qt's frames.
//
// The two sides of each race are ordered by a relaxed atomic flag, which orders nothing
// for the sanitizer, so the race is reported on every run, not only when the timing is bad.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

// Visible outside this file, so that the compiler keeps every write to it.
extern int gCanaryShared;
int gCanaryShared = 0;

namespace {

std::atomic<bool> gFirstWriteDone{false};

// Kept out of line so that the sanitizer's report names it.
[[gnu::noinline]] void RacyCanaryWrite(int Value)
{
    gCanaryShared = Value;
}

void WaitForFirstWrite()
{
    while (!gFirstWriteDone.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// Another thread writes first; then a slot run through invokeMethod writes too.
void RaceThroughInvokeMethod(QCoreApplication& App, Qt::ConnectionType Connection)
{
    std::thread Other([] {
        RacyCanaryWrite(1);
        gFirstWriteDone.store(true, std::memory_order_relaxed);
    });
    WaitForFirstWrite();
    QMetaObject::invokeMethod(&App, [] { RacyCanaryWrite(2); }, Connection);
    if (Connection == Qt::QueuedConnection)
        QCoreApplication::processEvents();
    Other.join();
}

// A slot run through a queued invokeMethod starts a thread, which races with this one.
void RaceOnAThreadStartedFromASlot(QCoreApplication& App)
{
    std::thread Started;
    QMetaObject::invokeMethod(
        &App,
        [&Started] {
            Started = std::thread([] {
                RacyCanaryWrite(1);
                gFirstWriteDone.store(true, std::memory_order_relaxed);
            });
        },
        Qt::QueuedConnection);
    QCoreApplication::processEvents();
    WaitForFirstWrite();
    RacyCanaryWrite(2);
    Started.join();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const char* Mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(Mode, "queued") == 0)
        RaceThroughInvokeMethod(App, Qt::QueuedConnection);
    else if (std::strcmp(Mode, "direct") == 0)
        RaceThroughInvokeMethod(App, Qt::DirectConnection);
    else if (std::strcmp(Mode, "thread-from-slot") == 0)
        RaceOnAThreadStartedFromASlot(App);
    else {
        std::fprintf(stderr, "usage: %s queued|direct|thread-from-slot\n", argv[0]);
        return 2;
    }
    std::printf("no race was reported (last value %d)\n", gCanaryShared);
    return 0;
}
