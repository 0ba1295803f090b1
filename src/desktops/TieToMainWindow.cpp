/*
 * Links the two widgets through their QWindows, making the dialog's first, since windowHandle()
 * can be null until then.
 */
#include "desktops/TieToMainWindow.h"

#include <QWidget>
#include <QWindow>

void TieToMainWindow(QWidget& Dialog, const QWidget* MainWindow)
{
    if (MainWindow == nullptr || MainWindow == &Dialog || MainWindow->windowHandle() == nullptr)
        return;
    Dialog.winId(); // creates the dialog's QWindow
    Dialog.windowHandle()->setTransientParent(MainWindow->windowHandle());
}
