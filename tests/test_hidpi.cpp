// The playfield on a screen of twice the pixel density (QT_SCALE_FACTOR=2): it keeps its
// 500 by 356 logical pixels, shows each of them as a crisp 2 by 2 block of device pixels,
// and a stroke cuts where the pointer is, in logical pixels.
//
// The scale factor is read when the QApplication is made, so every test runs its body again
// in a child process of this test program, with the factor set; the parent checks that the
// child passed.
#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <ios>

namespace {

constexpr const char* InChildVariable = "ZORBEL_HIDPI_CHILD";
constexpr qreal Scale = 2;
constexpr int ChildTimeoutMs = 90'000;
constexpr QSize Playfield(500, 356);
constexpr TColor32 Background = 0xFFC8FFFF;
constexpr TColor32 Green = 0xFF10C820;

bool InScaledChild()
{
    return qEnvironmentVariableIsSet(InChildVariable);
}

// Runs the current test in a child process at scale 2 and expects it to pass there.
void ExpectPassesAtDoubleScale()
{
    const ::testing::TestInfo& Test = *::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QString::fromLatin1(InChildVariable), QStringLiteral("1"));
    Environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(Scale));
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS")); // would multiply in
    QProcess Child;
    Child.setProcessEnvironment(Environment);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(Test.test_suite_name()),
                                                            QString::fromUtf8(Test.name()))});
    ASSERT_TRUE(Child.waitForStarted()) << Child.errorString().toStdString();
    const bool Finished = Child.waitForFinished(ChildTimeoutMs);
    const std::string Output = Child.readAll().toStdString();
    ASSERT_TRUE(Finished) << "the scaled run did not finish:\n" << Output;
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << Output;
    EXPECT_EQ(Child.exitCode(), 0) << Output;
    EXPECT_NE(Output.find("[  PASSED  ] 1 test."), std::string::npos) << "the scaled run ran no test:\n" << Output;
}

// A main window on the fake clock, shown, with a game under way (so START! is hidden and
// strokes are judged).
class ScaledGame {
public:
    ScaledGame()
    {
        Form.show();
        Form.Button1Click(nullptr);
    }

    FakeTimeServices Fake;
    ScopedFakeTimeServices UseFake{Fake};
    TZorbelForm Form;
    TZorbelFormTestAccess Game{Form};
};

// The colour of a logical pixel's device pixels, dx and dy in 0..1; the alpha byte means
// nothing on screen.
TColor32 DevicePixel(const QImage& Shown, int X, int Y, int Dx, int Dy)
{
    return Shown.pixel(int(Scale) * X + Dx, int(Scale) * Y + Dy) | 0xFF000000u;
}

// Compares every logical pixel of the frame with its block of device pixels.
void ExpectEveryPixelAsABlock(const TBitmap32& Frame, const QImage& Shown)
{
    int Mismatches = 0;
    for (int Y = 0; Y < Frame.Height(); ++Y)
        for (int X = 0; X < Frame.Width(); ++X)
            for (int Dy = 0; Dy < int(Scale); ++Dy)
                for (int Dx = 0; Dx < int(Scale); ++Dx) {
                    const TColor32 Got = DevicePixel(Shown, X, Y, Dx, Dy);
                    if (Got != Frame.Pixel(X, Y) && ++Mismatches <= 5)
                        ADD_FAILURE() << "logical pixel (" << X << ", " << Y << ") device +(" << Dx << ", " << Dy
                                      << ") is " << std::hex << Got << ", the frame has " << Frame.Pixel(X, Y);
                }
    EXPECT_EQ(Mismatches, 0) << "the playfield is not shown as crisp 2x2 blocks";
}

TEST(HiDpi, PlayfieldKeepsItsLogicalSizeAndShowsDoubleDevicePixels)
{
    if (!InScaledChild()) {
        ExpectPassesAtDoubleScale();
        return;
    }
    ScaledGame Scaled;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Scaled.Form));
    TImage32& Field = *Scaled.Form.ZorbelImage;
    ASSERT_EQ(Field.devicePixelRatioF(), Scale) << "QT_SCALE_FACTOR was not taken up";

    EXPECT_EQ(Field.size(), Playfield);
    EXPECT_EQ(QSize(Field.Bitmap()->Width(), Field.Bitmap()->Height()), Playfield);
    EXPECT_EQ(QSize(Scaled.Game.Buffer().Width(), Scaled.Game.Buffer().Height()), Playfield);

    const QPixmap Grabbed = Field.grab();
    EXPECT_EQ(Grabbed.devicePixelRatio(), Scale);
    EXPECT_EQ(Grabbed.size(), Playfield * Scale);
    const QImage Shown = Grabbed.toImage();
    ASSERT_EQ(Shown.size(), Playfield * Scale);

    // The bar's edges: the last background column and the first bar column, and back.
    const struct {
        int X, Y;
        TColor32 Color;
    } Edges[] = {{95, 180, Background}, {96, 180, Green}, {395, 180, Green}, {396, 180, Background},
                 {200, 159, Background}, {200, 160, Green}};
    for (const auto& Edge : Edges)
        for (int D = 0; D < int(Scale) * int(Scale); ++D)
            EXPECT_EQ(DevicePixel(Shown, Edge.X, Edge.Y, D % int(Scale), D / int(Scale)), Edge.Color)
                << "at logical (" << Edge.X << ", " << Edge.Y << ")";

    const auto DisplayLock = Field.Bitmap()->Lock();
    ExpectEveryPixelAsABlock(*Field.Bitmap(), Shown);
}

// Pointer events enter through the window, as the window system delivers them (in device
// pixels, which Qt maps to logical ones): a stroke from (250, 100) to (252, 250) cuts at 251.
TEST(HiDpi, StrokeCutsWhereThePointerIs)
{
    if (!InScaledChild()) {
        ExpectPassesAtDoubleScale();
        return;
    }
    ScaledGame Scaled;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Scaled.Form));
    ASSERT_EQ(Scaled.Form.devicePixelRatioF(), Scale) << "QT_SCALE_FACTOR was not taken up";
    QWindow* Window = Scaled.Form.windowHandle();
    ASSERT_NE(Window, nullptr);
    const auto OnWindow = [&](QPoint Logical) { return Scaled.Form.ZorbelImage->mapTo(&Scaled.Form, Logical); };

    QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, OnWindow({250, 100}));
    QTest::mouseMove(Window, OnWindow({251, 175}));
    QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, OnWindow({252, 250}));

    ASSERT_EQ(Scaled.Game.CutCount(), 1) << "the stroke did not cut";
    ASSERT_EQ(Scaled.Game.Chips().size(), 1u);
    // 155 of the bar's 300 pixels lie left of 251: the right piece flies off.
    EXPECT_EQ(Scaled.Game.Chips()[0].Pos().X, 251);
    EXPECT_EQ(Scaled.Game.BarLeft(), 96);
    EXPECT_EQ(Scaled.Game.BarLeft() + Scaled.Game.BarLength(), 251);
}

} // namespace
