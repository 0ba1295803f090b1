#include "desktops/Desktop.h"

#include "desktops/CentreOnDesktop.h"
#include "desktops/MenuChordWatcher.h"
#include "desktops/MenuEntryWatcher.h"
#include "desktops/ModalActivationWatcher.h"
#include "desktops/TieToMainWindow.h"
#include "desktops/TitleAsShown.h"
#include "desktops/WholeDevicePixels.h"
#include "desktops/WidenMessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <chrono>

namespace {

// Long enough for Qt to end on a busy machine (it takes a few milliseconds), short enough
// that a player does not see a program that will not go.
constexpr std::chrono::milliseconds TeardownLimit{3000};

} // namespace

void Desktop::ApplicationStarted(QObject& Owner)
{
    QCoreApplication::instance()->installEventFilter(new MenuEntryWatcher(&Owner));
    QCoreApplication::instance()->installEventFilter(new MenuChordWatcher(&Owner));
    QCoreApplication::instance()->installEventFilter(new ModalActivationWatcher(&Owner));
}

void Desktop::MainWindowShowing(QWidget& MainWindow)
{
    CentreOnDesktop(MainWindow);
    KeepWholeDevicePixels(MainWindow);
}

void Desktop::MessageBoxShowing(QMessageBox& Box, const QWidget* MainWindow)
{
    TieToMainWindow(Box, MainWindow);
    WidenMessageBox(Box, ClientWidthForWholeTitle(TitleAsShown(Box.windowTitle())));
}

std::unique_ptr<TTeardownGuard> Desktop::ProgramEnding(int ExitStatus)
{
    return std::make_unique<TTeardownGuard>(TeardownLimit, ExitStatus);
}
