// Test entry: every test runs with a QApplication on the offscreen platform and the
// program's application object.
#include "platform/Application.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Numbers are written the C way whatever the developer's locale, unless the locale check
    // (tests/e2e/locale.sh) runs the tests under the locale it names.
    if (qEnvironmentVariableIsEmpty("ZORBEL_EXPECT_DECIMAL_SEPARATOR"))
        qputenv("LC_NUMERIC", "C");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication App(argc, argv);
    TApplication ZorbelApp;
    Application->Initialize(argc, argv);
    Application->SetTitle(QStringLiteral("ゾルベル"));
    return RUN_ALL_TESTS();
}
