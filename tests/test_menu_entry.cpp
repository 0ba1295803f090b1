// A pointer that enters a dropped-down menu already over an item, with no motion after it:
// the item is highlighted, so Enter runs it.
#include "platform/Application.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void EnterAt(QMenu& Menu, QPoint Where)
{
    QEnterEvent Enter(Where, Menu.mapToGlobal(Where), Menu.mapToGlobal(Where));
    QApplication::sendEvent(&Menu, &Enter);
}

TEST(MenuEntry, TheItemUnderAnEnteringPointerIsHighlightedAndRunsByEnter)
{
    QMenu Menu;
    QAction* First = Menu.addAction(QStringLiteral("バージョン情報(&A)"));
    QAction* Second = Menu.addAction(QStringLiteral("終了(&X)"));
    Menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    ASSERT_EQ(Menu.activeAction(), nullptr);

    int Runs = 0;
    QObject::connect(Second, &QAction::triggered, [&Runs] { ++Runs; });
    EnterAt(Menu, Menu.actionGeometry(Second).center());
    EXPECT_EQ(Menu.activeAction(), Second);
    QTest::keyClick(&Menu, Qt::Key_Return);
    EXPECT_EQ(Runs, 1);
    EXPECT_NE(First, nullptr);
}

// What the pointer enters over decides: a separator or a disabled item is not highlighted,
// and an item highlighted already (by the keys) is kept.
TEST(MenuEntry, OnlyAnEnabledItemIsHighlightedAndAKeyChoiceIsKept)
{
    QMenu Menu;
    QAction* Enabled = Menu.addAction(QStringLiteral("スタート(&S)"));
    QAction* Separator = Menu.addSeparator();
    QAction* Disabled = Menu.addAction(QStringLiteral("終了(&X)"));
    Disabled->setEnabled(false);
    Menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));

    EnterAt(Menu, Menu.actionGeometry(Separator).center());
    EXPECT_EQ(Menu.activeAction(), nullptr);
    EnterAt(Menu, Menu.actionGeometry(Disabled).center());
    EXPECT_EQ(Menu.activeAction(), nullptr);

    Menu.setActiveAction(Enabled);
    EnterAt(Menu, Menu.actionGeometry(Disabled).center());
    EXPECT_EQ(Menu.activeAction(), Enabled);
}

} // namespace
