// The main window can be closed at any moment: in the middle of a storm of real 1 ms ticks,
// while the result dialog is open, and while the version box is open, also with a game
// running under it. Nothing may crash, every loop must end, and no tick may come once the
// window is gone (AddressSanitizer reports a tick that runs against freed state).
#include "KekkaDlg.h"
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "support/CompressedTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t TickMs = 1;
constexpr int RoundsPerWay = 12;
constexpr std::uint64_t MostTicksBeforeClosing = 20;
constexpr int ModalPollMs = 2;
constexpr int RunLimitMs = 20000; // a run whose loops do not end fails instead of hanging
// Long enough for several ticks, had any event outlived the window.
constexpr auto AfterCloseQuiet = std::chrono::milliseconds(30);

// A stroke that cuts the starting bar, moved along so that successive ones keep cutting.
void CutStroke(TZorbelForm& Form, int Offset)
{
    const QPoint Press(200 + Offset % 100, 100);
    const QPoint Release(Press.x() + 1, 250);
    QTest::mousePress(Form.ZorbelImage, Qt::LeftButton, Qt::NoModifier, Press);
    QTest::mouseMove(Form.ZorbelImage, Release);
    QTest::mouseRelease(Form.ZorbelImage, Qt::LeftButton, Qt::NoModifier, Release);
}

// Waits, stroking the bar, until the timer has ticked Count more times.
void StrokeUntilTicked(TZorbelForm& Form, const CompressedTimeServices& Clock, std::uint64_t Count)
{
    const std::uint64_t Target = Clock.Ticks() + Count;
    for (int Stroke = 0; Clock.Ticks() < Target; ++Stroke)
        CutStroke(Form, Stroke);
}

// Asserts that no timer event is left and none ticks any more.
void ExpectNoTicksAfterwards(const CompressedTimeServices& Clock)
{
    EXPECT_EQ(Clock.ArmedEvents(), 0);
    const std::uint64_t TicksAtClose = Clock.Ticks();
    std::this_thread::sleep_for(AfterCloseQuiet);
    EXPECT_EQ(Clock.Ticks(), TicksAtClose) << "a tick came after the window was gone";
}

// ---------------------------------------------------------------------------------------
// Closing in the middle of the ticks, each way a window can go.

struct StormClosing {
    const char* Name;
    std::function<void(std::unique_ptr<TZorbelForm>&)> Close;
};

const StormClosing StormClosings[] = {
    {"Destroy", [](std::unique_ptr<TZorbelForm>& Form) { Form.reset(); }},
    {"CloseThenDestroy",
     [](std::unique_ptr<TZorbelForm>& Form) {
         Form->close();
         Form.reset();
     }},
    {"ExitCommandThenDeleteLater",
     [](std::unique_ptr<TZorbelForm>& Form) {
         Form->Exit1->trigger();
         QPointer<TZorbelForm> Gone = Form.release();
         Gone->deleteLater();
         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         ASSERT_TRUE(Gone.isNull()) << "the window was not deleted";
     }},
};

class CloseAnytimeStorm : public ::testing::TestWithParam<StormClosing> {
protected:
    CompressedTimeServices Clock{1}; // real time: the game cannot end during a round
    ScopedTimeServices UseClock{Clock};
    std::mt19937 Random{20260101};
};

TEST_P(CloseAnytimeStorm, DuringOneMillisecondTicks)
{
    for (int Round = 0; Round < RoundsPerWay; ++Round) {
        SCOPED_TRACE(testing::Message() << "round " << Round);
        auto Form = std::make_unique<TZorbelForm>();
        Form->MMTimer1->SetInterval(TickMs);
        Form->show();
        Form->N2->trigger();
        ASSERT_EQ(Clock.ArmedEvents(), 1);
        StrokeUntilTicked(*Form, Clock, 1 + Random() % MostTicksBeforeClosing);
        GetParam().Close(Form);
        ExpectNoTicksAfterwards(Clock);
    }
}

INSTANTIATE_TEST_SUITE_P(CloseAnytime, CloseAnytimeStorm, ::testing::ValuesIn(StormClosings),
                         [](const ::testing::TestParamInfo<StormClosing>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---------------------------------------------------------------------------------------
// Closing while a modal window runs its own loop: the program's run must end all the same.

enum class Opened { ResultDialog, VersionBox, VersionBoxDuringGame, ResultDialogAboveVersionBox };

// Where the result dialog is to open, the clock runs 33 times fast, so that the game ends in
// about half a second; elsewhere it runs in real time, so that the game cannot end first.
struct ModalClosing {
    const char* Name;
    Opened What;
    std::uint32_t ClockFactor;
};

const ModalClosing ModalClosings[] = {
    {"ResultDialog", Opened::ResultDialog, 33},
    {"VersionBox", Opened::VersionBox, 1},
    {"VersionBoxDuringGame", Opened::VersionBoxDuringGame, 1},
    {"ResultDialogAboveVersionBox", Opened::ResultDialogAboveVersionBox, 33},
};

class CloseAnytimeModal : public ::testing::TestWithParam<ModalClosing> {
protected:
    // When the moment to close has come, given the modal window on top.
    bool IsTheMoment(QWidget& Modal) const
    {
        const bool ResultOnTop = &Modal == KekkaDispDlg;
        const bool BoxOnTop = qobject_cast<QMessageBox*>(&Modal) != nullptr;
        switch (GetParam().What) {
        case Opened::ResultDialog:
            return ResultOnTop;
        case Opened::VersionBox:
            return BoxOnTop;
        case Opened::VersionBoxDuringGame:
            return BoxOnTop && Clock.Ticks() >= TicksAtStart + TicksUnderTheBox;
        case Opened::ResultDialogAboveVersionBox:
            return ResultOnTop && VersionBoxOpen();
        }
        return false;
    }

    static bool VersionBoxOpen()
    {
        for (QWidget* Window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(Window) != nullptr && Window->isVisible())
                return true;
        return false;
    }

    void Play()
    {
        ZorbelForm->MMTimer1->SetInterval(TickMs);
        const Opened What = GetParam().What;
        if (What != Opened::VersionBox) {
            QTest::mouseClick(ZorbelForm->Button1, Qt::LeftButton);
            TicksAtStart = Clock.Ticks();
            for (int Stroke = 0; Stroke < 5; ++Stroke)
                CutStroke(*ZorbelForm, Stroke);
        }
        if (What != Opened::ResultDialog)
            ZorbelForm->A1->trigger(); // returns only once the run is ending
    }

    static constexpr std::uint64_t TicksUnderTheBox = 20;
    CompressedTimeServices Clock{GetParam().ClockFactor};
    ScopedTimeServices UseClock{Clock};
    std::uint64_t TicksAtStart = 0;
};

TEST_P(CloseAnytimeModal, EndsEveryLoop)
{
    QStringList Reports;
    Application->OnReport = [&](const QString& Message) { Reports << Message; };
    Application->CreateForm(ZorbelForm);
    Application->CreateForm(KekkaDispDlg);
    const QPointer<TZorbelForm> Main = ZorbelForm;
    const QPointer<TKekkaDispDlg> Dialog = KekkaDispDlg;

    bool Closing = false;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        QWidget* const Modal = QApplication::activeModalWidget();
        if (Closing || Modal == nullptr || !Modal->isVisible() || !IsTheMoment(*Modal))
            return;
        Closing = true;
        QTimer::singleShot(0, Main, [&] { Main->close(); });
    });
    Watch.start(ModalPollMs);
    QTimer::singleShot(0, Main, [this] { Play(); });
    QTimer Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Limit.start(RunLimitMs);

    const int ExitCode = Application->Run();
    ZorbelForm = nullptr;
    KekkaDispDlg = nullptr;
    Watch.stop();
    EXPECT_TRUE(Closing) << "the moment to close never came";
    EXPECT_EQ(ExitCode, 0);
    EXPECT_TRUE(Main.isNull()) << "the main window was not destroyed";
    EXPECT_TRUE(Dialog.isNull()) << "the result dialog was not destroyed";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ExpectNoTicksAfterwards(Clock);
    QCoreApplication::processEvents();
    Application->OnReport = nullptr;
    EXPECT_TRUE(Reports.isEmpty()) << Reports.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(CloseAnytime, CloseAnytimeModal, ::testing::ValuesIn(ModalClosings),
                         [](const ::testing::TestParamInfo<ModalClosing>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
