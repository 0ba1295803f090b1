// Whole games back to back on the real timer thread, with a clock that runs 33 times faster
// than the real one: the tick comes every real millisecond and is 33 ms of game time, so a
// game takes about half a second. Each game is started, played with random strokes (real
// pointer events and direct handler calls), sometimes restarted through the menu command,
// and ended by the event loop, which opens the result dialog; the dialog must report
// exactly the cuts that the count took. Run under ThreadSanitizer and AddressSanitizer by
// the test command, this is also the long check that the two threads keep apart.
#include "KekkaDlg.h"
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "desktops/RealtimePriority.h"
#include "support/CompressedTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t ClockFactor = 33; // a 1 ms tick is 33 ms of game time
constexpr std::uint32_t TickMs = 1;
constexpr int GamesPerRun = 50;
constexpr int ModalPollMs = 2;
constexpr int EventSliceMs = 1;            // the event loop runs this long between two actions
constexpr auto GameLimit = std::chrono::seconds(10); // a game that has not ended by then hangs
constexpr std::int32_t StartBarLeft = 96;
constexpr std::int32_t StartBarLength = 300;
const QString ResultSuffix = QStringLiteral("切れでした！");

// Runs the event loop for Ms milliseconds, so that it empties its queue and reaches the
// idle notification, as the program's loop does between two inputs.
void RunEventsFor(int Ms)
{
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

struct SoakRun {
    const char* Name;
    std::uint32_t Seed;
    bool RefusePriority; // the timer thread's real-time priority refused, as on most desktops
};

const SoakRun SoakRuns[] = {
    {"First50", 1, false}, {"Second50", 2, false}, {"Third50", 3, false}, {"Fourth50", 4, false},
    {"PriorityRefused50", 5, true},
};

// Refuses every real-time request of the timer threads armed while it is installed.
class RefusedPriority final : public ThreadScheduling {
public:
    RefusedPriority() { SetThreadScheduling(this); }
    ~RefusedPriority() override { SetThreadScheduling(nullptr); }
    RefusedPriority(const RefusedPriority&) = delete;
    RefusedPriority& operator=(const RefusedPriority&) = delete;
    bool AskRealtime() override { return false; }
    void GiveBack() override {}
};

class SoakFixture : public ::testing::Test {
protected:
    SoakFixture()
    {
        KekkaDispDlg = new TKekkaDispDlg;
        Form = std::make_unique<TZorbelForm>(); // after the clock: its timer reads the device
        Game = std::make_unique<TZorbelFormTestAccess>(*Form);
        Form->MMTimer1->SetInterval(TickMs);
        Application->OnReport = [this](const QString& Message) { Reports << Message; };
        QObject::connect(&DialogCloser, &QTimer::timeout, [this] { CloseResultDialog(); });
        DialogCloser.start(ModalPollMs);
        Form->show();
    }

    ~SoakFixture() override
    {
        DialogCloser.stop();
        Game.reset();
        Form.reset();
        delete KekkaDispDlg;
        KekkaDispDlg = nullptr;
        QCoreApplication::processEvents();
        Application->OnReport = nullptr;
    }

    // From a timer inside the dialog's own loop: record what it reports, then press Enter.
    void CloseResultDialog()
    {
        QWidget* const Modal = QApplication::activeModalWidget();
        if (Modal != KekkaDispDlg || !Modal->isVisible())
            return;
        ResultsShown << KekkaDispDlg->Label1->text();
        QTest::keyClick(Modal->windowHandle(), Qt::Key_Return);
    }

    std::int32_t CutCount()
    {
        const auto Hold = Game->Hold();
        return Game->CutCount();
    }

    // A nearly vertical stroke near the bar: many cut, some drift too far or miss a row.
    void RandomStroke()
    {
        const QPoint Press(int(80 + Random() % 340), int(120 + Random() % 50));
        const QPoint Release(Press.x() + int(Random() % 25) - 12, int(190 + Random() % 70));
        if (Random() % 2 == 0) {
            QTest::mousePress(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, Press);
            QTest::mouseMove(Form->ZorbelImage, Release);
            QTest::mouseRelease(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, Release);
        } else {
            Game->Stroke({Press.x(), Press.y()}, {Release.x(), Release.y()});
        }
    }

    void StartGame()
    {
        if (Random() % 2 == 0)
            QTest::mouseClick(Form->Button1, Qt::LeftButton);
        else
            Form->N2->trigger();
    }

    // Plays one game to its result; answers the number of cuts the count took.
    int PlayOneGame()
    {
        const qsizetype ResultsBefore = ResultsShown.size();
        StartGame();
        EXPECT_TRUE(Game->IsRunning());
        int Accepted = 0;
        bool Restarted = false;
        const auto Deadline = std::chrono::steady_clock::now() + GameLimit;
        while (ResultsShown.size() == ResultsBefore || !Form->Button1->isVisible()) {
            const unsigned Action = Random() % 100;
            if (Action < 80) {
                const std::int32_t Before = CutCount();
                RandomStroke();
                const std::int32_t After = CutCount();
                EXPECT_TRUE(After == Before || After == Before + 1) << Before << " -> " << After;
                Accepted += After - Before;
            } else if (Action < 82 && !Restarted) {
                Form->N2->trigger(); // the menu command restarts the bar and the clock, keeps the count
                Restarted = true;
            } else {
                QTest::mouseMove(Form->ZorbelImage, QPoint(int(Random() % 500), int(Random() % 356)));
            }
            RunEventsFor(EventSliceMs);
            if (std::chrono::steady_clock::now() > Deadline) {
                ADD_FAILURE() << "the game did not end";
                break;
            }
        }
        return Accepted;
    }

    void ExpectReset()
    {
        const auto Hold = Game->Hold();
        EXPECT_FALSE(Game->IsRunning());
        EXPECT_EQ(Game->CutCount(), 0);
        EXPECT_EQ(Game->Elapsed(), 0u);
        EXPECT_TRUE(Game->Chips().empty());
        EXPECT_EQ(Game->BarLeft(), StartBarLeft);
        EXPECT_EQ(Game->BarLength(), StartBarLength);
        EXPECT_FALSE(Game->Dragging());
    }

    CompressedTimeServices Clock{ClockFactor};
    ScopedTimeServices UseClock{Clock};
    std::optional<RefusedPriority> Refused; // outlives the form, and so every event it arms
    std::unique_ptr<TZorbelForm> Form;
    std::unique_ptr<TZorbelFormTestAccess> Game;
    std::mt19937 Random;
    QTimer DialogCloser;
    QStringList ResultsShown;
    QStringList Reports;
};

class Soak : public SoakFixture, public ::testing::WithParamInterface<SoakRun> {};

TEST_P(Soak, GamesBackToBackReportTheirCuts)
{
    if (GetParam().RefusePriority)
        Refused.emplace();
    Random.seed(GetParam().Seed);
    int TotalCuts = 0;
    for (int Number = 1; Number <= GamesPerRun; ++Number) {
        SCOPED_TRACE(testing::Message() << "game " << Number);
        const int Accepted = PlayOneGame();
        TotalCuts += Accepted;
        ASSERT_EQ(ResultsShown.size(), Number) << "one result dialog per game";
        ASSERT_EQ(ResultsShown.back(), QString::number(Accepted) + ResultSuffix);
        ExpectReset();
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(TotalCuts, GamesPerRun) << "the strokes hardly ever cut: the soak tested little";
    EXPECT_EQ(Clock.ArmedEvents(), 0);
    EXPECT_TRUE(Reports.isEmpty()) << Reports.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Soak, Soak, ::testing::ValuesIn(SoakRuns),
                         [](const ::testing::TestParamInfo<SoakRun>& Info) { return std::string(Info.param.Name); });

// A tick that throws now and then is reported on the user-interface thread, and the games
// go on to their results with the right counts.
using SoakFaults = SoakFixture;

TEST_F(SoakFaults, TicksThatThrowAreReportedAndTheGamesGoOn)
{
    constexpr int ThrowEvery = 10;
    constexpr int Games = 3;
    const QString Failure = QStringLiteral("tick failed");
    std::atomic<int> Ticks{0};
    std::atomic<int> Thrown{0};
    const TNotifyEvent GameTick = Form->MMTimer1->OnTimer();
    Form->MMTimer1->SetOnTimer([&Ticks, &Thrown, GameTick](TObject* Sender) {
        if (++Ticks % ThrowEvery == 0) {
            ++Thrown;
            throw std::runtime_error("tick failed");
        }
        GameTick(Sender);
    });
    for (int Number = 1; Number <= Games; ++Number) {
        SCOPED_TRACE(testing::Message() << "game " << Number);
        const int Accepted = PlayOneGame();
        ASSERT_EQ(ResultsShown.size(), Number);
        ASSERT_EQ(ResultsShown.back(), QString::number(Accepted) + ResultSuffix);
        ExpectReset();
    }
    QCoreApplication::processEvents(); // the reports of the last failures are on their way
    EXPECT_GE(Thrown.load(), Games) << "too few ticks came to test the failures";
    EXPECT_EQ(Reports.size(), Thrown.load()) << "not every failing tick was reported";
    for (const QString& Report : Reports)
        EXPECT_EQ(Report, Failure);
}

} // namespace
