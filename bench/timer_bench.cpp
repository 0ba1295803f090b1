// Tick accuracy of the game's 33 ms timer: the real timeSetEvent with timeBeginPeriod(1),
// then, in the same run and for the same time, a Qt precise timer on an event loop.
// Deadlines lie on the grid start + n * 33 ms. After a stall of a whole interval or more,
// neither timer catches up in a burst: timeSetEvent drops the missed deadlines and stays
// on the grid, QTimer starts a new interval from the late tick. So each tick's lateness
// (median, p99, max) is taken against the grid deadline it was delivered for, the
// deadlines left without a tick are counted as skipped, and the drift is the last tick's
// lateness against start + (tick count) * 33 ms, in which every lost interval shows.
//
//   timer_bench [--seconds N]     (default 15)
#include "platform/TimeServices.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr std::uint32_t kIntervalMs = 33;
constexpr std::uint32_t kResolutionMs = 1;
constexpr int kDefaultSeconds = 15;
// Room for ticks beyond the expected count, so that recording never allocates on the tick path.
constexpr std::size_t kSpareTicks = 64;

// The ticks of one timer: each one's arrival, in order.
struct TickRecord {
    Clock::time_point Start;
    std::vector<Clock::time_point> Arrivals;
};

struct Summary {
    std::size_t Ticks = 0;
    std::size_t Skipped = 0;
    double MedianMs = 0;
    double P99Ms = 0;
    double MaxMs = 0;
    double DriftMs = 0;
};

std::size_t ExpectedTicks(int Seconds)
{
    return static_cast<std::size_t>(Seconds) * 1000U / kIntervalMs;
}

// The grid deadline (from 1) each tick was delivered for: the latest one it arrived at or
// after, but always later than the previous tick's. A tick that comes before its first
// deadline is early and gets the next one.
std::vector<std::int64_t> GridDeadlines(const TickRecord& Record)
{
    std::vector<std::int64_t> deadlines;
    deadlines.reserve(Record.Arrivals.size());
    std::int64_t previous = 0;
    for (const Clock::time_point arrival : Record.Arrivals) {
        const std::int64_t passed = (arrival - Record.Start) / std::chrono::milliseconds(kIntervalMs);
        previous = std::max(previous + 1, static_cast<std::int64_t>(passed));
        deadlines.push_back(previous);
    }
    return deadlines;
}

std::vector<double> Lateness(const TickRecord& Record, const std::vector<std::int64_t>& Deadlines)
{
    std::vector<double> lateness;
    lateness.reserve(Deadlines.size());
    for (std::size_t n = 0; n < Deadlines.size(); ++n) {
        const Clock::time_point due = Record.Start + std::chrono::milliseconds(kIntervalMs) * Deadlines[n];
        lateness.push_back(Ms(Record.Arrivals[n] - due).count());
    }
    return lateness;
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
    const std::vector<std::int64_t> deadlines = GridDeadlines(Record);
    summary.Skipped = static_cast<std::size_t>(deadlines.back()) - summary.Ticks;
    std::vector<double> lateness = Lateness(Record, deadlines);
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

TickRecord RunTimeSetEvent(int Seconds)
{
    TickRecord record;
    record.Arrivals.reserve(ExpectedTicks(Seconds) + kSpareTicks);
    timeBeginPeriod(kResolutionMs);
    record.Start = Clock::now();
    const std::uint32_t id = timeSetEvent(kIntervalMs, kResolutionMs, RecordTick,
                                          reinterpret_cast<std::uintptr_t>(&record), TIME_PERIODIC);
    if (id == 0) {
        std::fprintf(stderr, "timeSetEvent failed\n");
        std::exit(EXIT_FAILURE);
    }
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
    std::printf("%-26s %14s %8zu %10.3f %10.3f %10.3f %10.3f\n", Name, ticks.c_str(), S.Skipped, S.MedianMs,
                S.P99Ms, S.MaxMs, S.DriftMs);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = ParseSeconds(argc, argv);
    QCoreApplication app(argc, argv);
    const std::size_t expected = ExpectedTicks(seconds);

    std::printf("33 ms periodic timer, %d s each. Lateness: against the grid deadline start + n * 33 ms\n"
                "that a tick was delivered for; skipped: grid deadlines without a tick; drift: the last\n"
                "tick against start + (ticks) * 33 ms.\n",
                seconds);
    std::fflush(stdout);
    const Summary mm = Summarise(RunTimeSetEvent(seconds));
    const Summary qt = Summarise(RunQtPreciseTimer(seconds));

    std::printf("%-26s %14s %8s %10s %10s %10s %10s\n", "timer", "ticks (exp.)", "skipped", "median ms", "p99 ms",
                "max ms", "drift ms");
    PrintRow("timeSetEvent + period 1", mm, expected);
    PrintRow("QTimer Qt::PreciseTimer", qt, expected);
    if (mm.MedianMs > 0)
        std::printf("median lateness ratio (QTimer / timeSetEvent): %.2f\n", qt.MedianMs / mm.MedianMs);
    else
        std::printf("median lateness ratio (QTimer / timeSetEvent): undefined (timeSetEvent median <= 0)\n");
    return 0;
}
