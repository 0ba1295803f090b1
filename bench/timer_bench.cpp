// Tick accuracy of the game's 33 ms timer: the real timeSetEvent with timeBeginPeriod(1),
// then, in the same run and for the same time, a Qt precise timer on an event loop.
// Deadlines lie on the grid start + n * 33 ms. After a stall of a whole interval or more,
// neither timer catches up in a burst: timeSetEvent drops the missed deadlines and stays
// on the grid, QTimer starts a new interval from the late tick. Each tick's lateness
// (median, p99, max) is taken against the deadline it was due for on the game's schedule
// (bench/TickAttribution.h: a tick late by more than an interval counts as late as it is,
// and no tick is counted against a deadline it would have come more than the resolution
// early for); the deadlines left without a tick are counted as skipped, the ticks that came
// for a deadline already served as shared, and the drift is the last tick's lateness
// against start + (tick count) * 33 ms, in which every lost interval shows.
//
// Then, for the same time again, under a load the benchmark makes itself (one busy thread per
// core, at the default priority, ended by the benchmark), three 33 ms tickers at once: a
// timeSetEvent event whose thread asks for its real-time priority, one whose request is
// refused (it stays at the default, as where no priority can be had), and a bare
// clock_nanosleep thread at the default priority as the reference.
//
//   timer_bench [--seconds N]     (default 15)
#include "bench/TickAttribution.h"
#include "core/TickSchedule.h"
#include "desktops/RealtimePriority.h"
#include "platform/TimeServices.h"

#include <sys/prctl.h>
#include <time.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint32_t kIntervalMs = 33;
constexpr std::uint32_t kResolutionMs = 1;
// The most a tick may come before its deadline: the resolution asked for. A tick is never
// counted against a deadline further ahead of it, so no lateness can be below minus this.
constexpr std::uint32_t kEarlyBoundMs = kResolutionMs;
constexpr int kDefaultSeconds = 15;
// Room for ticks beyond the expected count, so that recording never allocates on the tick path.
constexpr std::size_t kSpareTicks = 64;
// The loaded run's two timer events are armed this far apart, so that their deadlines do not
// fall at the same instants.
constexpr auto kArmingOffset = std::chrono::milliseconds(11);
// The aim for the tick's p99 lateness under load where the priority is granted.
constexpr double kLoadedP99AimMs = 0.3;
// The timer threads' slack while a period is raised; the bare thread asks for the same.
constexpr unsigned long kTightTimerSlackNs = 1;

// The ticks of one timer: each one's arrival, in order.
struct TickRecord {
    Clock::time_point Start;
    std::vector<Clock::time_point> Arrivals;
};

struct Summary {
    std::size_t Ticks = 0;
    std::size_t Skipped = 0;
    std::size_t Shared = 0;
    double MedianMs = 0;
    double P99Ms = 0;
    double MaxMs = 0;
    double DriftMs = 0;
};

std::size_t ExpectedTicks(int Seconds)
{
    return static_cast<std::size_t>(Seconds) * 1000U / kIntervalMs;
}

// Each tick's deadline and lateness: the deadline it was due for on the schedule, never one
// that it would have come more than the timer's resolution early for (bench/TickAttribution.h).
TickAttribution Attribute(const TickRecord& Record)
{
    std::vector<TickTime> arrivals;
    arrivals.reserve(Record.Arrivals.size());
    for (const Clock::time_point arrival : Record.Arrivals)
        arrivals.push_back(std::chrono::duration_cast<TickTime>(arrival - Record.Start));
    return AttributeTicks(arrivals, std::chrono::milliseconds(kIntervalMs), std::chrono::milliseconds(kEarlyBoundMs));
}

double Percentile(const std::vector<double>& Sorted, double Fraction)
{
    const auto index = static_cast<std::size_t>(Fraction * static_cast<double>(Sorted.size() - 1) + 0.5);
    return Sorted[index];
}

Summary Summarise(const TickRecord& Record)
{
    Summary summary;
    summary.Ticks = Record.Arrivals.size();
    if (summary.Ticks == 0)
        return summary;
    const TickAttribution attribution = Attribute(Record);
    summary.Skipped = attribution.Skipped;
    summary.Shared = attribution.Shared;
    std::vector<double> lateness;
    lateness.reserve(attribution.Lateness.size());
    for (const TickTime late : attribution.Lateness)
        lateness.push_back(Ms(late).count());
    summary.DriftMs = Ms(Record.Arrivals.back() - Record.Start).count() -
                      static_cast<double>(summary.Ticks * kIntervalMs);
    std::sort(lateness.begin(), lateness.end());
    summary.MedianMs = Percentile(lateness, 0.5);
    summary.P99Ms = Percentile(lateness, 0.99);
    summary.MaxMs = lateness.back();
    return summary;
}

void RecordTick(std::uint32_t, std::uint32_t, std::uintptr_t User, std::uintptr_t, std::uintptr_t)
{
    auto* const record = reinterpret_cast<TickRecord*>(User);
    if (record->Arrivals.size() < record->Arrivals.capacity())
        record->Arrivals.push_back(Clock::now());
}

// The real scheduling calls, noting whether a request was granted.
class ObservedScheduling final : public ThreadScheduling {
public:
    bool AskRealtime() override
    {
        const bool granted = RealThreadScheduling().AskRealtime();
        (granted ? FGranted : FRefused).fetch_add(1);
        return granted;
    }
    void GiveBack() override { RealThreadScheduling().GiveBack(); }
    const char* Answer() const
    {
        if (FGranted.load() > 0)
            return FRefused.load() > 0 ? "granted to some threads" : "granted";
        return FRefused.load() > 0 ? "refused" : "never asked";
    }

private:
    std::atomic<int> FGranted{0};
    std::atomic<int> FRefused{0};
};

// What a machine without any real-time priority answers.
class RefusedScheduling final : public ThreadScheduling {
public:
    bool AskRealtime() override { return false; }
    void GiveBack() override {}
};

ObservedScheduling gObservedScheduling;
RefusedScheduling gRefusedScheduling;

// One busy thread per core, at the default priority, until the load is ended.
class BusyLoad {
public:
    BusyLoad()
    {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            FThreads.emplace_back([this] { Spin(); });
    }
    ~BusyLoad()
    {
        FStop = true;
        for (std::thread& thread : FThreads)
            thread.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    std::size_t Threads() const { return FThreads.size(); }

private:
    void Spin()
    {
        std::uint64_t sink = 0;
        while (!FStop.load(std::memory_order_relaxed))
            sink = sink * 6364136223846793005ULL + 1442695040888963407ULL;
        FSink.fetch_add(sink, std::memory_order_relaxed);
    }

    std::atomic<bool> FStop{false};
    std::atomic<std::uint64_t> FSink{0};
    std::vector<std::thread> FThreads;
};

std::uint32_t ArmRecorder(TickRecord& Record, ThreadScheduling& Scheduling)
{
    SetThreadScheduling(&Scheduling); // the event keeps the calls in force at its arming
    Record.Start = Clock::now();
    const std::uint32_t id = timeSetEvent(kIntervalMs, kResolutionMs, RecordTick,
                                          reinterpret_cast<std::uintptr_t>(&Record), TIME_PERIODIC);
    SetThreadScheduling(nullptr);
    if (id == 0) {
        std::fprintf(stderr, "timeSetEvent failed\n");
        std::exit(EXIT_FAILURE);
    }
    return id;
}

timespec ToTimespec(Clock::time_point At)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(At.time_since_epoch()).count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The reference: sleeps to each deadline with clock_nanosleep, at the default priority and
// with the timer threads' slack, on the same schedule as the timer events (a tick late by
// less than an interval comes at once, after a longer stall the next grid deadline).
void RunBareSleeper(TickRecord& Record, Clock::time_point End)
{
    prctl(PR_SET_TIMERSLACK, kTightTimerSlackNs, 0UL, 0UL, 0UL);
    const TickTime interval = std::chrono::milliseconds(kIntervalMs);
    for (TickTime due = FirstTickDeadline(interval);;) {
        const Clock::time_point at = Record.Start + due;
        if (at > End)
            return;
        const timespec wake = ToTimespec(at);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
        }
        const Clock::time_point now = Clock::now();
        if (Record.Arrivals.size() < Record.Arrivals.capacity())
            Record.Arrivals.push_back(now);
        due = NextTickDeadline(due, now - Record.Start, interval);
    }
}

struct LoadedRun {
    std::size_t BusyThreads = 0;
    TickRecord Realtime;
    TickRecord Refused;
    TickRecord Bare;
};

LoadedRun RunUnderLoad(int Seconds)
{
    LoadedRun run;
    for (TickRecord* record : {&run.Realtime, &run.Refused, &run.Bare})
        record->Arrivals.reserve(ExpectedTicks(Seconds) + kSpareTicks);
    const BusyLoad load;
    run.BusyThreads = load.Threads();
    timeBeginPeriod(kResolutionMs);
    const std::uint32_t realtime = ArmRecorder(run.Realtime, gObservedScheduling);
    std::this_thread::sleep_for(kArmingOffset);
    const std::uint32_t refused = ArmRecorder(run.Refused, gRefusedScheduling);
    std::this_thread::sleep_for(kArmingOffset);
    run.Bare.Start = Clock::now();
    const Clock::time_point end = run.Realtime.Start + std::chrono::seconds(Seconds);
    std::thread bare(RunBareSleeper, std::ref(run.Bare), end);
    std::this_thread::sleep_until(end);
    timeKillEvent(realtime); // the kills join the timer threads: the records are ours again
    timeKillEvent(refused);
    bare.join();
    timeEndPeriod(kResolutionMs);
    return run;
}

TickRecord RunTimeSetEvent(int Seconds)
{
    TickRecord record;
    record.Arrivals.reserve(ExpectedTicks(Seconds) + kSpareTicks);
    timeBeginPeriod(kResolutionMs);
    const std::uint32_t id = ArmRecorder(record, gObservedScheduling);
    std::this_thread::sleep_until(record.Start + std::chrono::seconds(Seconds));
    timeKillEvent(id); // joins the timer thread: the record is ours again
    timeEndPeriod(kResolutionMs);
    return record;
}

TickRecord RunQtPreciseTimer(int Seconds)
{
    TickRecord record;
    record.Arrivals.reserve(ExpectedTicks(Seconds) + kSpareTicks);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(static_cast<int>(kIntervalMs));
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (record.Arrivals.size() < record.Arrivals.capacity())
            record.Arrivals.push_back(Clock::now());
    });
    QTimer stop;
    stop.setTimerType(Qt::PreciseTimer);
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    record.Start = Clock::now();
    timer.start();
    stop.start(Seconds * 1000);
    QCoreApplication::exec();
    return record;
}

int ParseSeconds(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            const int seconds = std::atoi(argv[i + 1]);
            if (seconds > 0)
                return seconds;
        }
        if (std::strcmp(argv[i], "--seconds") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fprintf(stderr, "usage: %s [--seconds N]   (N > 0, default %d)\n", argv[0], kDefaultSeconds);
            std::exit(EXIT_FAILURE);
        }
    }
    return kDefaultSeconds;
}

void PrintRow(const char* Name, const Summary& S, std::size_t Expected)
{
    const std::string ticks = std::to_string(S.Ticks) + " (" + std::to_string(Expected) + ")";
    std::printf("%-26s %14s %8zu %7zu %10.3f %10.3f %10.3f %10.3f\n", Name, ticks.c_str(), S.Skipped, S.Shared,
                S.MedianMs, S.P99Ms, S.MaxMs, S.DriftMs);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = ParseSeconds(argc, argv);
    QCoreApplication app(argc, argv);
    const std::size_t expected = ExpectedTicks(seconds);

    std::printf("33 ms periodic timer, %d s each. Lateness: against the grid deadline start + n * 33 ms\n"
                "that a tick was due for (never below -%u ms, the resolution); skipped: grid deadlines\n"
                "without a tick; shared: ticks for a deadline already served; drift: the last tick\n"
                "against start + (ticks) * 33 ms.\n",
                seconds, kEarlyBoundMs);
    std::fflush(stdout);
    const Summary mm = Summarise(RunTimeSetEvent(seconds));
    const Summary qt = Summarise(RunQtPreciseTimer(seconds));
    const LoadedRun loaded = RunUnderLoad(seconds);
    const Summary loadedRealtime = Summarise(loaded.Realtime);
    const Summary loadedRefused = Summarise(loaded.Refused);
    const Summary loadedBare = Summarise(loaded.Bare);

    std::printf("%-26s %14s %8s %7s %10s %10s %10s %10s\n", "timer", "ticks (exp.)", "skipped", "shared", "median ms",
                "p99 ms", "max ms", "drift ms");
    PrintRow("timeSetEvent + period 1", mm, expected);
    PrintRow("QTimer Qt::PreciseTimer", qt, expected);
    std::printf("Under load: %zu busy threads (one per core), the three below at once:\n", loaded.BusyThreads);
    PrintRow("loaded timeSetEvent rt", loadedRealtime, expected);
    PrintRow("loaded timeSetEvent default", loadedRefused, expected);
    PrintRow("loaded clock_nanosleep", loadedBare, expected);
    std::printf("real-time priority for the timer thread: %s\n", gObservedScheduling.Answer());
    std::printf("aim, p99 under load <= %.1f ms with the priority: %s\n", kLoadedP99AimMs,
                loadedRealtime.P99Ms <= kLoadedP99AimMs ? "met" : "NOT met");
    if (mm.MedianMs > 0)
        std::printf("median lateness ratio (QTimer / timeSetEvent): %.2f\n", qt.MedianMs / mm.MedianMs);
    else
        std::printf("median lateness ratio (QTimer / timeSetEvent): undefined (timeSetEvent median <= 0)\n");
    return 0;
}
