// The playfield on a screen of a higher pixel density (QT_SCALE_FACTOR 1.25 to 3): it keeps
// its 500 by 356 logical pixels, shows each of them as a crisp block of whole device pixels,
// draws its scoreboard at the screen's own resolution over them, and a stroke cuts where the
// pointer is, in logical pixels.
//
// The scale factor is read when the QApplication is made, so every test runs its body again
// in a child process of this test program, with the factor set; the parent checks that the
// child passed.
#include "support/DevicePixels.h"
#include "support/FakeTimeServices.h"
#include "support/ScoreboardReference.h"
#include "support/ShownFrame.h"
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

#include <cmath>
#include <cstdlib>
#include <ios>

namespace {

constexpr const char* InChildVariable = "ZORBEL_HIDPI_CHILD";
constexpr int ChildTimeoutMs = 90'000;
constexpr QSize Playfield(500, 356);
constexpr TColor32 Background = 0xFFC8FFFF;
constexpr TColor32 Green = 0xFF10C820;

bool InScaledChild()
{
    return qEnvironmentVariableIsSet(InChildVariable);
}

// Runs the current test in a child process at Scale and expects it to pass there.
void ExpectPassesAtScale(qreal Scale)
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

// Every device pixel of the frame below the scoreboard shows the exact colour of the logical
// pixel under it: no blend, no smoothing, each logical pixel a block of whole device pixels.
void ExpectEveryPixelAsABlock(const TBitmap32& Frame, const QImage& Shown, qreal Scale)
{
    int Mismatches = 0;
    for (int Dy = int(std::ceil(ScoreboardRows * Scale)); Dy < Shown.height(); ++Dy)
        for (int Dx = 0; Dx < Shown.width(); ++Dx) {
            const TLogicalUnder X = LogicalUnder(Dx, Scale);
            const TLogicalUnder Y = LogicalUnder(Dy, Scale);
            const TColor32 Got = Shown.pixel(Dx, Dy) | 0xFF000000u;
            bool Match = false;
            for (const int Lx : {X.First, X.Second})
                for (const int Ly : {Y.First, Y.Second})
                    Match = Match || (Lx < Frame.Width() && Ly < Frame.Height() && Got == Frame.Pixel(Lx, Ly));
            if (!Match && ++Mismatches <= 5)
                ADD_FAILURE() << "device pixel (" << Dx << ", " << Dy << ") is " << std::hex << Got
                              << ", the frame has " << Frame.Pixel(X.First, Y.First) << " there";
        }
    EXPECT_EQ(Mismatches, 0) << "the playfield is not shown as crisp blocks of device pixels";
}

const qreal Scales[] = {1.25, 1.5, 1.75, 2, 3};

class HiDpi : public ::testing::TestWithParam<qreal> {
protected:
    // True in the child, where the test's body runs; the parent only runs the child.
    bool RunsHere()
    {
        if (InScaledChild())
            return true;
        ExpectPassesAtScale(GetParam());
        return false;
    }
};

std::string ScaleName(const ::testing::TestParamInfo<qreal>& Info)
{
    return "Scale" + std::to_string(int(Info.param * 100));
}

TEST_P(HiDpi, PlayfieldKeepsItsLogicalSizeAndShowsWholeDevicePixels)
{
    if (!RunsHere())
        return;
    const qreal Scale = GetParam();
    ScaledGame Scaled;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Scaled.Form));
    TImage32& Field = *Scaled.Form.ZorbelImage;
    ASSERT_EQ(Field.devicePixelRatioF(), Scale) << "QT_SCALE_FACTOR was not taken up";

    EXPECT_EQ(Field.size(), Playfield);
    EXPECT_EQ(QSize(Field.Bitmap()->Width(), Field.Bitmap()->Height()), Playfield);
    EXPECT_EQ(QSize(Scaled.Game.Buffer().Width(), Scaled.Game.Buffer().Height()), Playfield);

    // A chip in flight and a knife line, whose edges must fall on whole device pixels too.
    Scaled.Game.Chips() = {TZorbelChip({301, 251}, 37, +1)};
    Scaled.Game.Dragging() = true;
    Scaled.Game.PressPos() = {151, 101};
    Scaled.Game.CursorPos() = {152, 333};
    Scaled.Game.DrawField();

    const QPixmap Grabbed = Field.grab();
    EXPECT_EQ(Grabbed.devicePixelRatio(), Scale);
    EXPECT_EQ(Grabbed.size(), (QSizeF(Playfield) * Scale).toSize());
    const QImage Shown = ShownFrame(Field);
    ASSERT_EQ(Shown.size(), (QSizeF(Playfield) * Scale).toSize());

    // The bar's edges: the last background column and the first bar column, and back.
    const struct {
        int X, Y;
        TColor32 Color;
    } Edges[] = {{95, 180, Background}, {96, 180, Green}, {395, 180, Green}, {396, 180, Background},
                 {200, 159, Background}, {200, 160, Green}};
    for (const auto& Edge : Edges) {
        const QRect Block(QPoint(int(std::ceil(Edge.X * Scale)), int(std::ceil(Edge.Y * Scale))),
                          QPoint(int(std::ceil((Edge.X + 1) * Scale)) - 1, int(std::ceil((Edge.Y + 1) * Scale)) - 1));
        for (int Dy = Block.top(); Dy <= Block.bottom(); ++Dy)
            for (int Dx = Block.left(); Dx <= Block.right(); ++Dx)
                EXPECT_EQ(Shown.pixel(Dx, Dy) | 0xFF000000u, Edge.Color)
                    << "at logical (" << Edge.X << ", " << Edge.Y << ") device (" << Dx << ", " << Dy << ")";
    }

    const auto DisplayLock = Field.Bitmap()->Lock();
    ExpectEveryPixelAsABlock(*Field.Bitmap(), Shown, Scale);
}

// The texts are drawn at the screen's resolution, where and as the test draws them itself at
// that resolution; they are not the texts of a frame of logical pixels enlarged.
TEST_P(HiDpi, ScoreboardIsDrawnAtTheScreensResolution)
{
    if (!RunsHere())
        return;
    const qreal Scale = GetParam();
    ScaledGame Scaled;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Scaled.Form));
    TImage32& Field = *Scaled.Form.ZorbelImage;
    ASSERT_EQ(Field.devicePixelRatioF(), Scale) << "QT_SCALE_FACTOR was not taken up";
    Scaled.Game.CutCount() = 7;
    Scaled.Game.Elapsed() = 3456;
    Scaled.Game.DrawField();

    const QImage Shown = ShownFrame(Field);
    const QImage Rows = Shown.copy(0, 0, Shown.width(), int(std::ceil(ScoreboardRows * Scale)));
    const QString Time = QStringLiteral("3") + ExpectedDecimalSeparator() + QStringLiteral("46");
    const QImage Expected = ReferenceScoreboardAt(Scale, Playfield.width(), QStringLiteral("7"), Time);
    ASSERT_EQ(Rows.size(), Expected.size());

    const double ShownShare = ShareOfInkFinerThanLogicalPixels(Rows, Scale, Background);
    const double ExpectedShare = ShareOfInkFinerThanLogicalPixels(Expected, Scale, Background);
    ASSERT_GT(ExpectedShare, 0.2) << "the test's own reference shows no detail finer than a logical pixel";
    EXPECT_GT(ShownShare, ExpectedShare * 0.8) << "the scoreboard is a picture of logical pixels enlarged";

    int Differing = 0, InkPixels = 0;
    for (int Y = 0; Y < Rows.height(); ++Y)
        for (int X = 0; X < Rows.width(); ++X) {
            InkPixels += (Expected.pixel(X, Y) | 0xFF000000u) != Background;
            Differing += Rows.pixel(X, Y) != Expected.pixel(X, Y);
        }
    EXPECT_EQ(Differing, 0) << "of " << InkPixels << " pixels of ink, " << Differing
                            << " device pixels differ from the scoreboard drawn at the screen's resolution";
}

// Pointer events enter through the window, as the window system delivers them (in device
// pixels, which Qt maps to logical ones): a stroke from (250, 100) to (252, 250) cuts at 251.
TEST_P(HiDpi, StrokeCutsWhereThePointerIs)
{
    if (!RunsHere())
        return;
    ScaledGame Scaled;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Scaled.Form));
    ASSERT_EQ(Scaled.Form.devicePixelRatioF(), GetParam()) << "QT_SCALE_FACTOR was not taken up";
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

INSTANTIATE_TEST_SUITE_P(Scales, HiDpi, ::testing::ValuesIn(Scales), ScaleName);

} // namespace
