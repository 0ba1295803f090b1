// The seam between the program's own platform (src/platform/) and this folder: what the
// application object tells the desktop it runs on, at four moments of the program's life.
// What a particular window system or desktop needs at each moment is this folder's business;
// the platform names none of them. Apart from this header the platform includes only
// RealtimePriority.h, for its timer threads (the rule is kept by the check
// PlatformNamesNoWindowSystem).
#pragma once

#include "desktops/TeardownGuard.h"

#include <memory>

class QMessageBox;
class QObject;
class QWidget;

namespace Desktop {

// Qt's application object has just been made: what the program's menus and modal dialogs
// need of every window the application shows is installed on it, owned by Owner.
void ApplicationStarted(QObject& Owner);

// The main window is about to be shown for the first time: it is centred on the desktop, and
// natively on Wayland kept a whole number of device pixels in size at a fractional scale.
void MainWindowShowing(QWidget& MainWindow);

// A message box is about to be shown over the main window (null while there is none): it is
// tied to it, and made wide enough for its title to show whole in the title bar as the
// window manager shows it, also in the title bar Qt draws on a native Wayland window and
// with the " <2>" that KWin adds to a second window of the same title.
void MessageBoxShowing(QMessageBox& Box, const QWidget* MainWindow);

// The player has closed the game and the message loop has ended: the program may take a
// little longer to end, no longer; the guard that ends it past that lives until it has.
std::unique_ptr<TTeardownGuard> ProgramEnding(int ExitStatus);

} // namespace Desktop
