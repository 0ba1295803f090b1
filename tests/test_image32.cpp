// The display control: what it shows, how a change from another thread reaches the
// screen, and the pointer positions that it reports.
#include "platform/Image32.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int ControlWidth = 520;
constexpr int ControlHeight = 370;
constexpr std::int32_t FrameWidth = 500;
constexpr std::int32_t FrameHeight = 356;
constexpr TColor32 Background = 0xFFC8FFFF;
constexpr TColor32 Bar = 0xFF10C820;
// Colours whose alpha byte is not opaque: the screen shows their red, green and blue.
constexpr TColor32 Transparent = 0x00FF0000;
constexpr TColor32 HalfTransparent = 0x800000FF;
constexpr int WaitMs = 5000;

// Runs the user-interface thread's events until Done holds or the time is up.
bool ProcessEventsUntil(const std::function<bool()>& Done)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < WaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

// Counts, for one object, the events of one type and whether each came on the main thread.
class TEventCounter : public QObject {
public:
    TEventCounter(QObject* Watched, QEvent::Type Type) : FWatched(Watched), FType(Type)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int Count = 0;
    bool AllOnMainThread = true;

protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override
    {
        if (Receiver == FWatched && Event->type() == FType) {
            ++Count;
            AllOnMainThread = AllOnMainThread && QThread::currentThread() == qApp->thread();
        }
        return false;
    }

private:
    QObject* FWatched; // compared only, never dereferenced: it may be gone
    QEvent::Type FType;
};

// Fails the test on any Qt warning, such as one about a widget used from the wrong thread.
class TWarningTrap {
public:
    TWarningTrap() { Previous = qInstallMessageHandler(&Record); }
    ~TWarningTrap() { qInstallMessageHandler(Previous); }
    static inline std::vector<std::string> Messages;

private:
    static void Record(QtMsgType Type, const QMessageLogContext&, const QString& Text)
    {
        if (Type != QtDebugMsg && Type != QtInfoMsg)
            Messages.push_back(Text.toStdString());
    }
    QtMessageHandler Previous;
};

// The playfield's frame: background, a bar, and two pixels whose alpha byte is not 255.
void DrawFrame(TBitmap32& Bitmap)
{
    Bitmap.Clear(Background);
    Bitmap.FillRectS(96, 160, 396, 200, Bar);
    Bitmap.SetPixel(0, 0, Transparent);
    Bitmap.SetPixel(FrameWidth - 1, FrameHeight - 1, HalfTransparent);
}

TEST(Image32Setup, TracksThePointerWithoutFocusAndPaintsOpaquely)
{
    TImage32 Image;
    EXPECT_TRUE(Image.hasMouseTracking());
    EXPECT_EQ(Image.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(Image.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(Image.Bitmap()->Empty());
}

struct TShowCase {
    int Width, Height;
};

void PrintTo(const TShowCase& Case, std::ostream* Out) { *Out << Case.Width << "x" << Case.Height; }

class Image32Shows : public ::testing::TestWithParam<TShowCase> {};

TEST_P(Image32Shows, TheBitmapUnscaledAndButtonFaceAroundIt)
{
    const TShowCase Case = GetParam();
    TImage32 Image;
    Image.resize(Case.Width, Case.Height);
    Image.Bitmap()->SetSize(FrameWidth, FrameHeight);
    DrawFrame(*Image.Bitmap());

    const QImage Shown = Image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Shown.size(), QSize(Case.Width, Case.Height));
    const QRgb Face = Image.palette().color(QPalette::Button).rgb();
    int Wrong = 0;
    for (int Y = 0; Y < Case.Height; ++Y)
        for (int X = 0; X < Case.Width; ++X) {
            const bool InFrame = X < FrameWidth && Y < FrameHeight;
            const QRgb Expected = InFrame ? (Image.Bitmap()->Pixel(X, Y) | 0xFF000000u) : Face;
            if (Shown.pixel(X, Y) != Expected && Wrong++ == 0)
                ADD_FAILURE() << "(" << X << ", " << Y << ") shows " << std::hex << Shown.pixel(X, Y)
                              << ", expected " << Expected;
        }
    EXPECT_EQ(Wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Image32, Image32Shows,
                         ::testing::Values(TShowCase{ControlWidth, ControlHeight}, TShowCase{FrameWidth, FrameHeight},
                                           TShowCase{300, 200}, TShowCase{ControlWidth, 100},
                                           TShowCase{100, ControlHeight}),
                         [](const auto& Info) {
                             return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height);
                         });

TEST(Image32ShowsEmpty, OnlyButtonFace)
{
    TImage32 Image;
    Image.resize(40, 30);
    const QImage Shown = Image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb Face = Image.palette().color(QPalette::Button).rgb();
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 40; ++X)
            ASSERT_EQ(Shown.pixel(X, Y), Face) << X << ", " << Y;
}

// A shown control whose bitmap is the playfield's frame.
class Image32Repaint : public ::testing::Test {
protected:
    Image32Repaint()
    {
        Image->resize(ControlWidth, ControlHeight);
        Image->Bitmap()->SetSize(FrameWidth, FrameHeight);
        Image->show();
        EXPECT_TRUE(ProcessEventsUntil([this] { return Image->windowHandle() && Image->windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
    }

    // Draws a frame on another thread, many times over, and waits for the thread.
    void DrawOnAnotherThread(int Times)
    {
        std::thread Drawer([this, Times] {
            for (int I = 0; I < Times; ++I)
                DrawFrame(*Image->Bitmap());
        });
        Drawer.join();
    }

    TWarningTrap Trap;
    std::unique_ptr<TImage32> Image = std::make_unique<TImage32>();
};

TEST_F(Image32Repaint, FollowsAChangeFromAnotherThread)
{
    TWarningTrap::Messages.clear();
    TEventCounter Paints(Image.get(), QEvent::Paint);
    const THandoff* Handoff = Image->findChild<THandoff*>();
    ASSERT_NE(Handoff, nullptr);
    const int DeliveredBefore = Handoff->Delivered();

    DrawOnAnotherThread(50);
    EXPECT_EQ(Paints.Count, 0) << "painted before the user-interface thread ran";
    EXPECT_TRUE(ProcessEventsUntil([&] { return Paints.Count > 0; }));

    // Fifty changes before the user-interface thread got round to them make one request.
    EXPECT_EQ(Handoff->Delivered() - DeliveredBefore, 1);
    EXPECT_TRUE(Paints.AllOnMainThread);
    EXPECT_EQ(TWarningTrap::Messages, std::vector<std::string>{});
}

TEST_F(Image32Repaint, AsksAgainOnceTheLastRequestWasServed)
{
    TEventCounter Paints(Image.get(), QEvent::Paint);
    for (int Round = 1; Round <= 3; ++Round) {
        DrawOnAnotherThread(1);
        EXPECT_TRUE(ProcessEventsUntil([&] { return Paints.Count >= Round; })) << "round " << Round;
    }
}

TEST_F(Image32Repaint, DropsARequestForADestroyedControl)
{
    TEventCounter Paints(Image.get(), QEvent::Paint);
    DrawOnAnotherThread(1);
    QPointer<TImage32> Watch(Image.get());
    Image.reset();
    EXPECT_TRUE(Watch.isNull());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Paints.Count, 0);
}

// --- Pointer events ---

struct TPointerRecord {
    QEvent::Type Type = QEvent::None;
    TObject* Sender = nullptr;
    Qt::MouseButton Button = Qt::NoButton;
    Qt::KeyboardModifiers Shift;
    int X = 0;
    int Y = 0;
};

class Image32Pointer : public ::testing::Test {
protected:
    Image32Pointer()
    {
        Image.resize(ControlWidth, ControlHeight);
        Image.Bitmap()->SetSize(FrameWidth, FrameHeight);
        Image.OnMouseDown = [this](TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
            Records.push_back({QEvent::MouseButtonPress, Sender, Button, Shift, X, Y});
        };
        Image.OnMouseMove = [this](TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) {
            Records.push_back({QEvent::MouseMove, Sender, Qt::NoButton, Shift, X, Y});
        };
        Image.OnMouseUp = [this](TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
            Records.push_back({QEvent::MouseButtonRelease, Sender, Button, Shift, X, Y});
        };
    }

    // Sends a synthetic event with a fractional position; returns whether it was accepted.
    bool Send(QEvent::Type Type, QPointF Position, Qt::MouseButton Button, Qt::MouseButtons Held,
              Qt::KeyboardModifiers Shift = Qt::NoModifier)
    {
        QMouseEvent Event(Type, Position, Image.mapToGlobal(Position), Button, Held, Shift);
        Event.setAccepted(false);
        QCoreApplication::sendEvent(&Image, &Event);
        return Event.isAccepted();
    }

    void ExpectRecord(std::size_t Index, QEvent::Type Type, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                      int X, int Y)
    {
        ASSERT_LT(Index, Records.size());
        const TPointerRecord& Got = Records[Index];
        EXPECT_EQ(Got.Type, Type) << "record " << Index;
        EXPECT_EQ(Got.Sender, &Image) << "record " << Index;
        EXPECT_EQ(Got.Button, Button) << "record " << Index;
        EXPECT_EQ(Got.Shift, Shift) << "record " << Index;
        EXPECT_EQ(Got.X, X) << "record " << Index;
        EXPECT_EQ(Got.Y, Y) << "record " << Index;
    }

    TImage32 Image;
    std::vector<TPointerRecord> Records;
};

TEST_F(Image32Pointer, AStrokeWithAnyButtonReachesTheHandlers)
{
    const struct {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Shift;
    } Cases[] = {{Qt::LeftButton, Qt::NoModifier},
                 {Qt::RightButton, Qt::ShiftModifier},
                 {Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier}};
    for (const auto& Case : Cases) {
        Records.clear();
        EXPECT_TRUE(Send(QEvent::MouseButtonPress, QPointF(250, 100), Case.Button, Case.Button, Case.Shift));
        EXPECT_TRUE(Send(QEvent::MouseMove, QPointF(252, 180), Qt::NoButton, Case.Button, Case.Shift));
        EXPECT_TRUE(Send(QEvent::MouseButtonRelease, QPointF(254, 300), Case.Button, Qt::NoButton, Case.Shift));
        ASSERT_EQ(Records.size(), 3u) << "button " << Case.Button;
        ExpectRecord(0, QEvent::MouseButtonPress, Case.Button, Case.Shift, 250, 100);
        ExpectRecord(1, QEvent::MouseMove, Qt::NoButton, Case.Shift, 252, 180);
        ExpectRecord(2, QEvent::MouseButtonRelease, Case.Button, Case.Shift, 254, 300);
    }
}

TEST_F(Image32Pointer, MovesWithNoButtonDownAreReported)
{
    EXPECT_TRUE(Send(QEvent::MouseMove, QPointF(10, 20), Qt::NoButton, Qt::NoButton));
    ASSERT_EQ(Records.size(), 1u);
    ExpectRecord(0, QEvent::MouseMove, Qt::NoButton, Qt::NoModifier, 10, 20);
}

// Between the press and the release the pointer is grabbed, so positions outside the
// control arrive too; they are passed on as they are.
TEST_F(Image32Pointer, PositionsOutsideTheControlPassUnclipped)
{
    constexpr int IntMin = std::numeric_limits<int>::min();
    constexpr int IntMax = std::numeric_limits<int>::max();
    const struct {
        QPointF Position;
        int X, Y;
    } Cases[] = {
        {{-15, -40}, -15, -40},
        {{ControlWidth + 30, ControlHeight + 200}, ControlWidth + 30, ControlHeight + 200},
        {{-1, ControlHeight}, -1, ControlHeight},
        {{ControlWidth, -1}, ControlWidth, -1},
        // Fractions are cut toward minus infinity: just left of the control is column -1.
        {{-0.5, -0.25}, -1, -1},
        {{10.75, 20.5}, 10, 20},
        {{499.999, 355.999}, 499, 355},
        {{1e12, -1e12}, IntMax, IntMin},
        {{-3e9, 3e9}, IntMin, IntMax},
    };
    for (const auto& Case : Cases) {
        Records.clear();
        EXPECT_TRUE(Send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton));
        EXPECT_TRUE(Send(QEvent::MouseMove, Case.Position, Qt::NoButton, Qt::LeftButton));
        EXPECT_TRUE(Send(QEvent::MouseButtonRelease, Case.Position, Qt::LeftButton, Qt::NoButton));
        ASSERT_EQ(Records.size(), 3u);
        ExpectRecord(0, QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, 100, 100);
        ExpectRecord(1, QEvent::MouseMove, Qt::NoButton, Qt::NoModifier, Case.X, Case.Y);
        ExpectRecord(2, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoModifier, Case.X, Case.Y);
    }
}

// Only the left button captures the pointer. A stroke with another button is seen while
// it is on the control; what it does off the control (beyond its edges, or on a child such
// as START!) would belong to another window and does not come.
TEST_F(Image32Pointer, OnlyTheLeftButtonCapturesThePointer)
{
    const QPointF Inside(254, 300);
    const QPointF Below(254, ControlHeight + 40); // off the control, as off the window
    const QPointF Left(-20, 150);
    const struct {
        const char* Name;
        Qt::MouseButton Button;
        QPointF ReleaseAt;
        bool Arrives;
    } Cases[] = {
        {"left, released inside", Qt::LeftButton, Inside, true},
        {"left, released below", Qt::LeftButton, Below, true},
        {"left, released left of it", Qt::LeftButton, Left, true},
        {"right, released inside", Qt::RightButton, Inside, true},
        {"right, released below", Qt::RightButton, Below, false},
        {"middle, released left of it", Qt::MiddleButton, Left, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Records.clear();
        Send(QEvent::MouseButtonPress, QPointF(250, 100), Case.Button, Case.Button);
        Send(QEvent::MouseMove, Case.ReleaseAt, Qt::NoButton, Case.Button);
        EXPECT_TRUE(Send(QEvent::MouseButtonRelease, Case.ReleaseAt, Case.Button, Qt::NoButton))
            << "the control takes the event either way, so that it goes nowhere else";
        ASSERT_EQ(Records.size(), Case.Arrives ? 3u : 1u);
        if (Case.Arrives)
            ExpectRecord(2, QEvent::MouseButtonRelease, Case.Button, Qt::NoModifier, int(Case.ReleaseAt.x()),
                         int(Case.ReleaseAt.y()));
    }
}

// The capture lasts while the left button is held, whatever else is pressed meanwhile, and
// ends with it: a right button then released off the control no longer comes.
TEST_F(Image32Pointer, TheCaptureEndsWithTheLeftButton)
{
    const QPointF Off(-30, -30);
    Send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    Send(QEvent::MouseMove, Off, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    Send(QEvent::MouseButtonRelease, Off, Qt::LeftButton, Qt::RightButton);
    Send(QEvent::MouseMove, Off, Qt::NoButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, Off, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(Records.size(), 4u);
    ExpectRecord(1, QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, 100, 100);
    ExpectRecord(2, QEvent::MouseMove, Qt::NoButton, Qt::NoModifier, -30, -30);
    ExpectRecord(3, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoModifier, -30, -30);
}

// A real pointer event comes through the window: Qt hands the control its position (and the
// global one) rounded to whole pixels, and only the position in the window keeps the fraction
// the window system gave. The stroke is judged at the pixel the pointer is on: on a screen at
// 1.5 the last device pixel of column 395 is at 395.67, which rounding would put on 396.
TEST(Image32PointerInAWindow, IsJudgedAtThePixelUnderThePointerNotAtTheRoundedOne)
{
    constexpr int MenuBarHeight = 19;
    QWidget Window;
    Window.resize(ControlWidth, ControlHeight + MenuBarHeight);
    TImage32 Image(&Window);
    Image.setGeometry(0, MenuBarHeight, ControlWidth, ControlHeight);
    Image.Bitmap()->SetSize(FrameWidth, FrameHeight);
    std::vector<QPoint> Pressed;
    Image.OnMouseDown = [&](TObject*, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        Pressed.emplace_back(X, Y);
    };
    const struct {
        QPointF Pointer; // on the control, as the window system gives it
        QPoint Judged;
    } Cases[] = {
        {{395.667, 160.667}, {395, 160}}, // the last device pixel of (395, 160) at 1.5
        {{396.333, 161.333}, {396, 161}}, // the first of (396, 161)
        {{95.667, 199.667}, {95, 199}},
        {{395.5, 200.5}, {395, 200}},     // a high-resolution pointer at 1
        {{100.25, 50.75}, {100, 50}},     // at 1.25 and 1.75
    };
    for (const auto& Case : Cases) {
        Pressed.clear();
        const QPointF InWindow = Case.Pointer + QPointF(0, MenuBarHeight);
        const QPointF Global = Window.mapToGlobal(InWindow);
        QMouseEvent Event(QEvent::MouseButtonPress, QPointF(Case.Pointer.toPoint()), InWindow, QPointF(Global.toPoint()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Image, &Event);
        ASSERT_EQ(Pressed.size(), 1u);
        EXPECT_EQ(Pressed[0], Case.Judged) << "pointer at " << Case.Pointer.x() << "," << Case.Pointer.y();
    }
}

TEST_F(Image32Pointer, NoHandlersStillAcceptsTheEvents)
{
    Image.OnMouseDown = nullptr;
    Image.OnMouseMove = nullptr;
    Image.OnMouseUp = nullptr;
    EXPECT_TRUE(Send(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton));
    EXPECT_TRUE(Send(QEvent::MouseMove, QPointF(6, 6), Qt::NoButton, Qt::RightButton));
    EXPECT_TRUE(Send(QEvent::MouseButtonRelease, QPointF(7, 7), Qt::RightButton, Qt::NoButton));
    EXPECT_TRUE(Records.empty());
}

} // namespace
