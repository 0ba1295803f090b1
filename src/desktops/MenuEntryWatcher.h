// A pointer that reaches a menu item in one motion (a tap, a quick flick, a jump of the
// pointer) enters the menu already over the item: Qt highlights an item only as the pointer
// moves over it, and some compositors send no motion after the entry, so Enter would find
// no item to run. The item under the pointer is highlighted as it enters.
#pragma once

#include <QObject>

// Installed on the application, it watches every menu.
class MenuEntryWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
