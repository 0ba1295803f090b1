// A menu opened by its access key (Alt+H) stays open however late the chord's own keys are
// delivered. With a screen reader on, Qt's accessibility bridge holds each key event while it
// asks the screen reader whether it wants the key, and delivers it again when the answer
// comes; the shortcut that opens the menu is matched before that, as the key is read. When
// the answers are slow, the Alt press of the chord reaches the menu after it has opened, and
// an Alt press in an open menu closes it. A player's own Alt press, made once the menu is
// open, still closes it.
#include "ZorbelMainUnit.h"
#include "desktops/MenuChordWatcher.h"
#include "platform/Application.h"
#include "support/FakeTimeServices.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace {

// Holds the keys as the accessibility bridge does: the key events the window system sends
// are taken before any widget sees them, and delivered again, posted, when told to.
class HeldKeys : public QObject {
public:
    HeldKeys() { qApp->installEventFilter(this); }
    ~HeldKeys() override
    {
        qApp->removeEventFilter(this);
        for (auto& [Target, Event] : Held)
            delete Event;
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // Delivers the held keys, in the order they came.
    void Answer()
    {
        for (auto& [Target, Event] : std::exchange(Held, {})) {
            if (Target != nullptr)
                QCoreApplication::postEvent(Target, Event);
            else
                delete Event;
        }
        QCoreApplication::processEvents();
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!Event->spontaneous() || (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease))
            return false;
        // Copied field by field, as the bridge copies it.
        const auto* Key = static_cast<QKeyEvent*>(Event);
        Held.append({QPointer<QObject>(Watched),
                     new QKeyEvent(Key->type(), Key->key(), Key->modifiers(), Key->nativeScanCode(),
                                   Key->nativeVirtualKey(), Key->nativeModifiers(), Key->text(),
                                   Key->isAutoRepeat(), Key->count())});
        return true;
    }

private:
    QList<std::pair<QPointer<QObject>, QKeyEvent*>> Held;
};

// The game's main window, shown and active, START! with the focus.
struct MenuWindow {
    MenuWindow()
    {
        Form->show();
        Form->activateWindow();
    }
    QWindow* Handle() const { return Form->windowHandle(); }

    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    std::unique_ptr<TZorbelForm> Form = std::make_unique<TZorbelForm>(); // after the fake: its timer reads the device
    QMenu* Help = Form->Help1;
};

// One key as the window system sends it, with the modifiers held before it: QTest's own
// key functions add a press and a release of each modifier named around the key.
void SendKey(QWindow* Window, QEvent::Type Type, Qt::Key Key, Qt::KeyboardModifiers Held, const QString& Text = {})
{
    qt_handleKeyEvent(Window, Type, Key, Held, Text);
    QCoreApplication::processEvents();
}

enum class Answered { AfterAlt, AfterTheChord };

struct Chord {
    const char* Name;
    bool Held;          // the keys go through a stand-in for the accessibility bridge
    Answered When;      // when the bridge's answers come
    bool BridgeFirst;   // the bridge takes the keys before the program's watcher sees them
};

// The program's watcher, taken off the application for a test to put back in the order it
// needs, and put back as it was afterwards.
class WatcherOrder {
public:
    WatcherOrder()
    {
        for (QObject* Child : Application->children())
            if (auto* Found = dynamic_cast<MenuChordWatcher*>(Child); Found != nullptr)
                Watcher = Found;
        if (Watcher != nullptr)
            qApp->removeEventFilter(Watcher);
    }
    ~WatcherOrder()
    {
        if (Watcher != nullptr)
            qApp->installEventFilter(Watcher);
    }
    WatcherOrder(const WatcherOrder&) = delete;
    WatcherOrder& operator=(const WatcherOrder&) = delete;

    MenuChordWatcher* Watcher = nullptr;
};

void PrintTo(const Chord& C, std::ostream* Out) { *Out << C.Name; }

class MenuKeys : public ::testing::TestWithParam<Chord> {};

TEST_P(MenuKeys, AltHOpensTheHelpMenuAndItStaysOpen)
{
    const Chord& C = GetParam();
    MenuWindow W;
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.Form.get()));
    ASSERT_TRUE(W.Form->Button1->hasFocus());
    WatcherOrder Order;
    ASSERT_NE(Order.Watcher, nullptr) << "the program installed no menu chord watcher";
    // The filter installed last is asked first.
    std::unique_ptr<HeldKeys> Bridge;
    if (C.BridgeFirst)
        qApp->installEventFilter(Order.Watcher);
    if (C.Held)
        Bridge = std::make_unique<HeldKeys>();
    if (!C.BridgeFirst)
        qApp->installEventFilter(Order.Watcher);
    auto Answer = [&Bridge] {
        if (Bridge != nullptr)
            Bridge->Answer();
    };

    SendKey(W.Handle(), QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    if (C.When == Answered::AfterAlt)
        Answer();
    SendKey(W.Handle(), QEvent::KeyPress, Qt::Key_H, Qt::AltModifier, QStringLiteral("h"));
    SendKey(W.Handle(), QEvent::KeyRelease, Qt::Key_H, Qt::AltModifier, QStringLiteral("h"));
    SendKey(W.Handle(), QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(W.Help->isVisible()) << "Alt+H did not open the help menu";
    Answer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(W.Help->isVisible()) << "the help menu closed after the chord's keys";

    // Once the menu is open, an Alt press of the player's own closes it, as ever.
    SendKey(W.Help->windowHandle(), QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    Answer();
    SendKey(W.Help->windowHandle(), QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    Answer();
    EXPECT_FALSE(W.Help->isVisible()) << "an Alt press in the open menu left it open";
}

INSTANTIATE_TEST_SUITE_P(
    Chords, MenuKeys,
    ::testing::Values(Chord{"Direct", false, Answered::AfterTheChord, false},
                      Chord{"AnsweredAtOnce", true, Answered::AfterAlt, false},
                      Chord{"AnsweredAtOnceBridgeFirst", true, Answered::AfterAlt, true},
                      Chord{"AnsweredLate", true, Answered::AfterTheChord, false},
                      Chord{"AnsweredLateBridgeFirst", true, Answered::AfterTheChord, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A menu opened by the pointer, with no Alt held, closes at the first Alt press.
TEST(MenuKeysPointer, AMenuOpenedByThePointerClosesAtAnAltPress)
{
    MenuWindow W;
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.Form.get()));
    QMenuBar* Bar = W.Form->MainMenu1;
    QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->actionGeometry(W.Help->menuAction()).center());
    ASSERT_TRUE(W.Help->isVisible()) << "the click did not open the help menu";
    SendKey(W.Help->windowHandle(), QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(W.Help->isVisible()) << "an Alt press in the open menu left it open";
    SendKey(W.Help->windowHandle(), QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
}

} // namespace
