// Placing a window by its outer frame: the centring arithmetic, and a window placed again
// once it is on screen.
#include "desktops/FramePlacement.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The frame's top-left corner: half the difference of the sizes in from the area's own
// corner, never outside it. Worked out by hand for a 1280 by 800 screen.
TEST(FramePlacement, CentredInTheArea)
{
    const struct {
        const char* Name;
        QRect Area;
        QSize Frame;
        QPoint Corner;
    } Cases[] = {
        {"result dialog under openbox", {0, 0, 1280, 800}, {315, 123}, {482, 338}},
        {"main window under openbox", {0, 0, 1280, 800}, {502, 400}, {389, 200}},
        {"an odd difference rounds toward the corner", {0, 0, 1280, 800}, {313, 102}, {483, 349}},
        {"an area away from the origin", {100, 50, 800, 600}, {200, 100}, {400, 300}},
        {"a frame larger than the area stays at its corner", {10, 20, 300, 200}, {400, 300}, {10, 20}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CentredIn(Case.Area, Case.Frame), Case.Corner);
    }
}

// The frame's size from what is known when the window is on screen. KWin's frame of the
// main window at scale 1 has extents 0, 0, 37, 0 (a title bar alone) and Qt may see a
// 1 by 1 frame then; openbox's frame is 1 pixel all round with a 21-pixel title bar.
TEST(FramePlacement, FrameSizeOnceKnown)
{
    const QSize Client(500, 375);
    const QSize QtSawNoFrame(1, 1);
    const struct {
        const char* Name;
        std::optional<QMargins> Extents;
        bool WindowManagerSetsExtents;
        QSize QtFrame;
        std::optional<QSize> Known;
    } Cases[] = {
        {"KWin's extents set: the client grown by them, whatever Qt saw", QMargins(0, 37, 0, 0), true, QtSawNoFrame,
         QSize(500, 412)},
        {"openbox's extents", QMargins(1, 22, 1, 1), true, QSize(502, 398), QSize(502, 398)},
        {"extents not set yet by a window manager that sets them: wait", std::nullopt, true, QtSawNoFrame,
         std::nullopt},
        {"a window manager that sets none: Qt's frame", std::nullopt, false, QSize(510, 400), QSize(510, 400)},
        {"no window manager: the client alone", std::nullopt, false, Client, Client},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(KnownFrameSize(Client, Case.Extents, Case.WindowManagerSetsExtents, Case.QtFrame), Case.Known);
    }
}

// The placement is asked again with the frame the window has on screen, and a newer
// placement replaces one that has not run yet.
TEST(FramePlacement, PlacesAgainOnceShownAndTheNewestWins)
{
    QWidget Window;
    Window.resize(200, 100);
    int EarlierCalls = 0;
    PlaceByFrame(Window, [&](QSize) {
        ++EarlierCalls;
        return QPoint(10, 10);
    });
    QSize SeenOnScreen;
    int Calls = 0;
    PlaceByFrame(Window, [&](QSize Frame) {
        ++Calls;
        SeenOnScreen = Frame;
        return QPoint(40, 30);
    });
    EXPECT_EQ(EarlierCalls, 1) << "only its first placement, before the newer one";
    EXPECT_EQ(Window.pos(), QPoint(40, 30));
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Calls == 2; }, 5000)) << "not placed again once on screen";
    EXPECT_EQ(EarlierCalls, 1);
    EXPECT_EQ(SeenOnScreen, Window.windowHandle()->frameGeometry().size());
    EXPECT_EQ(Window.windowHandle()->framePosition(), QPoint(40, 30));
}

} // namespace
