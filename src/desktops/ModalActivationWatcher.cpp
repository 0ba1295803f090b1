/*
 * Answers the activation of a window that the active modal dialog blocks by queueing the dialog's
 * own activation; the event itself still goes on.
 */
#include "desktops/ModalActivationWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

bool ModalActivationWatcher::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::WindowActivate) {
        auto* Window = qobject_cast<QWidget*>(Watched);
        QWidget* const Modal = QApplication::activeModalWidget();
        if (Window != nullptr && Window->isWindow() && Modal != nullptr && Modal != Window && Modal->isVisible() &&
            QApplication::activePopupWidget() == nullptr && !Modal->isAncestorOf(Window))
            QTimer::singleShot(0, Modal, [Modal] {
                // Asked again because the dialog may have been hidden or activated meanwhile; its
                // destruction cancels the call.
                if (Modal == QApplication::activeModalWidget() && !Modal->isActiveWindow())
                    Modal->activateWindow();
            });
    }
    return QObject::eventFilter(Watched, Event);
}
