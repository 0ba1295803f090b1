// The default report of errors: one error box at a time. A tick that fails every time, on
// the timer's own thread, brings one box; the reports that come while it is open are counted
// into it, and the game's timer goes on ticking under it.
#include "MMTimer.h"
#include "platform/Application.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

constexpr int PollMs = 5;
constexpr int LimitMs = 20000;
constexpr int ReportsToCount = 20;
const QString TickError = QStringLiteral("tick failed");

// The line that says how many more reports came while the box was open.
const QRegularExpression CountLine(QStringLiteral("^ほかに (\\d+) 件のエラーがありました。$"));

int CountedIn(const QMessageBox& Box)
{
    const QRegularExpressionMatch Match = CountLine.match(Box.informativeText());
    return Match.hasMatch() ? Match.captured(1).toInt() : 0;
}

std::vector<QMessageBox*> OpenErrorBoxes()
{
    std::vector<QMessageBox*> Boxes;
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Box = qobject_cast<QMessageBox*>(Window); Box != nullptr && Box->isVisible())
            Boxes.push_back(Box);
    return Boxes;
}

// Counts the message boxes as they open. Two boxes opened one after the other may lie at
// the same address, so a box is told from the next by its opening, not by where it lies.
class BoxOpenings : public QObject {
public:
    BoxOpenings() { QCoreApplication::instance()->installEventFilter(this); }
    ~BoxOpenings() override { QCoreApplication::instance()->removeEventFilter(this); }
    BoxOpenings(const BoxOpenings&) = delete;
    BoxOpenings& operator=(const BoxOpenings&) = delete;

    int Count() const { return FCount; }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show && qobject_cast<QMessageBox*>(Watched) != nullptr)
            ++FCount;
        return QObject::eventFilter(Watched, Event);
    }

private:
    int FCount = 0;
};

TEST(ErrorReports, ATickThatAlwaysFailsOpensOneBoxAtATime)
{
    ASSERT_FALSE(Application->OnReport) << "this test needs the real error box";
    std::atomic<int> Ticks{0};
    TMMTimer Timer(nullptr);
    Timer.SetEnabled(false);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        ++Ticks;
        throw std::runtime_error(TickError.toStdString());
    });

    std::size_t MostBoxesAtOnce = 0;
    const BoxOpenings Openings;
    QString FirstBoxText;
    QString FirstBoxCount;
    int TicksWhenCounted = 0;
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        const std::vector<QMessageBox*> Boxes = OpenErrorBoxes();
        MostBoxesAtOnce = std::max(MostBoxesAtOnce, Boxes.size());
        if (Boxes.empty()) {
            if (!Timer.Enabled() && Openings.Count() > 0)
                Loop.quit(); // reports still queued would have opened a box by now
            return;
        }
        QMessageBox* const Box = Boxes.front();
        if (Openings.Count() == 1 && Timer.Enabled()) {
            if (CountedIn(*Box) < ReportsToCount)
                return; // let the reports pile up against the open box
            FirstBoxText = Box->text();
            FirstBoxCount = Box->informativeText();
            TicksWhenCounted = Ticks.load();
            Timer.SetEnabled(false);
        }
        Box->accept();
    });
    Poll.start(PollMs);
    QTimer::singleShot(LimitMs, &Loop, &QEventLoop::quit);
    Timer.SetEnabled(true);
    Loop.exec();
    Timer.SetEnabled(false);

    EXPECT_EQ(MostBoxesAtOnce, 1u) << "an error box opened over another";
    EXPECT_EQ(FirstBoxText, TickError);
    const QRegularExpressionMatch Count = CountLine.match(FirstBoxCount);
    ASSERT_TRUE(Count.hasMatch()) << FirstBoxCount.toStdString();
    EXPECT_GE(Count.captured(1).toInt(), ReportsToCount);
    EXPECT_GT(TicksWhenCounted, ReportsToCount) << "the timer went on ticking under the box";
    EXPECT_LE(Openings.Count(), 2) << "the reports queued when the timer stopped come in one more box at most";
    EXPECT_TRUE(OpenErrorBoxes().empty());
}

} // namespace
