// A menu opened by its access key (Alt+H) stays open when the chord's own Alt press reaches
// it late. With a screen reader on, Qt's accessibility bridge on Linux holds every key event
// the window system sends, asks the screen reader over D-Bus whether it wants the key, and
// posts the event again when the answer comes. The shortcut that opens the menu is matched
// as the key is read, before that hold, so on a busy machine the menu opens first and the
// chord's Alt press is delivered to it afterwards; an Alt press in an open menu closes the
// menu, and the player is left without it. The Alt that was held as the menu opened is the
// chord's own until its release is delivered: a press of it that reaches the menu before
// that is dropped. A player's own Alt press, which can only follow that release, still
// closes the menu.
#pragma once

#include <QObject>

// Installed on the application, it watches every menu.
class MenuChordWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FChordAltDown = false;
};
