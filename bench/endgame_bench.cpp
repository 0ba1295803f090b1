// The time from the tick that finds the game's time up to the result dialog on screen.
// A game is started on the fake clock, the clock is put past the limit, and the time-up tick
// is fired from a thread of its own, as the real timer's thread fires it, while the event loop
// sleeps. The dialog counts as on screen at its show event and, later, at its first paint.
//
//   QT_QPA_PLATFORM=offscreen endgame_bench [--rounds N]     (default 50)
//
// The reference in the same run: a plain QDialog opened by exec() from an event that a
// thread posts to the sleeping loop, the least that any dialog opened this way costs.
#include "KekkaDlg.h"
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 50;
constexpr std::uint32_t kGameLengthMs = 15000;
constexpr auto kLoopAsleep = std::chrono::milliseconds(5); // the loop is waiting when the tick comes
constexpr int kRoundLimitMs = 5000;
constexpr double kGoalMs = 33.0;

double Ms(Clock::duration Span)
{
    return std::chrono::duration<double, std::milli>(Span).count();
}

// Notes when a dialog is shown and first painted, and closes it once painted.
class DialogWatch : public QObject {
public:
    explicit DialogWatch(QDialog& Dialog) : FDialog(Dialog) { Dialog.installEventFilter(this); }

    void Arm()
    {
        FShown = {};
        FPainted = {};
    }
    Clock::time_point Shown() const { return FShown; }
    Clock::time_point Painted() const { return FPainted; }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &FDialog && Event->type() == QEvent::Show && FShown == Clock::time_point{})
            FShown = Clock::now();
        if (Watched == &FDialog && Event->type() == QEvent::Paint && FPainted == Clock::time_point{}) {
            const bool Handled = Watched->event(Event); // the paint itself belongs to the time
            FPainted = Clock::now();
            QTimer::singleShot(0, &FDialog, [this] { FDialog.done(QDialog::Accepted); });
            return Handled;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QDialog& FDialog;
    Clock::time_point FShown{};
    Clock::time_point FPainted{};
};

// Runs the event loop until Done() holds; false if it took too long.
template <class Predicate>
bool RunUntil(Predicate Done)
{
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    Poll.start(1);
    QTimer::singleShot(kRoundLimitMs, &Loop, &QEventLoop::quit);
    Loop.exec();
    return Done();
}

struct Sample {
    double ShownMs;
    double PaintedMs;
};

struct Summary {
    double ShownMedian, ShownMax, PaintedMedian, PaintedMax;
};

Summary Summarise(const std::vector<Sample>& Samples)
{
    std::vector<double> Shown, Painted;
    for (const Sample& Each : Samples) {
        Shown.push_back(Each.ShownMs);
        Painted.push_back(Each.PaintedMs);
    }
    std::sort(Shown.begin(), Shown.end());
    std::sort(Painted.begin(), Painted.end());
    return {Shown[Shown.size() / 2], Shown.back(), Painted[Painted.size() / 2], Painted.back()};
}

// One game's end: the time-up tick from another thread, the idle path, the result dialog.
bool GameEndRound(TZorbelForm& Form, FakeTimeServices& Fake, DialogWatch& Watch, Sample& Out)
{
    TZorbelFormTestAccess Game(Form);
    Form.Button1Click(nullptr);
    Fake.SetTime(Game.StartTime() + kGameLengthMs + 1);
    Watch.Arm();
    std::atomic<Clock::rep> Fired{0};
    std::thread Timer([&] {
        std::this_thread::sleep_for(kLoopAsleep);
        Fired = Clock::now().time_since_epoch().count();
        Fake.FireAll();
    });
    const bool Ended = RunUntil([&] { return Watch.Painted() != Clock::time_point{} && Form.Button1->isVisible(); });
    Timer.join();
    const Clock::time_point Tick{Clock::duration(Fired.load())};
    Out = {Ms(Watch.Shown() - Tick), Ms(Watch.Painted() - Tick)};
    return Ended;
}

// The reference: a thread posts to the sleeping loop, whose handler opens a plain dialog.
bool PlainDialogRound(QDialog& Plain, DialogWatch& Watch, Sample& Out)
{
    Watch.Arm();
    QObject Receiver;
    std::atomic<Clock::rep> Posted{0};
    bool Closed = false;
    std::thread Poster([&] {
        std::this_thread::sleep_for(kLoopAsleep);
        Posted = Clock::now().time_since_epoch().count();
        QMetaObject::invokeMethod(&Receiver, [&] {
            Plain.exec();
            Closed = true;
        }, Qt::QueuedConnection);
    });
    const bool Ended = RunUntil([&] { return Closed; });
    Poster.join();
    const Clock::time_point Start{Clock::duration(Posted.load())};
    Out = {Ms(Watch.Shown() - Start), Ms(Watch.Painted() - Start)};
    return Ended;
}

int ParseRounds(int argc, char** argv)
{
    for (int Arg = 1; Arg + 1 < argc; ++Arg)
        if (std::strcmp(argv[Arg], "--rounds") == 0 && std::atoi(argv[Arg + 1]) > 0)
            return std::atoi(argv[Arg + 1]);
    return kDefaultRounds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int Rounds = ParseRounds(argc, argv);
    QApplication App(argc, argv);
    TApplication Zorbel;
    Application->Initialize(argc, argv);

    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake(Fake);
    KekkaDispDlg = new TKekkaDispDlg;
    {
        TZorbelForm Form;
        Form.show();
        QDialog Plain;
        Plain.resize(KekkaDispDlg->size());
        new QPushButton(QStringLiteral("OK"), &Plain);
        DialogWatch ResultWatch(*KekkaDispDlg);
        DialogWatch PlainWatch(Plain);

        std::vector<Sample> Results, Plains;
        for (int Round = 0; Round <= Rounds; ++Round) { // round 0 warms up both and is dropped
            Sample Result{}, Reference{};
            if (!GameEndRound(Form, Fake, ResultWatch, Result) || !PlainDialogRound(Plain, PlainWatch, Reference)) {
                std::fprintf(stderr, "endgame_bench: round %d did not end\n", Round);
                return EXIT_FAILURE;
            }
            if (Round > 0) {
                Results.push_back(Result);
                Plains.push_back(Reference);
            }
        }
        const Summary R = Summarise(Results);
        const Summary P = Summarise(Plains);
        char Value[96], Reference[96], Ratio[32], Goal[32];
        std::snprintf(Goal, sizeof Goal, "<= %.0f ms", kGoalMs);
        std::snprintf(Value, sizeof Value, "median %.2f ms, max %.2f ms", R.ShownMedian, R.ShownMax);
        std::snprintf(Reference, sizeof Reference, "plain dialog: median %.2f, max %.2f ms", P.ShownMedian,
                      P.ShownMax);
        std::snprintf(Ratio, sizeof Ratio, "%.2f", R.ShownMedian / P.ShownMedian);
        std::printf("| endgame | time-up tick to result dialog shown (%d rounds) | %s | %s | %s | %s | %s |\n", Rounds,
                    Value, Reference, Ratio, Goal, R.ShownMax <= kGoalMs ? "met" : "NOT met");
        std::snprintf(Value, sizeof Value, "median %.2f ms, max %.2f ms", R.PaintedMedian, R.PaintedMax);
        std::snprintf(Reference, sizeof Reference, "plain dialog: median %.2f, max %.2f ms", P.PaintedMedian,
                      P.PaintedMax);
        std::snprintf(Ratio, sizeof Ratio, "%.2f", R.PaintedMedian / P.PaintedMedian);
        std::printf("| endgame | time-up tick to result dialog painted (%d rounds) | %s | %s | %s | %s | %s |\n", Rounds,
                    Value, Reference, Ratio, Goal, R.PaintedMax <= kGoalMs ? "met" : "NOT met");
    }
    delete KekkaDispDlg;
    KekkaDispDlg = nullptr;
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
