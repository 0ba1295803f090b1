#include "platform/Application.h"

#include "desktops/Desktop.h"
#include "platform/SystemColors.h"
#include "platform/TimeServices.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <cstdio>

TApplication* Application = nullptr;

namespace {

// Posted by the idle watcher to run the idle handler outside the dispatcher's own code.
const QEvent::Type IdleEventType = QEvent::Type(QEvent::registerEventType());

bool OnUserInterfaceThread()
{
    return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString MessageOf(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Closing the main window ends the message loop, nested modal loops included.
class MainWindowCloseWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Close && Event->isAccepted())
            QCoreApplication::exit(0);
        return QObject::eventFilter(Watched, Event);
    }
};

} // namespace

// The line an open error box gains for the reports counted into it.
QString CountedReportsText(int Count)
{
    return QStringLiteral("ほかに %1 件のエラーがありました。").arg(Count);
}

TApplication::TApplication()
{
    Application = this;
}

TApplication::~TApplication()
{
    FForms.clear();
    SetTimerExceptionHandler(nullptr);
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize(int& argc, char** argv)
{
    if (QCoreApplication::instance() == nullptr)
        FOwnedApp = std::make_unique<QApplication>(argc, argv);
    moveToThread(QCoreApplication::instance()->thread());
    if (FHandoff == nullptr) {
        FHandoff = new THandoff(this);
        Desktop::ApplicationStarted(*this);
    }
    FollowSystemColors();
    SetTimerExceptionHandler([this](std::exception_ptr Error) { HandleException(Error); });
}

// The title is not Qt's application display name: Qt would append that to the title of
// every window ("結果報告 — ゾルベル"), where each window must show its own caption.
void TApplication::SetTitle(const QString& Value)
{
    FTitle = Value;
}

void TApplication::Adopt(std::unique_ptr<QWidget> Form)
{
    if (FMainForm.isNull()) {
        FMainForm = Form.get();
        Form->installEventFilter(new MainWindowCloseWatcher(Form.get()));
    }
    FForms.push_back(std::move(Form));
}

int TApplication::Run()
{
    int Result = 0;
    if (!FMainForm.isNull()) {
        Desktop::MainWindowShowing(*FMainForm);
        FMainForm->show();
        Result = QCoreApplication::exec();
        // The player has closed the game: ending the program may take this long, no longer.
        if (FOwnedApp != nullptr)
            FTeardownGuard = Desktop::ProgramEnding(Result);
    }
    while (!FForms.empty())
        FForms.pop_back();
    return Result;
}

void TApplication::HandleException(std::exception_ptr Error)
{
    const QString Message = MessageOf(Error);
    if (OnUserInterfaceThread())
        Report(Message);
    else if (FHandoff != nullptr)
        FHandoff->Post([this, Message] { Report(Message); });
    else
        std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
}

// A handler that fails on every tick would otherwise stack one modal box on another, each
// box's loop delivering the next report, until the stack runs out.
void TApplication::Report(const QString& Message)
{
    if (OnReport) {
        OnReport(Message);
        return;
    }
    if (!FReportBox.isNull()) {
        CountIntoOpenReport();
        return;
    }
    QMessageBox Box(QMessageBox::Critical, FTitle, Message, QMessageBox::Ok);
    FReportBox = &Box;
    FReportsCounted = 0;
    Box.exec();
    FReportBox = nullptr;
}

void TApplication::CountIntoOpenReport()
{
    ++FReportsCounted;
    FReportBox->setInformativeText(CountedReportsText(FReportsCounted));
}

// Handling the handoff counts as activity, so the idle notification follows once the
// queue is empty again.
void TApplication::WakeUp()
{
    if (FHandoff != nullptr)
        FHandoff->Post({});
}

// ---------------------------------------------------------------------------------------
// The idle notification.
//
// The dispatcher says when it is about to block for want of events: that is the moment
// the queue has been emptied. The handler is not called from inside the dispatcher (it may
// open a modal loop); an event is posted and the handler runs when it is delivered. After
// that the watcher stays quiet until some other event has been handled, so an idle
// program sleeps instead of spinning. Work handed over from another thread that has yet to
// run (THandoff) counts as queued too: the notification waits for it.
//
// While a popup menu is open the notification is held, as a menu's own loop does not call
// it: the end of a game does not open its dialog over a dropped-down menu. Closing the
// menu is activity like any other, so the held notification follows once it is gone.

class TApplicationEvents::Watcher : public QObject {
public:
    explicit Watcher(TApplicationEvents& Owner) : FOwner(Owner)
    {
        QCoreApplication::instance()->installEventFilter(this);
        if (auto* Dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
            connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Watcher::QueueIsEmpty);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != IdleEventType)
            FActivitySinceIdle = true;
        return QObject::eventFilter(Watched, Event);
    }

    bool event(QEvent* Event) override
    {
        if (Event->type() != IdleEventType)
            return QObject::event(Event);
        FIdlePosted = false;
        if (PopupIsOpen())
            return true; // still owed: the activity flag stays up until the menu has closed
        if (THandoff::WorkWaiting()) {
            FActivitySinceIdle = true; // work from another thread is still to run first
            return true;
        }
        FActivitySinceIdle = false;
        bool Done = true;
        if (FOwner.OnIdle)
            CallHandler([&] { FOwner.OnIdle(&FOwner, Done); });
        if (!Done)
            FActivitySinceIdle = true;
        return true;
    }

private:
    static bool PopupIsOpen() { return QApplication::activePopupWidget() != nullptr; }

    void QueueIsEmpty()
    {
        if (!FActivitySinceIdle || FIdlePosted || PopupIsOpen())
            return;
        FIdlePosted = true;
        QCoreApplication::postEvent(this, new QEvent(IdleEventType));
    }

    TApplicationEvents& FOwner;
    bool FActivitySinceIdle = true;
    bool FIdlePosted = false;
};

TApplicationEvents::TApplicationEvents(QObject* AOwner) : TComponent(AOwner), FWatcher(std::make_unique<Watcher>(*this))
{
}

TApplicationEvents::~TApplicationEvents() = default;

void ShowMessage(const QString& Text)
{
    QMessageBox Box(QMessageBox::NoIcon, Application != nullptr ? Application->Title() : QString(), Text,
                    QMessageBox::Ok);
    Desktop::MessageBoxShowing(Box, Application != nullptr ? Application->MainForm() : nullptr);
    Box.setEscapeButton(QMessageBox::Ok);
    Box.exec();
}
