// The desktop's bitmap and text output: the change notification after each operation, the
// QImage view of the pixels, Qt's text output into a frame and the default font.
#include "platform/Bitmap32.h"
#include "platform/TextOutput.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The extreme coordinates, for texts so far away that adding a width or a height to their position
// could overflow.
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
// Both colours are opaque and differ in red, green and blue, so a pixel of one cannot pass for the
// other.
constexpr TColor32 Paper = 0xFFC8FFFF;
constexpr TColor32 Ink = 0xFF10C820;

// A half-open rectangle of expected pixels; the default one is empty.
struct TRect {
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    // The right and bottom edges are outside: {1, 0, 2, 4} holds column 1 in rows 0 to 3, four
    // pixels in all.
    bool Contains(std::int32_t X, std::int32_t Y) const { return X >= X1 && X < X2 && Y >= Y1 && Y < Y2; }
};

std::string Hex(TColor32 Color)
{
    // The text takes ten characters and a terminator, 11 of the 16 bytes.
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%08X", unsigned(Color));
    return Text;
}

// Compares every pixel of the bitmap with the expectation and names the first mismatch.
::testing::AssertionResult PixelsAre(const TBitmap32& Bitmap,
                                     const std::function<TColor32(std::int32_t, std::int32_t)>& Expected)
{
    // Wrong goes up only for a pixel that differs, because && stops before the increment
    // otherwise. First is written when Wrong was still 0, so with three bad pixels it names the
    // topmost one, the leftmost in its row, and Wrong ends at 3.
    int Wrong = 0;
    std::string First;
    for (std::int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        for (std::int32_t X = 0; X < Bitmap.Width(); ++X)
            if (Bitmap.Pixel(X, Y) != Expected(X, Y) && Wrong++ == 0)
                First = "(" + std::to_string(X) + ", " + std::to_string(Y) + ") is " + Hex(Bitmap.Pixel(X, Y)) +
                        ", expected " + Hex(Expected(X, Y));
    if (Wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Wrong << " wrong pixels, first " << First;
}

// Inside Mask the pixels are Inside, everywhere else Outside.
::testing::AssertionResult MatchesMask(const TBitmap32& Bitmap, TRect Mask, TColor32 Inside, TColor32 Outside)
{
    return PixelsAre(Bitmap, [&](std::int32_t X, std::int32_t Y) { return Mask.Contains(X, Y) ? Inside : Outside; });
}

// A bitmap of the given size, cleared to Paper, counting its change notifications.
struct TCountedBitmap {
    TBitmap32 Bitmap;
    int Changes = 0;
    TCountedBitmap(std::int32_t Width, std::int32_t Height)
    {
        Bitmap.SetSize(Width, Height);
        Bitmap.Clear(Paper);
        // Set last, so that the sizing and clearing above are not counted and Changes starts at 0.
        // The handler holds this object's address, so the object has to stay where it was built.
        Bitmap.OnChange = [this](TObject*) { ++Changes; };
    }
};

// The pixel operations themselves are the game's, and tested with it
// (core/tests/test_bitmap32.cpp); here, what the desktop adds to them.

// --- Notification ---

TEST(Bitmap32Notification, FiresOnceAfterEachChange)
{
    // Each operation runs on a 30 by 20 bitmap. The cases that expect 0 leave the pixels and the
    // size alone: the rectangle starts at column 40, the line lies in column -1, the draw starts
    // at column 30, the first one past the edge, and the new size equals the old.
    const struct {
        const char* Name;
        std::function<void(TBitmap32&)> Operation;
        int Expected;
    } Cases[] = {
        {"Clear", [](TBitmap32& B) { B.Clear(Ink); }, 1},
        {"FillRectS", [](TBitmap32& B) { B.FillRectS(1, 1, 3, 3, Ink); }, 1},
        {"LineAS", [](TBitmap32& B) { B.LineAS(2, 0, 2, 5, Ink); }, 1},
        {"Textout", [](TBitmap32& B) { TQtTextOutput().Textout(B, 0, 0, "A"); }, 1},
        {"SetWidth", [](TBitmap32& B) { B.SetWidth(4); }, 1},
        {"SetHeight", [](TBitmap32& B) { B.SetHeight(4); }, 1},
        {"SetSize", [](TBitmap32& B) { B.SetSize(4, 4); }, 1},
        {"SetSizeToEmpty", [](TBitmap32& B) { B.SetSize(0, 0); }, 1},
        {"SetSizeUnchanged", [](TBitmap32& B) { B.SetSize(30, 20); }, 0},
        {"FillRectSOutside", [](TBitmap32& B) { B.FillRectS(40, 0, 50, 5, Ink); }, 0},
        {"LineASOutside", [](TBitmap32& B) { B.LineAS(-1, 0, -1, 5, Ink); }, 0},
        {"DrawOutside", [](TBitmap32& B) { B.Draw(30, 0, B); }, 0},
        {"TextoutEmpty", [](TBitmap32& B) { TQtTextOutput().Textout(B, 0, 0, ""); }, 0},
        {"TextoutFarAway", [](TBitmap32& B) { TQtTextOutput().Textout(B, Max, Max, "A"); }, 0},
    };
    for (const auto& Case : Cases) {
        // A new bitmap for each case, so that a resize in one does not change what counts as
        // outside in the next.
        TCountedBitmap Target(30, 20);
        // The optional tells a handler that never ran (no value) from one that was called with a
        // null sender, which is what a change is expected to pass.
        std::optional<TObject*> Sender;
        Target.Bitmap.OnChange = [&](TObject* From) {
            ++Target.Changes;
            Sender = From;
        };
        Case.Operation(Target.Bitmap);
        EXPECT_EQ(Target.Changes, Case.Expected) << Case.Name;
        EXPECT_EQ(Sender, Case.Expected > 0 ? std::optional<TObject*>(nullptr) : std::nullopt) << Case.Name;
    }
}

TEST(Bitmap32Notification, NoHandlerIsFine)
{
    // OnChange stays unset here, so each operation has to cope without a handler and still do its
    // work. The line is given row 5 as its end, but the mask expects Paper in rows 0 to 3 only,
    // with row 4 still Ink.
    TBitmap32 Bitmap;
    Bitmap.SetSize(5, 5);
    Bitmap.Clear(Ink);
    Bitmap.LineAS(1, 0, 1, 5, Paper);
    EXPECT_TRUE(MatchesMask(Bitmap, {1, 0, 2, 4}, Paper, Ink));
}

TEST(Bitmap32Image, SharesThePixelBuffer)
{
    TBitmap32 Bitmap;
    Bitmap.SetSize(6, 4);
    // The alpha of 0x80 shows that the view hands the stored value through: a premultiplied format
    // would hold other colour bytes.
    Bitmap.Clear(0x80102030);
    QImage View = Bitmap.AsImage();
    ASSERT_FALSE(View.isNull());
    EXPECT_EQ(View.format(), QImage::Format_ARGB32);
    EXPECT_EQ(View.size(), QSize(6, 4));
    // constBits() is used because bits() may detach the image and give it a copy of its own, which
    // would defeat the comparison.
    EXPECT_EQ(View.constBits(), reinterpret_cast<const uchar*>(Bitmap.Bits()));
    EXPECT_EQ(View.pixel(5, 3), 0x80102030u);
    // The view was taken before this write, so it can show the new pixel only if it reads the
    // bitmap's own memory.
    Bitmap.SetPixel(5, 3, Ink);
    EXPECT_EQ(View.pixel(5, 3), Ink);
    EXPECT_TRUE(std::as_const(Bitmap).AsImage().constBits() == View.constBits());
}

// --- Text ---

// Every pixel that Textout changed lies inside Box and is a blend of Paper and Color.
::testing::AssertionResult OnlyTextChanged(const TBitmap32& Bitmap, TRect Box, QColor Color, int& Changed)
{
    const QColor Background = QColor::fromRgba(Paper);
    // A blend lies between its two end colours in each channel, give or take 1 for rounding:
    // between the paper's red of 200 and a text red of 255, values from 199 to 256 pass.
    auto Between = [](int Value, int A, int B) { return Value >= std::min(A, B) - 1 && Value <= std::max(A, B) + 1; };
    // Counted afresh at each call. On a failure the scan stops at once, so the count then covers
    // only the pixels up to the offending one.
    Changed = 0;
    for (std::int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        for (std::int32_t X = 0; X < Bitmap.Width(); ++X) {
            const TColor32 Pixel = Bitmap.Pixel(X, Y);
            if (Pixel == Paper)
                continue;
            ++Changed;
            const QColor Got = QColor::fromRgba(Pixel);
            // With an empty Box no pixel is inside, so a single changed pixel fails the check; the
            // texts that must not show rely on this.
            if (!Box.Contains(X, Y))
                return ::testing::AssertionFailure() << "(" << X << ", " << Y << ") changed outside the text box";
            if (!Between(Got.red(), Background.red(), Color.red()) ||
                !Between(Got.green(), Background.green(), Color.green()) ||
                !Between(Got.blue(), Background.blue(), Color.blue()))
                return ::testing::AssertionFailure()
                       << "(" << X << ", " << Y << ") is " << Hex(Pixel) << ", not a blend toward " << Hex(Color.rgba());
        }
    return ::testing::AssertionSuccess();
}

class Bitmap32Textout : public ::testing::Test {
protected:
    static constexpr std::int32_t Width = 200;
    static constexpr std::int32_t Height = 60;
    static constexpr int Margin = 6;

    Bitmap32Textout()
    {
        Bitmap.SetSize(Width, Height);
        Bitmap.Clear(Paper);
        // A size in pixels, unlike one in points, does not depend on the screen's resolution.
        Text.Font.setPixelSize(24);
    }
    ~Bitmap32Textout() override
    {
        // The palette belongs to the whole application, so a colour left behind would reach the
        // tests that run later.
        if (PaletteChanged)
            QApplication::setPalette(SavedPalette);
    }
    void SetWindowText(QColor Color)
    {
        // Starts from the saved palette, not the current one, so a second call does not build on
        // the first.
        QPalette Changed = SavedPalette;
        Changed.setColor(QPalette::WindowText, Color);
        QApplication::setPalette(Changed);
        PaletteChanged = true;
    }

    // A generous box around the character cells of Line drawn at (X, Y).
    TRect CellBox(std::int32_t X, std::int32_t Y, const QString& Line) const
    {
        const QFontMetrics Metrics(Text.Font);
        // Glyphs may reach past their advance, hence the extra height on the right and the margin
        // all round. For a text at (8, 8) with an advance of 90 and a height of 24, the box runs
        // from (2, 2) to (128, 38), the far edges excluded.
        return {X - Margin, Y - Margin, X + Metrics.horizontalAdvance(Line) + Metrics.height() + Margin,
                Y + Metrics.height() + Margin};
    }
    // Read from the application at each call, so it follows SetWindowText.
    static QColor WindowText() { return QGuiApplication::palette().color(QPalette::WindowText); }

    TBitmap32 Bitmap;
    TQtTextOutput Text;
    const QPalette SavedPalette = QGuiApplication::palette();
    bool PaletteChanged = false;
};

TEST_F(Bitmap32Textout, ChangesOnlyGlyphPixelsInTheWindowTextColour)
{
    const QString Line = QStringLiteral("Count:7");
    Text.Textout(Bitmap, 8, 8, "Count:7");
    int Changed = 0;
    EXPECT_TRUE(OnlyTextChanged(Bitmap, CellBox(8, 8, Line), WindowText(), Changed));
    // A text that was never drawn would pass the check above, so a minimum of changed pixels is
    // asked for as well.
    EXPECT_GT(Changed, 20);
    // A transparent background leaves most of the cell as it was.
    const QFontMetrics Metrics(Text.Font);
    EXPECT_LT(Changed, Metrics.horizontalAdvance(Line) * Metrics.height() / 2);
}

TEST_F(Bitmap32Textout, LooksTheColourUpAtEachCall)
{
    const QString Line = QStringLiteral("Time :3.46");
    // The colour changes after Text was built, so a colour remembered from its construction would
    // fail here.
    SetWindowText(QColor(255, 0, 0));
    Text.DrawText(Bitmap, 20, 20, Line);
    int Changed = 0;
    EXPECT_TRUE(OnlyTextChanged(Bitmap, CellBox(20, 20, Line), QColor(255, 0, 0), Changed));
    EXPECT_GT(Changed, 20);
    // Fully covered pixels are exactly red.
    bool SawRed = false;
    // The alpha byte is masked off, so only the three colour channels have to match pure red.
    for (std::int32_t Y = 0; Y < Height; ++Y)
        for (std::int32_t X = 0; X < Width; ++X)
            SawRed = SawRed || (Bitmap.Pixel(X, Y) & 0x00FFFFFF) == 0x00FF0000;
    EXPECT_TRUE(SawRed);
}

TEST_F(Bitmap32Textout, IsClippedAtTheEdges)
{
    const QString Line = QStringLiteral("Time :15.00");
    // The showing cases keep part of the text on the 200 by 60 bitmap: x 190 leaves 10 columns, y
    // 50 leaves 10 rows, and the negative places cut off its left or its top. The others lie
    // wholly outside, from the first row below the bitmap (y 60) out to the extremes.
    const struct {
        std::int32_t X, Y;
        bool Shows;
    } Cases[] = {{190, 8, true}, {-30, 8, true}, {8, -10, true}, {8, 50, true},
                 {Width + 1, 8, false}, {Width + 100, 8, false}, {Max, 8, false}, {8, Height, false},
                 {Max, Max, false}, {Min, Min, false}, {Min, 8, false}, {8, Min, false}};
    for (const auto& Case : Cases) {
        // Pixels left by the case before would count as changed in this one.
        Bitmap.Clear(Paper);
        Text.DrawText(Bitmap, Case.X, Case.Y, Line);
        int Changed = 0;
        // The box of a text far outside is not computed: its corners would overflow.
        const TRect Box = Case.Shows ? CellBox(Case.X, Case.Y, Line) : TRect{};
        EXPECT_TRUE(OnlyTextChanged(Bitmap, Box, WindowText(), Changed))
            << "at " << Case.X << ", " << Case.Y;
        EXPECT_EQ(Changed > 0, Case.Shows) << "at " << Case.X << ", " << Case.Y;
    }
}

TEST_F(Bitmap32Textout, WorksFromAnotherThread)
{
    const QString Line = QStringLiteral("Count:12");
    std::thread Drawer([&] { Text.DrawText(Bitmap, 8, 8, Line); });
    // Joining first means that the drawing is finished and its pixels can be read here without a
    // race.
    Drawer.join();
    int Changed = 0;
    EXPECT_TRUE(OnlyTextChanged(Bitmap, CellBox(8, 8, Line), WindowText(), Changed));
    EXPECT_GT(Changed, 20);
}

TEST_F(Bitmap32Textout, DoesNothingOnAnEmptyBitmap)
{
    // One side of zero is enough to make the bitmap empty, whatever the other is.
    TCountedBitmap Empty(0, 10);
    Text.Textout(Empty.Bitmap, 0, 0, "Count:0");
    EXPECT_EQ(Empty.Changes, 0);
    EXPECT_TRUE(Empty.Bitmap.Empty());
}

// --- Default font ---

// Sets the locale variables for the test's duration and puts them back afterwards.
class Bitmap32DefaultFont : public ::testing::Test {
protected:
    ~Bitmap32DefaultFont() override
    {
        // Names and Saved run in step. A variable that was not set before is removed again, not
        // left behind with an empty value.
        for (std::size_t I = 0; I < Names.size(); ++I)
            Put(Names[I], Saved[I]);
    }
    void SetLocale(const char* AllValue, const char* CtypeValue, const char* LangValue)
    {
        // In the order of Names. A null pointer unsets its variable, so nothing from the
        // surrounding environment leaks into a case.
        const char* Values[] = {AllValue, CtypeValue, LangValue};
        for (std::size_t I = 0; I < Names.size(); ++I)
            Put(Names[I], Values[I] ? std::optional<QByteArray>(Values[I]) : std::nullopt);
    }
    static void Put(const char* Name, const std::optional<QByteArray>& Value)
    {
        if (Value)
            qputenv(Name, *Value);
        else
            qunsetenv(Name);
    }
    static void ExpectPlainStyle(const QFont& Font)
    {
        EXPECT_EQ(Font.weight(), QFont::Normal);
        EXPECT_FALSE(Font.italic());
        EXPECT_FALSE(Font.underline());
        EXPECT_FALSE(Font.strikeOut());
    }

    const std::vector<const char*> Names{"LC_ALL", "LC_CTYPE", "LANG"};
    // Filled when the fixture is built, before a test can call SetLocale. The order has to match
    // Names, since the destructor pairs the two by index.
    std::vector<std::optional<QByteArray>> Saved{Capture("LC_ALL"), Capture("LC_CTYPE"), Capture("LANG")};

private:
    static std::optional<QByteArray> Capture(const char* Name)
    {
        // qgetenv returns an empty array for an unset variable too, so the two states have to be
        // told apart first.
        if (!qEnvironmentVariableIsSet(Name))
            return std::nullopt;
        return qgetenv(Name);
    }
};

TEST_F(Bitmap32DefaultFont, IsIPAPGothicUnderAJapaneseLocale)
{
    // LC_ALL goes before LC_CTYPE, and LC_CTYPE before LANG: in the second case the Japanese
    // LC_CTYPE decides although LANG is C. The last case has the bare language, with no country or
    // encoding.
    const struct {
        const char *All, *Ctype, *Lang;
    } Cases[] = {{"ja_JP.UTF-8", nullptr, nullptr}, {nullptr, "ja_JP.eucJP", "C"}, {"", nullptr, "ja_JP.UTF-8"},
                 {nullptr, nullptr, "ja"}};
    for (const auto& Case : Cases) {
        SetLocale(Case.All, Case.Ctype, Case.Lang);
        const QFont Font = SystemDefaultUIFont();
        EXPECT_EQ(Font.family(), QStringLiteral("IPAPGothic"));
        ExpectPlainStyle(Font);
    }
    // QFont::family() in the loop only repeats the name that was asked for; QFontInfo below gives
    // the face that was matched.
    SetLocale("ja_JP.UTF-8", nullptr, nullptr);
    // The face is installed, so the rasteriser really uses it. Fontconfig names it in
    // Japanese where a Japanese locale is installed.
    const QString Resolved = QFontInfo(SystemDefaultUIFont()).family();
    EXPECT_TRUE(Resolved == QStringLiteral("IPAPGothic") || Resolved == QStringLiteral("IPA Pゴシック"))
        << Resolved.toStdString();
}

TEST_F(Bitmap32DefaultFont, IsTheDesktopSansSerifOtherwise)
{
    if (QLocale::system().language() == QLocale::Japanese)
        GTEST_SKIP() << "the system locale of this machine is Japanese";
    // The same precedence the other way round: C in LC_ALL and English in LC_CTYPE each win over
    // the Japanese values after them. With all three unset the desktop's face is expected too.
    const struct {
        const char *All, *Ctype, *Lang;
    } Cases[] = {{"C", "ja_JP.UTF-8", "ja_JP.UTF-8"}, {nullptr, "en_US.UTF-8", "ja_JP.UTF-8"},
                 {nullptr, nullptr, "de_DE.UTF-8"}, {nullptr, nullptr, nullptr}};
    for (const auto& Case : Cases) {
        SetLocale(Case.All, Case.Ctype, Case.Lang);
        const QFont Font = SystemDefaultUIFont();
        EXPECT_NE(Font.family(), QStringLiteral("IPAPGothic"));
        EXPECT_EQ(Font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        EXPECT_EQ(Font.styleHint(), QFont::SansSerif);
        ExpectPlainStyle(Font);
    }
}

TEST_F(Bitmap32DefaultFont, IsTheTextOutputsStartingFont)
{
    // A new text output is built after each change of locale, since it is the starting font that
    // is compared, not one an existing object already holds.
    SetLocale("ja_JP.UTF-8", nullptr, nullptr);
    EXPECT_EQ(TQtTextOutput().Font, SystemDefaultUIFont());
    SetLocale("C", nullptr, nullptr);
    EXPECT_EQ(TQtTextOutput().Font, SystemDefaultUIFont());
}

// The view of the pixels is kept from one text to the next, and follows a bitmap that is
// resized or another bitmap.
TEST_F(Bitmap32Textout, FollowsTheBitmapItDrawsInto)
{
    // This first text gives Text a view of the 200 by 60 bitmap, which the steps below must make
    // it drop.
    Text.Textout(Bitmap, 8, 8, "Count:1");
    TBitmap32 Other;
    Other.SetSize(40, 300);
    Other.Clear(Paper);
    // Row 250 exists only in Other, so a view still on the first bitmap would leave nothing here.
    // The limit below is lower because a single digit covers few pixels.
    Text.Textout(Other, 2, 250, "7");
    int Changed = 0;
    EXPECT_TRUE(OnlyTextChanged(Other, CellBox(2, 250, QStringLiteral("7")), WindowText(), Changed));
    EXPECT_GT(Changed, 5);
    // The text at (200, 60) lies wholly beyond the old 200 by 60 size, so it can appear only if
    // the view follows the resize.
    Bitmap.SetSize(300, 100);
    Bitmap.Clear(Paper);
    Text.Textout(Bitmap, 200, 60, "Time :1.00");
    EXPECT_TRUE(OnlyTextChanged(Bitmap, CellBox(200, 60, QStringLiteral("Time :1.00")), WindowText(), Changed));
    EXPECT_GT(Changed, 20);
}

} // namespace
