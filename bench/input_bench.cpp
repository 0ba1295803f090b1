// The time from a release that cuts to the end of the repaint of the playfield that shows it.
// A game runs on the fake clock (no tick draws meanwhile); each round sends a press and a
// move to the playfield, then the release as a QMouseEvent, and runs the event loop until the
// playfield's paint event has been handled.
//
//   QT_QPA_PLATFORM=offscreen input_bench [--cuts N]     (default 500)
//
// The reference in the same run: a plain widget of the same size that paints a 500x356 image
// the same way, asked to repaint with update(): the least that showing a frame costs on this
// event loop and backing store.
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultCuts = 500;
constexpr int kChipsInFlight = 10;
constexpr int kRoundLimitMs = 2000;
constexpr double kGoalMs = 16.7;
const QPoint kPress{250, 100};
const QPoint kRelease{251, 250};

double Ms(Clock::duration Span)
{
    return std::chrono::duration<double, std::milli>(Span).count();
}

// Handles a widget's paint events itself, to note when each has been painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& Widget) : FWidget(Widget) { Widget.installEventFilter(this); }

    bool Painted() const { return FPainted != Clock::time_point{}; }
    Clock::time_point PaintedAt() const { return FPainted; }
    void Arm() { FPainted = {}; }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != &FWidget || Event->type() != QEvent::Paint)
            return QObject::eventFilter(Watched, Event);
        const bool Handled = Watched->event(Event);
        FPainted = Clock::now();
        return Handled;
    }

private:
    QWidget& FWidget;
    Clock::time_point FPainted{};
};

// The reference: a widget that shows one frame-sized image, as the playfield does.
class PlainFrame : public QWidget {
public:
    PlainFrame() : FFrame(500, 356, QImage::Format_RGB32)
    {
        FFrame.fill(Qt::cyan);
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(FFrame.size());
    }

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        QPainter Painter(this);
        Painter.setClipRegion(Event->region());
        Painter.setCompositionMode(QPainter::CompositionMode_Source);
        Painter.drawImage(0, 0, FFrame);
    }

private:
    QImage FFrame;
};

bool RunUntilPainted(const PaintWatch& Watch)
{
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Watch.Painted())
            Loop.quit();
    });
    Poll.start(0);
    QTimer::singleShot(kRoundLimitMs, &Loop, &QEventLoop::quit);
    Loop.exec();
    return Watch.Painted();
}

void Send(QWidget& Target, QEvent::Type Type, QPoint Where, Qt::MouseButtons Buttons)
{
    QMouseEvent Event(Type, QPointF(Where), Target.mapToGlobal(QPointF(Where)), Qt::LeftButton, Buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&Target, &Event);
}

struct Summary {
    double Median, P99, Max;
};

Summary Summarise(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const auto At = [&](double Fraction) { return Values[std::size_t(Fraction * double(Values.size() - 1) + 0.5)]; };
    return {At(0.5), At(0.99), Values.back()};
}

int ParseCuts(int argc, char** argv)
{
    for (int Arg = 1; Arg + 1 < argc; ++Arg)
        if (std::strcmp(argv[Arg], "--cuts") == 0 && std::atoi(argv[Arg + 1]) > 0)
            return std::atoi(argv[Arg + 1]);
    return kDefaultCuts;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int Cuts = ParseCuts(argc, argv);
    QApplication App(argc, argv);
    TApplication Zorbel;
    Application->Initialize(argc, argv);

    FakeTimeServices Fake; // no tick fires: only the cut draws
    ScopedFakeTimeServices UseFake(Fake);
    TZorbelForm Form;
    TZorbelFormTestAccess Game(Form);
    Form.show();
    PlainFrame Plain;
    Plain.move(600, 0);
    Plain.show();
    QCoreApplication::processEvents();
    PaintWatch Playfield(*Form.ZorbelImage);
    PaintWatch Reference(Plain);
    Form.Button1Click(nullptr);

    std::vector<double> ToPaint, InHandler, ReferenceMs;
    int Accepted = 0;
    for (int Cut = 0; Cut <= Cuts; ++Cut) { // cut 0 warms up and is dropped
        Game.BarLeft() = 96;
        Game.BarLength() = 300;
        if (Game.Chips().size() >= std::size_t(kChipsInFlight))
            Game.Chips().erase(Game.Chips().begin());
        const std::int32_t CountBefore = Game.CutCount();
        Send(*Form.ZorbelImage, QEvent::MouseButtonPress, kPress, Qt::LeftButton);
        Send(*Form.ZorbelImage, QEvent::MouseMove, kRelease, Qt::LeftButton);
        QCoreApplication::processEvents();
        Playfield.Arm();
        const Clock::time_point Released = Clock::now();
        Send(*Form.ZorbelImage, QEvent::MouseButtonRelease, kRelease, Qt::NoButton);
        const Clock::time_point Handled = Clock::now();
        if (!RunUntilPainted(Playfield)) {
            std::fprintf(stderr, "input_bench: cut %d was never painted\n", Cut);
            return EXIT_FAILURE;
        }
        Accepted += Game.CutCount() - CountBefore;

        Reference.Arm();
        const Clock::time_point Asked = Clock::now();
        Plain.update();
        if (!RunUntilPainted(Reference)) {
            std::fprintf(stderr, "input_bench: the reference was never painted\n");
            return EXIT_FAILURE;
        }
        if (Cut > 0) {
            ToPaint.push_back(Ms(Playfield.PaintedAt() - Released));
            InHandler.push_back(Ms(Handled - Released));
            ReferenceMs.push_back(Ms(Reference.PaintedAt() - Asked));
        }
    }
    if (Accepted != Cuts + 1) {
        std::fprintf(stderr, "input_bench: only %d of %d releases cut\n", Accepted, Cuts + 1);
        return EXIT_FAILURE;
    }
    const Summary Total = Summarise(ToPaint);
    const Summary Handler = Summarise(InHandler);
    const Summary Plainly = Summarise(ReferenceMs);
    char Value[96], ReferenceText[96], Ratio[32], Goal[32];
    std::snprintf(Goal, sizeof Goal, "<= %.1f ms", kGoalMs);
    std::snprintf(Value, sizeof Value, "median %.3f, p99 %.3f, max %.3f ms", Total.Median, Total.P99, Total.Max);
    std::snprintf(ReferenceText, sizeof ReferenceText, "plain widget update: median %.3f, p99 %.3f ms",
                  Plainly.Median, Plainly.P99);
    std::snprintf(Ratio, sizeof Ratio, "%.2f", Total.Median / Plainly.Median);
    std::printf("| input | cutting release to playfield painted (%d cuts) | %s | %s | %s | %s | %s |\n", Cuts, Value,
                ReferenceText, Ratio, Goal, Total.P99 <= kGoalMs ? "met" : "NOT met");
    std::snprintf(Value, sizeof Value, "median %.3f, p99 %.3f ms", Handler.Median, Handler.P99);
    std::snprintf(Ratio, sizeof Ratio, "%.0f%% of the total", 100.0 * Handler.Median / Total.Median);
    std::printf("| input | of which the release handler (cut + DrawField) | %s | - | %s | - | - |\n", Value, Ratio);
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
