// The flow of a game through the main window's own input: START!, Enter, the menu command
// and Ctrl+R start it; strokes of the pointer cut the bar; the timer's ticks move the chips
// and end the game; the result dialog reports the count, and the playfield is reset.
//
// The time services are the fake ones: the clock moves and the timer ticks only when a test
// says so, on the test's own thread. The end of a game runs from the event loop, as in the
// program, and the modal windows that it opens are answered from timers inside their loops.
#include "KekkaDlg.h"
#include "MMTimer.h"
#include "ZorbelMainUnit.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "support/FakeTimeServices.h"
#include "support/ScoreboardReference.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t TickMs = 33;
constexpr std::uint32_t GameLengthMs = 15000;
constexpr std::int32_t StartBarLeft = 96;
constexpr std::int32_t StartBarLength = 300;
constexpr std::uint32_t GameStartClock = 5000; // a start away from 0, so that FStartTime shows
const QString ResultSuffix = QStringLiteral("切れでした！");
const QString NoTimerMessage = QStringLiteral("タイマーを取得できません");
const QString VersionText = QStringLiteral("ゾルベル Version 1.00");
const QString ProgramTitle = QStringLiteral("ゾルベル");
constexpr TColor32 FieldBackground = 0xFFC8FFFF;
constexpr TColor32 BarGreen = 0xFF10C820;
constexpr TColor32 BoardColour = 0xFFE6E6C8;
constexpr TColor32 KnifeWhite = 0xFFFFFFFF;

using Texts = std::vector<std::string>;

// How long a test lets the event loop run before it gives up waiting.
constexpr int LoopLimitMs = 5000;
// How often the modal windows are looked at while they are open.
constexpr int ModalPollMs = 5;
// How long a loop with nothing to do is left alone to show that it stays asleep.
constexpr int QuietMs = 300;

// A stroke that cuts the starting bar (mid 251, the right piece flies), and one that drifts
// 20 pixels and does not.
const QPoint CutPress{250, 100};
const QPoint CutThrough{251, 175};
const QPoint CutRelease{252, 250};
const QPoint DriftPress{300, 100};
const QPoint DriftRelease{320, 250};
// A column that still lies on the bar after the cut above.
constexpr int SecondCutX = 150;

// Runs the event loop until Done() holds or the limit passes; answers Done().
bool RunEventsUntil(const std::function<bool()>& Done, int LimitMs = LoopLimitMs)
{
    if (Done())
        return true;
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    Poll.start(ModalPollMs);
    QTimer Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Limit.start(LimitMs);
    Loop.exec();
    return Done();
}

// Runs the program's own loop until its last window closes and answers its exit code; a run
// that does not end within the limit ends with 1 instead of hanging. The forms are gone
// afterwards.
int RunProgramToItsEnd()
{
    QTimer Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Limit.start(LoopLimitMs);
    const int ExitCode = Application->Run();
    // Closing the last window also posted the application a Quit event, which the ended run
    // leaves queued; delivered outside any loop, it would end every later loop at once.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    ZorbelForm = nullptr;
    KekkaDispDlg = nullptr;
    return ExitCode;
}

// Answers each modal window while it is open on top: React is called with it from a timer
// inside its loop, again and again until it closes, with the number of calls so far.
class ModalHand {
public:
    using Reaction = std::function<void(QWidget& Modal, int Call)>;

    explicit ModalHand(Reaction React) : FReact(std::move(React))
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Look(); });
        FPoll.start(ModalPollMs);
    }

    int Calls() const { return FCalls; }

private:
    void Look()
    {
        QWidget* const Modal = QApplication::activeModalWidget();
        if (Modal == nullptr || !Modal->isVisible())
            return;
        FReact(*Modal, FCalls++);
    }

    Reaction FReact;
    QTimer FPoll;
    int FCalls = 0;
};

// Counts the activations of one window as they are delivered to it.
class ActivationCatcher : public QObject {
public:
    explicit ActivationCatcher(QWidget& Window) : FWindow(Window) { FWindow.installEventFilter(this); }
    ~ActivationCatcher() override { FWindow.removeEventFilter(this); }
    ActivationCatcher(const ActivationCatcher&) = delete;
    ActivationCatcher& operator=(const ActivationCatcher&) = delete;

    int Count() const { return FCount; }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &FWindow && Event->type() == QEvent::WindowActivate)
            ++FCount;
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWidget& FWindow;
    int FCount = 0;
};

// Every report that reaches the application's default report, in place of its error box.
class ReportRecorder {
public:
    struct Report {
        QString Message;
        QThread* Thread;
    };

    ReportRecorder()
    {
        Application->OnReport = [this](const QString& Message) {
            FReports.push_back({Message, QThread::currentThread()});
        };
    }
    ~ReportRecorder()
    {
        QCoreApplication::processEvents(); // reports still queued from another thread land here
        Application->OnReport = nullptr;
    }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& Reports() const { return FReports; }
    // The messages as UTF-8, so that a failure prints them readably.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> Messages;
        for (const Report& Each : FReports)
            Messages.push_back(Each.Message.toStdString());
        return Messages;
    }

private:
    std::vector<Report> FReports;
};

// The result dialog as the program has it: one instance in KekkaDispDlg, hidden until the
// end of a game. Records the text that each showing opens with.
class ResultDialogInstance : public QObject {
public:
    ResultDialogInstance() : FDialog(std::make_unique<TKekkaDispDlg>())
    {
        KekkaDispDlg = FDialog.get();
        FDialog->installEventFilter(this);
    }
    ~ResultDialogInstance() override { KekkaDispDlg = nullptr; }

    TKekkaDispDlg& operator*() const { return *FDialog; }
    TKekkaDispDlg* operator->() const { return FDialog.get(); }
    const std::vector<std::string>& TextsShown() const { return FTextsShown; }
    // Called at every showing, right after the text has been recorded.
    std::function<void()> OnShow;

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == FDialog.get() && Event->type() == QEvent::Show) {
            FTextsShown.push_back(FDialog->Label1->text().toStdString());
            if (OnShow)
                OnShow();
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::unique_ptr<TKekkaDispDlg> FDialog;
    std::vector<std::string> FTextsShown;
};

// Every table row below has a Name, which names the test case and is what a failure prints.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& Info)
{
    return Info.param.Name;
}

std::string ResultText(int Count)
{
    return (QString::number(Count) + ResultSuffix).toStdString();
}

// A key pressed and released on a window as the window system delivers it: to the focus
// widget, with shortcuts and modal blocking applied on the way.
void PressKey(QWidget& Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QTest::keyClick(Window.windowHandle(), Key, Modifiers);
}

// The repeat of a held key, as the window system sends it while the key stays down: to
// Receiver (the widget with the focus), with the shortcuts tried first.
void PressRepeated(QWidget& Receiver, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                   const QString& Text = QString())
{
    QTest::simulateEvent(&Receiver, true, Key, Modifiers, Text, true);
}

// ---------------------------------------------------------------------------------------
// A main window on the fake time services, with the result dialog and a report recorder.

class GameFlowFixture : public ::testing::Test {
protected:
    GameFlowFixture()
    {
        Fake.SetTime(GameStartClock);
        // Count the idle notifications that reach the window, to know when one has run.
        ApplicationEvents1Idle = Form->ApplicationEvents1->OnIdle;
        Form->ApplicationEvents1->OnIdle = [this](TObject* Sender, bool& Done) {
            ++IdleCalls;
            ApplicationEvents1Idle(Sender, Done);
            if (QuitOnIdle != nullptr)
                QuitOnIdle->quit();
        };
    }

    void ShowActive()
    {
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // A stroke made of real pointer events on the playfield, through the given points.
    void StrokeOnPlayfield(QPoint Press, QPoint Through, QPoint Release)
    {
        QTest::mousePress(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, Press);
        QTest::mouseMove(Form->ZorbelImage, Through);
        QTest::mouseMove(Form->ZorbelImage, Release);
        QTest::mouseRelease(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, Release);
    }
    void CutOnce() { StrokeOnPlayfield(CutPress, CutThrough, CutRelease); }
    void CutTwice()
    {
        CutOnce();
        StrokeOnPlayfield({SecondCutX, 100}, {SecondCutX, 175}, {SecondCutX + 1, 250});
    }

    void ClickStart() { QTest::mouseClick(Form->Button1, Qt::LeftButton); }
    // START! is shown in the window, whether or not the window itself is on screen.
    bool StartShown() const { return Form->Button1->isVisibleTo(Form.get()); }

    // One tick of the game's timer, with the clock moved on by Ms first.
    void Tick(std::uint32_t Ms = TickMs)
    {
        Fake.Advance(Ms);
        ASSERT_EQ(Fake.FireAll(), 1u) << "the game's timer is not armed";
    }
    // The first tick past the limit: it only raises the time-up flag.
    void TimeUpTick()
    {
        Fake.SetTime(Game.StartTime() + GameLengthMs + 1);
        ASSERT_EQ(Fake.FireAll(), 1u);
        ASSERT_TRUE(Game.TimeUp());
    }

    // Runs the event loop until the next idle notification has run and the loop has found
    // nothing more to do, so that it sleeps until the next event comes.
    void RunUntilQuiet()
    {
        QEventLoop Loop;
        QuitOnIdle = &Loop;
        QTimer Limit;
        Limit.setSingleShot(true);
        QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
        Limit.start(LoopLimitMs);
        const int Before = IdleCalls;
        Loop.exec();
        QuitOnIdle = nullptr;
        EXPECT_GT(IdleCalls, Before) << "no idle notification came";
    }

    // Runs the event loop, with no timer of this test firing before the result dialog
    // opens, until the dialog has been closed with OK and START! is back. Answers whether
    // the dialog opened of itself, before the limit's timer woke the loop.
    bool ResultOpensUnprompted()
    {
        QEventLoop Loop;
        bool LimitPassed = false;
        QTimer Limit;
        Limit.setSingleShot(true);
        QObject::connect(&Limit, &QTimer::timeout, &Loop, [&] {
            LimitPassed = true;
            Loop.quit();
        });
        QTimer Back; // started only once the dialog is open
        QObject::connect(&Back, &QTimer::timeout, &Loop, [&] {
            if (StartShown())
                Loop.quit();
        });
        bool Unprompted = false;
        Dialog.OnShow = [&] {
            Unprompted = !LimitPassed;
            Back.start(ModalPollMs);
            QMetaObject::invokeMethod(
                &Loop, [this] { Dialog->OKBtn->click(); }, Qt::QueuedConnection);
        };
        Limit.start(LoopLimitMs);
        Loop.exec();
        Dialog.OnShow = nullptr;
        return Unprompted;
    }

    // Runs the end of the game from the event loop, closing the result dialog by Close
    // once it is open; answers whether START! came back.
    bool RunEndOfGame(const std::function<void(TKekkaDispDlg&)>& Close)
    {
        ModalHand Hand([&](QWidget& Modal, int) {
            if (&Modal == &*Dialog)
                Close(*Dialog);
        });
        return RunEventsUntil([&] { return StartShown(); });
    }
    bool RunEndOfGameClosingWithEnter()
    {
        return RunEndOfGame([](TKekkaDispDlg& Shown) { PressKey(Shown, Qt::Key_Return); });
    }

    // The state right after a result, and at program start.
    void ExpectIdleAndReset()
    {
        EXPECT_EQ(Game.CutCount(), 0);
        EXPECT_EQ(Game.Elapsed(), 0u);
        EXPECT_TRUE(Game.Chips().empty());
        EXPECT_EQ(Game.BarLeft(), StartBarLeft);
        EXPECT_EQ(Game.BarLength(), StartBarLength);
        EXPECT_FALSE(Game.TimeUp());
        EXPECT_FALSE(Game.Dragging());
        EXPECT_TRUE(StartShown());
        EXPECT_FALSE(Game.IsRunning());
        EXPECT_TRUE(Fake.ArmedEvents().empty());
        EXPECT_TRUE(Fake.PeriodsBalanced());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    void ExpectRunning()
    {
        EXPECT_TRUE(Game.IsRunning());
        EXPECT_FALSE(StartShown());
        EXPECT_EQ(Fake.ArmedEvents().size(), 1u);
    }

    ReportRecorder Recorder;
    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    ResultDialogInstance Dialog;
    std::unique_ptr<TZorbelForm> Form = std::make_unique<TZorbelForm>(); // after the fake: its timer reads the device
    TZorbelFormTestAccess Game{*Form};
    TIdleEvent ApplicationEvents1Idle;
    int IdleCalls = 0;
    QEventLoop* QuitOnIdle = nullptr;
};

// ---------------------------------------------------------------------------------------
// Whole games, started in each of the ways a player has.

struct StartWay {
    const char* Name;
    std::function<void(TZorbelForm&)> Start;
};
void PrintTo(const StartWay& Row, std::ostream* Out) { *Out << Row.Name; }

const StartWay StartWays[] = {
    {"StartButton", [](TZorbelForm& Form) { QTest::mouseClick(Form.Button1, Qt::LeftButton); }},
    {"Enter", [](TZorbelForm& Form) { PressKey(Form, Qt::Key_Return); }},
    {"KeypadEnter", [](TZorbelForm& Form) { PressKey(Form, Qt::Key_Enter, Qt::KeypadModifier); }},
    {"MenuCommand", [](TZorbelForm& Form) { Form.N2->trigger(); }},
    {"CtrlR", [](TZorbelForm& Form) { QTest::keyClick(&Form, Qt::Key_R, Qt::ControlModifier); }},
};

class GameFlowWholeGame : public GameFlowFixture, public ::testing::WithParamInterface<StartWay> {};

// Two games in a row: one with a cut, then one with none, each started the same way.
TEST_P(GameFlowWholeGame, StartsPlaysEndsAndResets)
{
    const int CutsPerGame[] = {1, 0};
    for (const int Cuts : CutsPerGame) {
        SCOPED_TRACE(testing::Message() << "game with " << Cuts << " cut(s)");
        ShowActive(); // again after a result: the closed dialog leaves no window active here
        ExpectIdleAndReset();
        const std::uint32_t StartedAt = Fake.GetTime();
        GetParam().Start(*Form);
        ExpectRunning();
        EXPECT_EQ(Game.StartTime(), StartedAt);
        const std::vector<SetEventCall> Armed = Fake.SetEventCalls();
        ASSERT_FALSE(Armed.empty());
        EXPECT_EQ(Armed.back().Delay, TickMs);
        EXPECT_EQ(Armed.back().EventType, TIME_PERIODIC);

        // While the game runs START! is hidden, and Enter does nothing.
        Fake.Advance(7);
        PressKey(*Form, Qt::Key_Return);
        EXPECT_EQ(Game.StartTime(), StartedAt);
        EXPECT_EQ(Fake.SetEventCalls().size(), Armed.size());
        EXPECT_FALSE(StartShown());

        for (int Cut = 0; Cut < Cuts; ++Cut)
            CutOnce();
        StrokeOnPlayfield(DriftPress, {310, 175}, DriftRelease);
        EXPECT_EQ(Game.CutCount(), Cuts);
        ASSERT_EQ(Game.Chips().size(), std::size_t(Cuts));

        // Ticks move the chips and keep the time.
        for (int Each = 0; Each < 3; ++Each) {
            const std::vector<TZorbelChip> Before = Game.Chips();
            Tick();
            EXPECT_EQ(Game.Elapsed(), Fake.GetTime() - StartedAt);
            for (std::size_t Index = 0; Index < Before.size(); ++Index)
                EXPECT_NE(Game.Chips()[Index].Pos(), Before[Index].Pos());
        }

        TimeUpTick();
        EXPECT_GT(Game.Elapsed(), GameLengthMs);
        EXPECT_TRUE(Game.IsRunning()) << "the tick only raises the flag";

        std::uint32_t ElapsedWhileShown = 0;
        ASSERT_TRUE(RunEndOfGame([&](TKekkaDispDlg& Shown) {
            ElapsedWhileShown = Game.Elapsed();
            EXPECT_FALSE(Game.IsRunning()) << "the timer stops before the dialog opens";
            PressKey(Shown, Qt::Key_Return);
        }));
        EXPECT_EQ(ElapsedWhileShown, GameLengthMs) << "the final frame shows 15.00";
        ExpectIdleAndReset();
        Fake.Advance(1000);
    }
    EXPECT_EQ(Dialog.TextsShown(), (Texts{ResultText(1), ResultText(0)}));
    EXPECT_TRUE(Recorder.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(GameFlowStartWays, GameFlowWholeGame, ::testing::ValuesIn(StartWays),
                         RowName<StartWay>);

// ---------------------------------------------------------------------------------------
// Enter is the START! button's key only without Shift, Ctrl or Alt, wherever the focus is.

struct ModifiedEnter {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    bool StartFocused;
};
void PrintTo(const ModifiedEnter& Row, std::ostream* Out) { *Out << Row.Name; }

const ModifiedEnter ModifiedEnters[] = {
    {"ShiftOnStart", Qt::ShiftModifier, true},
    {"CtrlOnStart", Qt::ControlModifier, true},
    {"AltOnStart", Qt::AltModifier, true},
    {"ShiftOnWindow", Qt::ShiftModifier, false},
    {"CtrlOnWindow", Qt::ControlModifier, false},
    {"AltOnWindow", Qt::AltModifier, false},
};

class GameFlowModifiedEnter : public GameFlowFixture, public ::testing::WithParamInterface<ModifiedEnter> {};

TEST_P(GameFlowModifiedEnter, DoesNotStartAGame)
{
    ShowActive();
    if (GetParam().StartFocused) {
        Form->Button1->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), Form->Button1);
    } else {
        Form->Button1->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
    }
    PressKey(*Form, Qt::Key_Return, GetParam().Modifiers);
    EXPECT_FALSE(Game.IsRunning());
    EXPECT_TRUE(StartShown());
    EXPECT_TRUE(Fake.SetEventCalls().empty());

    // The same key without the modifier does start one, from either focus.
    PressKey(*Form, Qt::Key_Return);
    ExpectRunning();
}

INSTANTIATE_TEST_SUITE_P(GameFlowEnterKeys, GameFlowModifiedEnter, ::testing::ValuesIn(ModifiedEnters),
                         RowName<ModifiedEnter>);

using GameFlowKeys = GameFlowFixture;

// While a game runs START! is hidden: none of its keys restarts the bar or the clock.
TEST_F(GameFlowKeys, StartKeysDoNothingDuringAGame)
{
    struct Key {
        const char* Name;
        Qt::Key Code;
        Qt::KeyboardModifiers Modifiers;
    };
    const Key Keys[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    ShowActive();
    ClickStart(); // START! had the focus, as it has in a new window
    CutOnce();
    const std::uint32_t StartedAt = Game.StartTime();
    const std::int32_t BarLength = Game.BarLength();
    for (const Key& Each : Keys) {
        SCOPED_TRACE(Each.Name);
        Fake.Advance(TickMs);
        PressKey(*Form, Each.Code, Each.Modifiers);
        EXPECT_EQ(Game.StartTime(), StartedAt);
        EXPECT_EQ(Game.BarLength(), BarLength);
        EXPECT_FALSE(StartShown());
    }
}

// ---------------------------------------------------------------------------------------
// The end of a game

using GameFlowEnd = GameFlowFixture;

// The tick that ends the game draws nothing, yet the dialog opens without any further input.
TEST_F(GameFlowEnd, DoesNotWaitForInput)
{
    ClickStart();
    CutOnce();
    Tick();
    RunUntilQuiet();

    TimeUpTick();
    EXPECT_TRUE(ResultOpensUnprompted()) << "the dialog waited for some event";
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(1)});
    ExpectIdleAndReset();
}

// The wake-up above is needed: a loop that has nothing to do sleeps and does not call the
// idle notification again, so a raised flag alone is seen only at the next event.
TEST_F(GameFlowEnd, WithoutAnEventTheIdleNotificationSleeps)
{
    ClickStart();
    Tick();
    RunUntilQuiet();

    Game.SetTimeUp(true); // as a tick would, but with no wake-up
    const int IdleBefore = IdleCalls;
    QEventLoop Loop;
    QTimer Quiet; // a timer object: QTimer::singleShot would itself send an event now
    Quiet.setSingleShot(true);
    QObject::connect(&Quiet, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Quiet.start(QuietMs);
    Loop.exec();
    EXPECT_EQ(IdleCalls, IdleBefore);
    EXPECT_TRUE(Dialog.TextsShown().empty());

    // Any event at all, such as a pointer move over the window, brings the end.
    QCoreApplication::postEvent(Form.get(), new QEvent(QEvent::User));
    EXPECT_TRUE(ResultOpensUnprompted());
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(0)});
    ExpectIdleAndReset();
}

// A button held down on the playfield when the time is up: the final frame shows no knife
// line, and a release after the reset is not judged.
TEST_F(GameFlowEnd, StrokeHeldAcrossTheEndIsDropped)
{
    ClickStart();
    QTest::mousePress(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, CutPress);
    QTest::mouseMove(Form->ZorbelImage, CutThrough);
    Tick();
    EXPECT_TRUE(Game.Dragging());
    TimeUpTick();
    bool DraggingWhileShown = true;
    ASSERT_TRUE(RunEndOfGame([&](TKekkaDispDlg& Shown) {
        DraggingWhileShown = Game.Dragging();
        PressKey(Shown, Qt::Key_Return);
    }));
    EXPECT_FALSE(DraggingWhileShown);
    QTest::mouseRelease(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, CutRelease);
    ExpectIdleAndReset();
}

// What the player sees at the end: under the open dialog the final frame (the count, 15.00,
// no knife line); once it is closed the reset playfield (a full bar, no chips, 0 and 0.00).
TEST_F(GameFlowEnd, TheFinalFrameAndTheResetFrameReachTheDisplay)
{
    ClickStart();
    CutTwice();
    QTest::mousePress(Form->ZorbelImage, Qt::LeftButton, Qt::NoModifier, CutPress);
    QTest::mouseMove(Form->ZorbelImage, CutThrough);
    Tick();
    const TBitmap32& Display = *Form->ZorbelImage->Bitmap();
    const int KnifeColumn = (CutPress.x() + CutThrough.x()) / 2;
    ASSERT_EQ(Display.Pixel(KnifeColumn, CutPress.y()), KnifeWhite) << "the stroke held shows its knife line";
    TimeUpTick();

    QImage ScoreboardUnderTheDialog;
    bool KnifeLineUnderTheDialog = true;
    ASSERT_TRUE(RunEndOfGame([&](TKekkaDispDlg& Shown) {
        ScoreboardUnderTheDialog = ScoreboardOf(*Form->ZorbelImage);
        KnifeLineUnderTheDialog = false;
        for (int Y = CutPress.y(); Y < CutThrough.y(); ++Y)
            KnifeLineUnderTheDialog = KnifeLineUnderTheDialog || Display.Pixel(KnifeColumn, Y) == KnifeWhite;
        PressKey(Shown, Qt::Key_Return);
    }));
    EXPECT_EQ(ScoreboardUnderTheDialog, ReferenceScoreboard(500, "2", "15.00"));
    EXPECT_FALSE(KnifeLineUnderTheDialog);

    EXPECT_EQ(ScoreboardOf(*Form->ZorbelImage), ReferenceScoreboard(500, "0", "0.00"));
    int WrongPixels = 0;
    for (int Y = ScoreboardRows; Y < Display.Height(); ++Y)
        for (int X = 0; X < Display.Width(); ++X) {
            const bool OnBar = Y >= 160 && Y < 200 && X >= StartBarLeft && X < StartBarLeft + StartBarLength;
            const bool OnBoard = Y >= 200 && Y < 220 && X >= 80 && X < 420;
            const TColor32 Expected = OnBar ? BarGreen : OnBoard ? BoardColour : FieldBackground;
            WrongPixels += Display.Pixel(X, Y) != Expected;
        }
    EXPECT_EQ(WrongPixels, 0) << "the reset frame shows only the full bar on its board";
}

// A menu of the main window open when the time is up: the ticks go on under it, the result
// waits until the menu has closed, and then comes without any other input.
TEST_F(GameFlowEnd, WaitsForAnOpenMenuToClose)
{
    ShowActive();
    ClickStart();
    CutOnce();
    Form->S1->popup(Form->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(RunEventsUntil([&] { return QApplication::activePopupWidget() == Form->S1; }));
    const std::int32_t LaunchRow = Game.Chips().at(0).Pos().Y;
    Tick();
    EXPECT_LT(Game.Chips().at(0).Pos().Y, LaunchRow) << "the chip stood still under the menu";

    TimeUpTick();
    const int IdleBefore = IdleCalls;
    Dialog.OnShow = [this] { // should it open all the same, it is closed again
        QMetaObject::invokeMethod(&*Dialog, [this] { Dialog->OKBtn->click(); }, Qt::QueuedConnection);
    };
    QCoreApplication::postEvent(Form.get(), new QEvent(QEvent::User)); // activity, as a pointer move would be
    QEventLoop Loop;
    QTimer Quiet;
    Quiet.setSingleShot(true);
    QObject::connect(&Quiet, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Quiet.start(QuietMs);
    Loop.exec();
    Dialog.OnShow = nullptr;
    EXPECT_EQ(IdleCalls, IdleBefore) << "the idle notification ran under the open menu";
    EXPECT_TRUE(Dialog.TextsShown().empty()) << "the result opened over the menu";
    EXPECT_TRUE(Game.TimeUp());
    EXPECT_EQ(QApplication::activePopupWidget(), Form->S1);

    Form->S1->close();
    EXPECT_TRUE(ResultOpensUnprompted()) << "the result waited for more than the menu";
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(1)});
    ExpectIdleAndReset();
}

// ---------------------------------------------------------------------------------------
// Ctrl+R and the menu command during a game restart the bar and the clock only.

using GameFlowRestart = GameFlowFixture;

TEST_F(GameFlowRestart, DuringAGameKeepsCountChipsAndPhase)
{
    ShowActive();
    ClickStart();
    CutOnce();
    Tick();
    Tick();
    ASSERT_NE(Game.BarLength(), StartBarLength);
    const std::vector<TZorbelChip> Chips = Game.Chips();
    const std::vector<SetEventCall> Armed = Fake.SetEventCalls();
    const std::uint32_t ElapsedBefore = Game.Elapsed();

    Fake.Advance(500);
    QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);

    EXPECT_FALSE(StartShown());
    EXPECT_EQ(Game.BarLeft(), StartBarLeft);
    EXPECT_EQ(Game.BarLength(), StartBarLength);
    EXPECT_EQ(Game.CutCount(), 1);
    ASSERT_EQ(Game.Chips().size(), Chips.size());
    EXPECT_EQ(Game.Chips().front().Pos(), Chips.front().Pos());
    EXPECT_EQ(Game.StartTime(), Fake.GetTime());
    EXPECT_EQ(Game.Elapsed(), ElapsedBefore) << "the scoreboard keeps its time until the next tick";
    EXPECT_EQ(Fake.SetEventCalls().size(), Armed.size()) << "the timer was armed again";
    EXPECT_EQ(Fake.ArmedEvents(), std::vector<std::uint32_t>{Armed.back().Id});

    // The game now lasts 15 seconds from the new reading.
    Tick();
    EXPECT_EQ(Game.Elapsed(), TickMs);
    Fake.SetTime(Game.StartTime() + GameLengthMs);
    Fake.FireAll();
    EXPECT_FALSE(Game.TimeUp());
    TimeUpTick();
    ASSERT_TRUE(RunEndOfGameClosingWithEnter());
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(1)});
}

// A held Ctrl+R restarts the game once: its repeats restart nothing.
TEST_F(GameFlowRestart, AHeldCtrlRRestartsOnce)
{
    ShowActive();
    ClickStart();
    Fake.Advance(500);
    QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);
    const std::uint32_t RestartedAt = Game.StartTime();
    ASSERT_EQ(RestartedAt, Fake.GetTime());
    CutOnce();
    ASSERT_NE(Game.BarLength(), StartBarLength);
    const std::int32_t BarLength = Game.BarLength();

    Fake.Advance(100);
    QWidget* Focus = Form->focusWidget() != nullptr ? Form->focusWidget() : Form.get();
    for (int Repeat = 0; Repeat < 3; ++Repeat)
        PressRepeated(*Focus, Qt::Key_R, Qt::ControlModifier, QStringLiteral("r"));
    EXPECT_EQ(Game.BarLength(), BarLength) << "a repeat restarted the bar";
    EXPECT_EQ(Game.StartTime(), RestartedAt) << "a repeat restarted the clock";
}

TEST_F(GameFlowRestart, AfterTheTimeUpTickBeforeTheIdleTheGameGoesOn)
{
    ShowActive();
    ClickStart();
    CutOnce();
    TimeUpTick();

    Fake.Advance(20);
    QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Game.TimeUp());
    EXPECT_EQ(Game.StartTime(), Fake.GetTime());

    const int IdleBefore = IdleCalls;
    ASSERT_TRUE(RunEventsUntil([&] { return IdleCalls > IdleBefore; }));
    EXPECT_TRUE(Dialog.TextsShown().empty());
    ExpectRunning();
    EXPECT_EQ(Game.CutCount(), 1);
    Tick();
    EXPECT_EQ(Game.Elapsed(), TickMs);
    EXPECT_FALSE(Game.TimeUp());
}

// ---------------------------------------------------------------------------------------
// The result dialog within the flow

struct DialogClosing {
    const char* Name;
    std::function<void(TKekkaDispDlg&)> Close;
    int Result;
};
void PrintTo(const DialogClosing& Row, std::ostream* Out) { *Out << Row.Name; }

const DialogClosing DialogClosings[] = {
    {"Enter", [](TKekkaDispDlg& Shown) { PressKey(Shown, Qt::Key_Return); }, mrOk},
    {"KeypadEnter", [](TKekkaDispDlg& Shown) { PressKey(Shown, Qt::Key_Enter, Qt::KeypadModifier); }, mrOk},
    {"Space", [](TKekkaDispDlg& Shown) { PressKey(Shown, Qt::Key_Space); }, mrOk},
    {"ClickOK", [](TKekkaDispDlg& Shown) { QTest::mouseClick(Shown.OKBtn, Qt::LeftButton); }, mrOk},
    {"CloseButton", [](TKekkaDispDlg& Shown) { Shown.close(); }, mrCancel},
    {"Reject", [](TKekkaDispDlg& Shown) { Shown.reject(); }, mrCancel},
};

class GameFlowDialogClosing : public GameFlowFixture, public ::testing::WithParamInterface<DialogClosing> {};

TEST_P(GameFlowDialogClosing, AnswersItsResult)
{
    Dialog->Label1->setText(QString::fromStdString(ResultText(7)));
    ModalHand Hand([&](QWidget& Modal, int) {
        if (&Modal == &*Dialog)
            GetParam().Close(*Dialog);
    });
    EXPECT_EQ(Dialog->ShowModal(), GetParam().Result);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(7)});
}

TEST_P(GameFlowDialogClosing, TheGameGoesOnTheSameWay)
{
    ClickStart();
    CutTwice();
    TimeUpTick();
    ASSERT_TRUE(RunEndOfGame(GetParam().Close));
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(2)});
    ExpectIdleAndReset();
    ClickStart();
    ExpectRunning();
}

// START! comes back with the focus however the result was closed, so that the keys, and a
// screen reader, are on it again: the main window's focus is START! the moment it is shown,
// before the window is active again or after.
TEST_P(GameFlowDialogClosing, StartHasTheFocusAgain)
{
    ShowActive();
    PressKey(*Form, Qt::Key_Return);
    ExpectRunning();
    TimeUpTick();
    ASSERT_TRUE(RunEndOfGame(GetParam().Close));
    EXPECT_EQ(Form->focusWidget(), Form->Button1);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_EQ(QApplication::focusWidget(), Form->Button1);
}

INSTANTIATE_TEST_SUITE_P(GameFlowDialogClosings, GameFlowDialogClosing, ::testing::ValuesIn(DialogClosings),
                         RowName<DialogClosing>);

using GameFlowResultDialog = GameFlowFixture;

// OK is no cancel button, and Enter with a modifier is not the default button's key.
TEST_F(GameFlowResultDialog, KeysThatLeaveItOpen)
{
    struct Key {
        const char* Name;
        Qt::Key Code;
        Qt::KeyboardModifiers Modifiers;
    };
    const Key Keys[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier},
        {"Alt+Enter", Qt::Key_Return, Qt::AltModifier},
    };
    for (const Key& Each : Keys) {
        SCOPED_TRACE(Each.Name);
        bool StillOpen = false;
        ModalHand Hand([&](QWidget& Modal, int Call) {
            if (Call == 0) {
                PressKey(Modal, Each.Code, Each.Modifiers);
                return;
            }
            StillOpen = true; // it is still there on the next look
            PressKey(Modal, Qt::Key_Return);
        });
        EXPECT_EQ(Dialog->ShowModal(), mrOk);
        EXPECT_TRUE(StillOpen);
    }
}

// The first showing is centred on the screen; a later one opens where the last one was
// left, also after the user has moved it.
TEST_F(GameFlowResultDialog, OpensCentredThenWhereItWasLeft)
{
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    QRect FirstFrame, FirstClient;
    QPoint SecondPos;
    const QPoint MovedTo(40, 30);
    ModalHand Hand([&](QWidget& Modal, int Call) {
        if (Call == 0) {
            FirstFrame = Modal.frameGeometry();
            FirstClient = Modal.geometry();
            Modal.move(MovedTo);
        } else {
            SecondPos = Modal.pos();
        }
        PressKey(Modal, Qt::Key_Return);
    });
    Dialog->ShowModal();
    Dialog->ShowModal();
    ASSERT_EQ(Hand.Calls(), 2);

    // Centred, give or take the frame that the window system puts around the dialog once
    // it is shown, and half a pixel of an odd difference.
    const int SlackX = std::max({1, FirstClient.left() - FirstFrame.left(), FirstFrame.right() - FirstClient.right()});
    const int SlackY = std::max({1, FirstClient.top() - FirstFrame.top(), FirstFrame.bottom() - FirstClient.bottom()});
    EXPECT_LE(std::abs(FirstFrame.center().x() - Screen.center().x()), SlackX) << "first showing not centred";
    EXPECT_LE(std::abs(FirstFrame.center().y() - Screen.center().y()), SlackY) << "first showing not centred";
    EXPECT_EQ(SecondPos, MovedTo);
}

// While the dialog is open the main window takes no input: its shortcut, Enter and its
// playfield do nothing, but the dialog's own keys work.
TEST_F(GameFlowResultDialog, BlocksTheMainWindow)
{
    ShowActive();
    ClickStart();
    CutOnce();
    TimeUpTick();
    const std::size_t ArmedBefore = Fake.SetEventCalls().size();
    QWidget* ModalSeen = nullptr;
    ASSERT_TRUE(RunEndOfGame([&](TKekkaDispDlg& Shown) {
        ModalSeen = QApplication::activeModalWidget();
        QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);
        PressKey(*Form, Qt::Key_R, Qt::ControlModifier);
        PressKey(*Form, Qt::Key_Return);
        QTest::mousePress(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, CutPress);
        EXPECT_FALSE(Game.IsRunning());
        EXPECT_EQ(Game.CutCount(), 1);
        EXPECT_FALSE(Game.Dragging());
        PressKey(Shown, Qt::Key_Return);
    }));
    EXPECT_EQ(ModalSeen, &*Dialog);
    EXPECT_EQ(Fake.SetEventCalls().size(), ArmedBefore) << "a start got through to the main window";
    QTest::mouseRelease(Form->windowHandle(), Qt::LeftButton, Qt::NoModifier, CutRelease);
    ExpectIdleAndReset();
}

// A click that activates the blocked main window (a compositor that knows nothing of the
// modality lets it) gives the keys back to the open result at once.
TEST_F(GameFlowResultDialog, TakesTheKeysBackFromTheBlockedMainWindow)
{
    ShowActive();
    bool MainWasActive = false, KeysBack = false;
    ModalHand Hand([&](QWidget& Modal, int) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Modal));
        // The activation comes through the platform, as the window system's would, and the
        // keys may be back before the main window could be looked at: its activation is
        // caught as it arrives.
        const ActivationCatcher MainActivations(*Form);
        Form->activateWindow();
        MainWasActive = QTest::qWaitFor([&] { return MainActivations.Count() > 0; }, 5000);
        KeysBack = QTest::qWaitFor([&] { return QApplication::activeWindow() == &Modal; }, 5000);
        PressKey(Modal, Qt::Key_Return);
    });
    EXPECT_EQ(Dialog->ShowModal(), mrOk);
    EXPECT_TRUE(MainWasActive) << "the main window was never activated: the test proves nothing";
    EXPECT_TRUE(KeysBack) << "the blocked main window kept the keys";
}

// A held Enter: its repeats neither close the result dialog nor, once a new press has
// closed it, press START! under it.
TEST_F(GameFlowResultDialog, AHeldEnterNeitherClosesTheResultNorStartsTheNextGame)
{
    ShowActive();
    ClickStart();
    TimeUpTick();
    bool OpenAfterRepeats = false;
    ASSERT_TRUE(RunEndOfGame([&](TKekkaDispDlg& Shown) {
        QWidget* Focus = Shown.focusWidget() != nullptr ? Shown.focusWidget() : &Shown;
        for (int Repeat = 0; Repeat < 3; ++Repeat)
            PressRepeated(*Focus, Qt::Key_Return);
        OpenAfterRepeats = Shown.isVisible();
        PressKey(Shown, Qt::Key_Return);
    }));
    EXPECT_TRUE(OpenAfterRepeats) << "a repeated Enter closed the result";
    const std::size_t ArmedBefore = Fake.SetEventCalls().size();
    QWidget* Focus = Form->focusWidget() != nullptr ? Form->focusWidget() : Form.get();
    for (int Repeat = 0; Repeat < 3; ++Repeat)
        PressRepeated(*Focus, Qt::Key_Return);
    PressRepeated(*Form, Qt::Key_Return);
    EXPECT_TRUE(StartShown()) << "a repeated Enter pressed START!";
    EXPECT_FALSE(Game.IsRunning());
    EXPECT_EQ(Fake.SetEventCalls().size(), ArmedBefore);
}

// The program's title is the caption of its message boxes, not Qt's application display
// name: Qt would append that to every window's title as the window manager shows it
// ("結果報告 — ゾルベル"). Unset, Qt answers the application name in its place.
// START! has the focus again once the result is closed: a Space still held from that closing
// repeats onto it, and neither its repeats nor its release press it.
TEST_F(GameFlowResultDialog, AHeldSpaceDoesNotStartTheNextGame)
{
    ShowActive();
    ClickStart();
    TimeUpTick();
    ASSERT_TRUE(RunEndOfGame([](TKekkaDispDlg& Shown) { PressKey(Shown, Qt::Key_Space); }));
    ASSERT_EQ(Form->focusWidget(), Form->Button1);
    const std::size_t ArmedBefore = Fake.SetEventCalls().size();
    for (int Repeat = 0; Repeat < 3; ++Repeat)
        PressRepeated(*Form->Button1, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QTest::keyRelease(Form->Button1, Qt::Key_Space);
    EXPECT_TRUE(StartShown()) << "a held Space pressed START!";
    EXPECT_FALSE(Game.IsRunning());
    EXPECT_EQ(Fake.SetEventCalls().size(), ArmedBefore);
}

TEST_F(GameFlowResultDialog, TheTitleIsNotAppendedToOtherCaptions)
{
    Application->SetTitle(ProgramTitle);
    EXPECT_EQ(Application->Title().toStdString(), ProgramTitle.toStdString());
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(),
              QCoreApplication::applicationName().toStdString());
}

// ---------------------------------------------------------------------------------------
// The version message

struct VersionClosing {
    const char* Name;
    std::function<void(QWidget&)> Close;
};
void PrintTo(const VersionClosing& Row, std::ostream* Out) { *Out << Row.Name; }

const VersionClosing VersionClosings[] = {
    {"Enter", [](QWidget& Box) { PressKey(Box, Qt::Key_Return); }},
    {"Esc", [](QWidget& Box) { PressKey(Box, Qt::Key_Escape); }},
    {"CloseButton", [](QWidget& Box) { Box.close(); }},
};

class GameFlowVersionBox : public GameFlowFixture, public ::testing::WithParamInterface<VersionClosing> {};

TEST_P(GameFlowVersionBox, ShowsTheVersionAndLeavesTheGameAlone)
{
    ClickStart();
    CutOnce();
    Tick();
    const std::vector<TZorbelChip> Chips = Game.Chips();
    const std::int32_t BarLength = Game.BarLength();
    const std::uint32_t StartTime = Game.StartTime();
    QString Text, Title;
    bool Closed = false;
    ModalHand Hand([&](QWidget& Modal, int) {
        if (auto* Box = qobject_cast<QMessageBox*>(&Modal)) {
            Text = Box->text();
            Title = Box->windowTitle();
            GetParam().Close(*Box);
            Closed = true;
        }
    });
    Form->A1->trigger();
    EXPECT_TRUE(Closed);
    EXPECT_EQ(Text.toStdString(), VersionText.toStdString());
    EXPECT_EQ(Title.toStdString(), ProgramTitle.toStdString());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ExpectRunning();
    EXPECT_EQ(Game.CutCount(), 1);
    EXPECT_EQ(Game.BarLength(), BarLength);
    EXPECT_EQ(Game.StartTime(), StartTime);
    ASSERT_EQ(Game.Chips().size(), Chips.size());
    EXPECT_EQ(Game.Chips().front().Pos(), Chips.front().Pos());
}

// After the box, START! has the focus when it is shown, whatever had it before; during a game
// it stays hidden and takes none.
TEST_P(GameFlowVersionBox, GivesTheFocusBackToStart)
{
    ShowActive();
    for (const bool InAGame : {false, true}) {
        SCOPED_TRACE(InAGame ? "during a game" : "at START!");
        if (InAGame)
            ClickStart();
        Form->Button1->clearFocus();
        ModalHand Hand([&](QWidget& Modal, int) {
            if (auto* Box = qobject_cast<QMessageBox*>(&Modal))
                GetParam().Close(*Box);
        });
        Form->A1->trigger();
        EXPECT_EQ(Form->focusWidget() == Form->Button1, !InAGame);
        EXPECT_EQ(Form->Button1->isHidden(), InAGame);
    }
}

INSTANTIATE_TEST_SUITE_P(GameFlowVersionClosings, GameFlowVersionBox, ::testing::ValuesIn(VersionClosings),
                         RowName<VersionClosing>);

using GameFlowVersion = GameFlowFixture;

// The game goes on under the box; when its time is up, the result dialog opens above the
// box, and the playfield is reset while the box is still open.
TEST_F(GameFlowVersion, GameEndsUnderTheBox)
{
    ClickStart();
    CutOnce();
    enum class Step { TimeUp, Result, ResetUnderBox, Done };
    Step Next = Step::TimeUp;
    QPointer<QWidget> Box;
    bool BoxOpenUnderResult = false;
    bool ResetUnderOpenBox = false;
    ModalHand Hand([&](QWidget& Modal, int) {
        switch (Next) {
        case Step::TimeUp:
            if (qobject_cast<QMessageBox*>(&Modal) == nullptr)
                return;
            Box = &Modal;
            Tick(); // chips keep flying under the box
            TimeUpTick();
            Next = Step::Result;
            return;
        case Step::Result:
            if (&Modal != &*Dialog)
                return;
            BoxOpenUnderResult = Box && Box->isVisible();
            PressKey(Modal, Qt::Key_Return);
            Next = Step::ResetUnderBox;
            return;
        case Step::ResetUnderBox:
            if (&Modal != Box)
                return;
            ResetUnderOpenBox = StartShown() && Game.CutCount() == 0 && !Game.IsRunning();
            PressKey(Modal, Qt::Key_Return);
            Next = Step::Done;
            return;
        case Step::Done:
            return;
        }
    });
    Form->A1->trigger();
    EXPECT_EQ(Next, Step::Done);
    EXPECT_TRUE(BoxOpenUnderResult);
    EXPECT_TRUE(ResetUnderOpenBox);
    EXPECT_EQ(Dialog.TextsShown(), Texts{ResultText(1)});
    ExpectIdleAndReset();
}

// ---------------------------------------------------------------------------------------
// A start that gets no timer

using GameFlowFailedStart = GameFlowFixture;

TEST_F(GameFlowFailedStart, ReportsAndReturnsToIdle)
{
    Fake.FailNextSetEvent();
    ClickStart();
    EXPECT_EQ(Recorder.Messages(), Texts{NoTimerMessage.toStdString()});
    ASSERT_EQ(Recorder.Reports().size(), 1u);
    EXPECT_EQ(Recorder.Reports().front().Thread, qApp->thread());
    EXPECT_TRUE(StartShown());
    EXPECT_FALSE(Game.IsRunning());
    EXPECT_TRUE(Fake.ArmedEvents().empty());
    EXPECT_TRUE(Fake.PeriodsBalanced());

    ClickStart();
    ExpectRunning();
    EXPECT_EQ(Game.StartTime(), Fake.GetTime());
    EXPECT_EQ(Recorder.Messages().size(), 1);
}

// ---------------------------------------------------------------------------------------
// Closing the main window during a game

struct WindowClosing {
    const char* Name;
    std::function<void(TZorbelForm&)> Close;
    bool AfterTimeUp;
};
void PrintTo(const WindowClosing& Row, std::ostream* Out) { *Out << Row.Name; }

const WindowClosing WindowClosings[] = {
    {"ExitCommand", [](TZorbelForm& Form) { Form.Exit1->trigger(); }, false},
    {"CloseButton", [](TZorbelForm& Form) { Form.close(); }, false},
    {"ExitCommandAfterTimeUp", [](TZorbelForm& Form) { Form.Exit1->trigger(); }, true},
};

class GameFlowClosing : public GameFlowFixture, public ::testing::WithParamInterface<WindowClosing> {};

TEST_P(GameFlowClosing, EndsTheGameWithoutTicksOrResult)
{
    ShowActive();
    ClickStart();
    CutOnce();
    Tick();
    if (GetParam().AfterTimeUp)
        TimeUpTick();
    GetParam().Close(*Form);
    EXPECT_FALSE(Form->isVisible());
    Tick(); // ticks may still come until the window is destroyed
    Form.reset();
    EXPECT_TRUE(Fake.ArmedEvents().empty());
    EXPECT_TRUE(Fake.PeriodsBalanced());
    EXPECT_EQ(Fake.FireAll(), 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dialog.TextsShown().empty());
}

INSTANTIATE_TEST_SUITE_P(GameFlowWindowClosings, GameFlowClosing, ::testing::ValuesIn(WindowClosings),
                         RowName<WindowClosing>);

// The program's own run: closing its main window during a game ends the message loop with
// no result dialog, and the forms are destroyed with the timer stopped.
class GameFlowProgram : public ::testing::TestWithParam<WindowClosing> {};

TEST_P(GameFlowProgram, ClosingTheMainWindowEndsTheRun)
{
    ReportRecorder Recorder;
    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    Application->CreateForm(ZorbelForm);
    Application->CreateForm(KekkaDispDlg);
    ASSERT_EQ(Application->MainForm(), ZorbelForm);

    bool ModalSeen = false;
    ModalHand Hand([&](QWidget& Modal, int) {
        ModalSeen = true;
        Modal.close();
    });
    QTimer Play;
    Play.setSingleShot(true);
    QObject::connect(&Play, &QTimer::timeout, ZorbelForm, [&] {
        TZorbelFormTestAccess Game(*ZorbelForm);
        QTest::mouseClick(ZorbelForm->Button1, Qt::LeftButton);
        QTest::mousePress(ZorbelForm->ZorbelImage, Qt::LeftButton, Qt::NoModifier, CutPress);
        QTest::mouseRelease(ZorbelForm->ZorbelImage, Qt::LeftButton, Qt::NoModifier, CutRelease);
        Fake.Advance(TickMs);
        Fake.FireAll();
        if (GetParam().AfterTimeUp) {
            Fake.SetTime(Game.StartTime() + GameLengthMs + 1);
            Fake.FireAll();
        }
        GetParam().Close(*ZorbelForm);
        Fake.Advance(TickMs);
        Fake.FireAll();
    });
    Play.start(0);

    const int ExitCode = RunProgramToItsEnd();
    EXPECT_EQ(ExitCode, 0);
    EXPECT_FALSE(ModalSeen);
    EXPECT_EQ(Application->MainForm(), nullptr) << "the forms were not destroyed";
    EXPECT_FALSE(Fake.SetEventCalls().empty()) << "no game was started";
    EXPECT_TRUE(Fake.ArmedEvents().empty());
    EXPECT_TRUE(Fake.PeriodsBalanced());
    EXPECT_EQ(Fake.FireAll(), 0u);
    EXPECT_TRUE(Recorder.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(GameFlowProgramClosings, GameFlowProgram, ::testing::ValuesIn(WindowClosings),
                         RowName<WindowClosing>);

// Both dialogs name the program's main window as their transient parent, which a native
// Wayland compositor is told (xdg_toplevel.set_parent) to keep them above it with the keys.
TEST(GameFlowDialogParent, BothDialogsAreTiedToTheMainWindow)
{
    ReportRecorder Recorder;
    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    Application->CreateForm(ZorbelForm);
    Application->CreateForm(KekkaDispDlg);
    std::vector<std::pair<QString, QWindow*>> Parents;
    ModalHand Hand([&](QWidget& Modal, int) {
        Parents.emplace_back(Modal.windowTitle(), Modal.windowHandle()->transientParent());
        PressKey(Modal, Qt::Key_Return);
    });
    QWindow* Main = nullptr;
    QTimer Play;
    Play.setSingleShot(true);
    QObject::connect(&Play, &QTimer::timeout, ZorbelForm, [&] {
        Main = ZorbelForm->windowHandle();
        ZorbelForm->A1->trigger();
        KekkaDispDlg->ShowModal();
        ZorbelForm->close();
    });
    Play.start(0);

    const int ExitCode = RunProgramToItsEnd();
    EXPECT_EQ(ExitCode, 0);
    ASSERT_NE(Main, nullptr);
    ASSERT_EQ(Parents.size(), 2u);
    EXPECT_EQ(Parents[0].first.toStdString(), ProgramTitle.toStdString());
    EXPECT_EQ(Parents[0].second, Main) << "the version box";
    EXPECT_EQ(Parents[1].first.toStdString(), "結果報告");
    EXPECT_EQ(Parents[1].second, Main) << "the result dialog";
}

// ---------------------------------------------------------------------------------------
// An exception thrown by a tick, on the real timer's thread

struct TickFailure {
    const char* Name;
    std::function<void()> Throw;
    QString Message;
};
void PrintTo(const TickFailure& Row, std::ostream* Out) { *Out << Row.Name; }

const TickFailure TickFailures[] = {
    {"OutOfResources", [] { throw EOutOfResources("タイマーを取得できません"); }, NoTimerMessage},
    {"RuntimeError", [] { throw std::runtime_error("tick failed"); }, QStringLiteral("tick failed")},
};

class GameFlowTickFailure : public ::testing::TestWithParam<TickFailure> {};

TEST_P(GameFlowTickFailure, IsReportedOnTheUserInterfaceThreadAndTheTimerGoesOn)
{
    constexpr std::uint32_t IntervalMs = 5;
    constexpr int ReportsWanted = 3;
    // The timer's exceptions reach the report through the route that the application lays
    // at program start; lay it again, in case a test before this one took it away.
    int NoArguments = 0;
    Application->Initialize(NoArguments, nullptr);
    ReportRecorder Recorder;
    std::atomic<int> Ticks{0};
    std::atomic<bool> OnTimerThread{true};
    QThread* const UserInterface = qApp->thread();
    const std::function<void()> Throw = GetParam().Throw;
    {
        TMMTimer Timer(nullptr);
        Timer.SetInterval(IntervalMs);
        Timer.SetOnTimer([&](TObject*) {
            ++Ticks;
            if (QThread::currentThread() == UserInterface)
                OnTimerThread = false;
            Throw();
        });
        ASSERT_TRUE(Timer.Enabled());
        EXPECT_TRUE(RunEventsUntil([&] { return Recorder.Reports().size() >= std::size_t(ReportsWanted); }));
        Timer.SetEnabled(false);
    }
    EXPECT_TRUE(OnTimerThread);
    EXPECT_GE(Ticks.load(), ReportsWanted) << "the timer stopped after an exception";
    QCoreApplication::processEvents();
    for (const ReportRecorder::Report& Each : Recorder.Reports()) {
        EXPECT_EQ(Each.Message.toStdString(), GetParam().Message.toStdString());
        EXPECT_EQ(Each.Thread, UserInterface);
    }
}

INSTANTIATE_TEST_SUITE_P(GameFlowTickFailures, GameFlowTickFailure, ::testing::ValuesIn(TickFailures),
                         RowName<TickFailure>);

} // namespace
