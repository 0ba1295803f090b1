// A menu opened by its access key (Alt+H) stays open however late the chord's own keys are
// delivered. With a screen reader on, Qt's accessibility bridge holds each key event while it
// asks the screen reader whether it wants the key, and delivers it again when the answer
// comes; the shortcut that opens the menu is matched before that, as the key is read. When
// the answers are slow, the Alt press of the chord reaches the menu after it has opened, and
// an Alt press in an open menu closes it. A player's own Alt press, made once the menu is
// open, still closes it.
#include "desktops/MenuChordWatcher.h"
#include "platform/Application.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMainWindow>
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

// A window laid out as the game's: a menu bar with the help menu, and a default button that
// has the focus.
struct MenuWindow {
    MenuWindow()
    {
        Window.setCentralWidget(Start);
        Start->setDefault(true);
        Help = Window.menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
        Help->addAction(QStringLiteral("バージョン情報(&A)"));
        Window.show();
        Window.activateWindow();
        Start->setFocus();
    }
    QWindow* Handle() const { return Window.windowHandle(); }

    QMainWindow Window;
    QPushButton* Start = new QPushButton(QStringLiteral("START!"));
    QMenu* Help = nullptr;
};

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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W.Window));
    ASSERT_TRUE(W.Start->hasFocus());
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

    QTest::keyPress(W.Handle(), Qt::Key_Alt, Qt::AltModifier);
    if (C.When == Answered::AfterAlt)
        Answer();
    QTest::keyPress(W.Handle(), Qt::Key_H, Qt::AltModifier);
    QTest::keyRelease(W.Handle(), Qt::Key_H, Qt::AltModifier);
    QTest::keyRelease(W.Handle(), Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(W.Help->isVisible()) << "Alt+H did not open the help menu";
    Answer();
    QCoreApplication::processEvents();
    EXPECT_TRUE(W.Help->isVisible()) << "the help menu closed after the chord's keys";

    // Once the menu is open, an Alt press of the player's own closes it, as ever.
    QTest::keyPress(W.Help->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    Answer();
    QTest::keyRelease(W.Help->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W.Window));
    QMenuBar* Bar = W.Window.menuBar();
    QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->actionGeometry(W.Help->menuAction()).center());
    ASSERT_TRUE(W.Help->isVisible()) << "the click did not open the help menu";
    QTest::keyPress(W.Help->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(W.Help->isVisible()) << "an Alt press in the open menu left it open";
    QTest::keyRelease(W.Help->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
}

} // namespace
