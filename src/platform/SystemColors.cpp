/*
 * Holds one colour in an atomic: an event filter on the application object stores it afresh at
 * each palette change, and readers load it without calling Qt.
 */
#include "platform/SystemColors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <atomic>

namespace {

constexpr TColor32 DefaultWindowText = 0xFF000000;

// Relaxed order is enough, as no other data is published through this value.
std::atomic<TColor32> gWindowText{DefaultWindowText};

void TakeColorsFromPalette()
{
    gWindowText.store(QGuiApplication::palette().color(QPalette::WindowText).rgba(), std::memory_order_relaxed);
}

// Sees the change events that the application sends itself when its palette changes.
class TPaletteFollower : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // A filter on the application sees other objects' events too, hence the test of the
        // receiver.
        if (Watched == QCoreApplication::instance() && Event->type() == QEvent::ApplicationPaletteChange)
            TakeColorsFromPalette();
        return QObject::eventFilter(Watched, Event);
    }
};

} // namespace

TColor32 WindowTextColor()
{
    return gWindowText.load(std::memory_order_relaxed);
}

void FollowSystemColors()
{
    static TPaletteFollower* Follower = nullptr;
    QCoreApplication* const App = QCoreApplication::instance();
    if (App == nullptr)
        return;
    if (Follower == nullptr) {
        Follower = new TPaletteFollower(App); // lives as long as the application
        App->installEventFilter(Follower);
    }
    // The filter reports only later changes, so the present colour is read here.
    TakeColorsFromPalette();
}
