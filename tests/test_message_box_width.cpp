// A message box widened for its title keeps the width asked for (Qt sizes a message box to
// its text and buttons alone).
#include "desktops/TitleAsShown.h"
#include "desktops/WidenMessageBox.h"

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxWidth, AWidenedBoxIsAtLeastAsWideAsAsked)
{
    QMessageBox Narrow(QMessageBox::NoIcon, QStringLiteral("ゾルベル"), QStringLiteral("ゾルベル Version 1.00"),
                       QMessageBox::Ok);
    Narrow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Narrow));
    const int Natural = Narrow.width();

    const int Asked = Natural + 120;
    QMessageBox Wide(QMessageBox::NoIcon, QStringLiteral("ゾルベル"), QStringLiteral("ゾルベル Version 1.00"),
                     QMessageBox::Ok);
    WidenMessageBox(Wide, Asked);
    Wide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Wide));
    EXPECT_GE(Wide.width(), Asked);
}

// The width leaves room for the title beside Qt's three buttons on either side: longer
// titles ask for more, and even an empty one for the buttons' 154 pixels less the borders.
TEST(MessageBoxWidth, TheWidthGrowsWithTheTitle)
{
    EXPECT_GE(ClientWidthForWholeTitle(QString()), 2 * 77 - 6);
    EXPECT_GT(ClientWidthForWholeTitle(QStringLiteral("ゾルベル ゾルベル")), ClientWidthForWholeTitle(QStringLiteral("ゾルベル")));
}

// A title that an open window has already is shown numbered by KWin; one that no open
// window has is shown as it stands. A hidden window does not count.
TEST(MessageBoxWidth, TheTitleAsAWindowManagerShowsIt)
{
    QWidget Main;
    Main.setWindowTitle(QStringLiteral("ゾルベル"));
    EXPECT_EQ(TitleAsShown(QStringLiteral("ゾルベル")).toStdString(), "ゾルベル") << "the main window is hidden";
    Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    EXPECT_EQ(TitleAsShown(QStringLiteral("ゾルベル")).toStdString(), "ゾルベル <2>");
    EXPECT_EQ(TitleAsShown(QStringLiteral("結果報告")).toStdString(), "結果報告");
}

} // namespace
