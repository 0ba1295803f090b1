// A click on a window that a modal dialog blocks activates that window where the window
// system knows nothing of the modality (KWin with a native Wayland dialog, which is only its
// parent's transient): the keys would then go to the blocked window, which Qt gives none of
// them. The dialog takes the activation back at once, as an X11 window manager keeps it.
#pragma once

#include <QObject>

// Installed on the application, it watches every window.
class ModalActivationWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
