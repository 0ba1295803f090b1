/*
 * Gives a menu its missing highlight when the pointer enters it, then passes the event on.
 */
#include "desktops/MenuEntryWatcher.h"

#include <QEnterEvent>
#include <QMenu>

bool MenuEntryWatcher::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Enter) {
        // An item already highlighted, by the keys for instance, keeps its highlight.
        if (auto* Menu = qobject_cast<QMenu*>(Watched); Menu != nullptr && Menu->activeAction() == nullptr) {
            QAction* Item = Menu->actionAt(static_cast<QEnterEvent*>(Event)->position().toPoint());
            if (Item != nullptr) // QMenu itself highlights no separator and no disabled item
                Menu->setActiveAction(Item);
        }
    }
    return QObject::eventFilter(Watched, Event);
}
