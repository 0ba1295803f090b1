// Names the main window as the dialog's transient parent, so that the window system keeps
// the dialog above it and gives it the keys; a native Wayland window gets no parent
// otherwise (xdg_toplevel.set_parent), where on X11 Qt would only name the program's group.
#pragma once

class QWidget;

// Nothing happens while there is no main window (MainWindow null or not yet made) or when
// the dialog is the main window itself.
void TieToMainWindow(QWidget& Dialog, const QWidget* MainWindow);
