// The application shell: the application object, its idle notification, the default
// report of exceptions that leave a handler, and the message box.
#pragma once

#include "platform/Component.h"
#include "platform/ThreadHandoff.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QApplication;
class QMessageBox;
class TTeardownGuard;

class TApplication : public QObject {
public:
    TApplication();
    ~TApplication() override;

    // Creates the Qt application object, unless one exists already (as in tests).
    void Initialize(int& argc, char** argv);

    // The program's name: the caption of message boxes (each window keeps its own caption).
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value);

    // Creates a form. The first form created becomes the main window; the application owns
    // every form it creates and destroys them, newest first, when Run returns.
    template <class TFormClass>
    void CreateForm(TFormClass*& Reference)
    {
        auto Form = std::make_unique<TFormClass>();
        Reference = Form.get();
        Adopt(std::move(Form));
    }

    QWidget* MainForm() const { return FMainForm; }

    // Shows the main window and runs the message loop until the main window is closed;
    // then destroys the forms. Answers the loop's exit code.
    int Run();

    // The default report: an error box captioned with the title, showing the message.
    // From the user-interface thread it shows the box at once; from any other thread it
    // hands the exception over and the box comes up on the user-interface thread. One box
    // is open at a time: reports that come while it is open are counted into it.
    void HandleException(std::exception_ptr Error);

    // Wakes the user-interface thread so that it reaches its idle notification soon.
    // Safe from any thread.
    void WakeUp();

    // Tests replace the report to see exceptions without a modal box.
    std::function<void(const QString& Message)> OnReport;

private:
    void Adopt(std::unique_ptr<QWidget> Form);
    void Report(const QString& Message);
    void CountIntoOpenReport();

    // Declared before the application it bounds, so that it outlives the application's end.
    std::unique_ptr<TTeardownGuard> FTeardownGuard;
    std::unique_ptr<QApplication> FOwnedApp;
    THandoff* FHandoff = nullptr; // a child, made once Qt's application exists: the way in from other threads
    QPointer<QMessageBox> FReportBox; // the error box while it is open
    int FReportsCounted = 0;          // reports merged into the open box
    QString FTitle;
    QPointer<QWidget> FMainForm;
    std::vector<std::unique_ptr<QWidget>> FForms;
};

// The one application object; it lives for the whole program.
extern TApplication* Application;

// Runs a handler at an event boundary: an exception that leaves it goes to the default
// report, and the caller goes on.
template <class Handler>
void CallHandler(Handler&& Call)
{
    try {
        Call();
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

// The idle notification: OnIdle runs on the user-interface thread each time its event
// queue has been emptied, in the main loop and in every modal loop, but not while a popup
// menu is open: then it waits until the menu has closed. When the handler leaves Done
// true, it is not called again until some other event has been handled.
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(QObject* AOwner);
    ~TApplicationEvents() override;
    TIdleEvent OnIdle;

private:
    class Watcher;
    std::unique_ptr<Watcher> FWatcher;
};

// A modal message box with the given text, the title as its caption and one OK button,
// shown over the main window as the desktop needs it (desktops/Desktop.h).
void ShowMessage(const QString& Text);
