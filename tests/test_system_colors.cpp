// The scoreboard's text colour comes from the application's palette, which belongs to the
// user-interface thread; the timer's thread draws with the copy that follows it.
#include "MMTimer.h"
#include "platform/Bitmap32.h"
#include "platform/SystemColors.h"
#include "platform/TextOutput.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

const QColor Red(200, 0, 0);
const QColor Blue(0, 0, 160);
constexpr int PaletteChanges = 200;
constexpr int EnoughTicks = 20;

void UseWindowText(const QColor& Colour)
{
    QPalette Palette = QGuiApplication::palette();
    Palette.setColor(QPalette::WindowText, Colour);
    QGuiApplication::setPalette(Palette);
}

// Whether some pixel of the bitmap is exactly Colour: the full-coverage middle of a stroke.
bool Shows(const TBitmap32& Bitmap, const QColor& Colour)
{
    const TColor32 Wanted = Colour.rgba();
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
        for (int X = 0; X < Bitmap.Width(); ++X)
            if (Bitmap.Pixel(X, Y) == Wanted)
                return true;
    return false;
}

class SystemColors : public ::testing::Test {
protected:
    SystemColors() { Text.SetSize(120, 40); }
    ~SystemColors() override { QGuiApplication::setPalette(Original); }

    void DrawText()
    {
        Text.Clear(0xFFFFFFFF);
        Output.Textout(Text, 4, 4, "Count:88");
    }

    const QPalette Original = QGuiApplication::palette();
    TBitmap32 Text;
    TQtTextOutput Output;
};

TEST_F(SystemColors, FollowTheApplicationsPalette)
{
    UseWindowText(Red);
    EXPECT_EQ(WindowTextColor(), Red.rgba());
    DrawText();
    EXPECT_TRUE(Shows(Text, Red));
    UseWindowText(Blue);
    EXPECT_EQ(WindowTextColor(), Blue.rgba());
    DrawText();
    EXPECT_TRUE(Shows(Text, Blue));
    EXPECT_FALSE(Shows(Text, Red));
}

// The palette changes again and again on this thread while a one-millisecond tick draws text
// on the timer's thread; every text is drawn in one of the palette's colours. Under
// ThreadSanitizer this also shows that the tick no longer reads Qt's palette.
TEST_F(SystemColors, TheTickDrawsInTheCurrentColourWhileThePaletteChanges)
{
    std::mutex TickState; // what the tick leaves for this thread to read
    int Ticks = 0;
    int TextsInNeither = 0;
    TMMTimer Timer(nullptr);
    Timer.SetEnabled(false);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TObject*) {
        const std::lock_guard Lock(TickState);
        DrawText();
        ++Ticks;
        if (!Shows(Text, Red) && !Shows(Text, Blue))
            ++TextsInNeither;
    });
    UseWindowText(Red);
    Timer.SetEnabled(true);

    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int Change = 0; std::chrono::steady_clock::now() < Deadline; ++Change) {
        UseWindowText(Change % 2 == 0 ? Red : Blue);
        QCoreApplication::processEvents();
        const std::lock_guard Lock(TickState);
        if (Change >= PaletteChanges && Ticks >= EnoughTicks)
            break;
    }
    Timer.SetEnabled(false);

    const std::lock_guard Lock(TickState);
    EXPECT_GE(Ticks, EnoughTicks);
    EXPECT_EQ(TextsInNeither, 0);
}

} // namespace
