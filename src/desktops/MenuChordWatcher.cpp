#include "desktops/MenuChordWatcher.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

bool MenuChordWatcher::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Show:
        // The modifiers are those of the last key the window system sent, read before the
        // bridge holds it: for a menu opened by Alt+H, those of the H press.
        if (auto* Menu = qobject_cast<QMenu*>(Watched); Menu != nullptr && Menu->isWindow())
            FChordAltDown = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
        break;
    case QEvent::KeyRelease:
        // Only a release that a widget is given counts: the bridge takes the window
        // system's event at the window, before any widget, and gives a copy later.
        if (Watched->isWidgetType() && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Alt)
            FChordAltDown = false;
        break;
    case QEvent::KeyPress:
        if (FChordAltDown && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Alt
            && qobject_cast<QMenu*>(Watched) != nullptr)
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}
