// The bitmap's pixel operations: clipping of fills, vertical lines and block copies,
// clearing, resizing, and the change hook that a front end's bitmap turns into its
// notification.
#include "core/Bitmap32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace {

using ZorbelCore::Color32;
using ZorbelCore::TBitmap32;
using ZorbelCore::TColor32;

// The two ends of the 32-bit range serve as coordinates below. A width such as Max - Min does not
// fit in 32 bits, so these cases show whether the operations clip before they subtract.
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
// Paper and Ink differ in red, green and blue, and both have alpha 0xFF, so each pixel tells
// plainly whether it was drawn on.
constexpr TColor32 Paper = 0xFFC8FFFF;
constexpr TColor32 Ink = 0xFF10C820;

// A half-open rectangle of expected pixels; the default one is empty.
struct TRect {
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    // The far edges are excluded: {2, 3, 7, 8} holds columns 2 to 6 and rows 3 to 7, and a
    // rectangle with X1 equal to X2 holds nothing.
    bool Contains(std::int32_t X, std::int32_t Y) const { return X >= X1 && X < X2 && Y >= Y1 && Y < Y2; }
};

std::string Hex(TColor32 Color)
{
    // "0x", eight digits and the terminator take 11 characters, so 16 are enough. The cast to
    // unsigned below gives %X the argument type it requires.
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%08X", unsigned(Color));
    return Text;
}

// Compares every pixel of the bitmap with the expectation and names the first mismatch.
::testing::AssertionResult PixelsAre(const TBitmap32& Bitmap,
                                     const std::function<TColor32(std::int32_t, std::int32_t)>& Expected)
{
    // Counts every mismatch, but the text is built for the first alone: Wrong++ is reached only
    // when a pixel differs, and gives 0 just once.
    int Wrong = 0;
    std::string First;
    // The scan goes row by row, so the mismatch named is the leftmost one in the topmost wrong
    // row. An empty bitmap has nothing to compare and succeeds, which is why the tests of empty
    // bitmaps also check Empty().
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
    // Capturing by reference is sound here because PixelsAre calls the function before it returns
    // and does not keep it.
    return PixelsAre(Bitmap, [&](std::int32_t X, std::int32_t Y) { return Mask.Contains(X, Y) ? Inside : Outside; });
}

// A bitmap that counts the calls of its change hook.
class TCountingBitmap : public TBitmap32 {
public:
    void Changed() override { ++Changes; }
    int Changes = 0;
};

// A bitmap of the given size, cleared to Paper, counting its changes from then on.
struct TCountedBitmap {
    TCountingBitmap Bitmap;
    // Another name for the counter inside Bitmap, so that a test can read or reset it as
    // Target.Changes.
    int& Changes = Bitmap.Changes;
    TCountedBitmap(std::int32_t Width, std::int32_t Height)
    {
        // The size must come first, since Clear has no effect on an empty bitmap.
        Bitmap.SetSize(Width, Height);
        Bitmap.Clear(Paper);
        // Sizing and clearing call the hook themselves. Starting again from 0 leaves the count to
        // the operation under test.
        Changes = 0;
    }
};

// --- FillRectS ---

struct TFillCase {
    const char* Name;
    // The arguments exactly as passed, which may be reversed or lie outside the bitmap. Filled is
    // the part expected to be drawn, and is left as {} when nothing is.
    TRect Args;
    TRect Filled;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const TFillCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CoreBitmap32FillRectS : public ::testing::TestWithParam<TFillCase> {};

TEST_P(CoreBitmap32FillRectS, FillsTheClippedHalfOpenRectangle)
{
    const TFillCase& Case = GetParam();
    TCountedBitmap Target(20, 10);
    Target.Bitmap.FillRectS(Case.Args.X1, Case.Args.Y1, Case.Args.X2, Case.Args.Y2, Ink);
    EXPECT_TRUE(MatchesMask(Target.Bitmap, Case.Filled, Ink, Paper));
    // Comparing the columns is enough because every case that draws nothing has the default
    // rectangle, where 0 < 0 is false. A new case of that kind must use {} too.
    const bool Drew = Case.Filled.X1 < Case.Filled.X2;
    // One call is expected for the whole fill, however many rows it covers, and none when clipping
    // leaves nothing.
    EXPECT_EQ(Target.Changes, Drew ? 1 : 0);
}

// The bitmap is 20 by 10, so {-5, -5, 25, 15} is cut down to {0, 0, 20, 10}. Reversed corners are
// not swapped: {7, 2, 5, 8} fills nothing. The names become part of the test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Bitmap32, CoreBitmap32FillRectS,
    ::testing::Values(TFillCase{"Inside", {2, 3, 7, 8}, {2, 3, 7, 8}},
                      TFillCase{"SinglePixelAtOrigin", {0, 0, 1, 1}, {0, 0, 1, 1}},
                      TFillCase{"SinglePixelAtFarCorner", {19, 9, 20, 10}, {19, 9, 20, 10}},
                      TFillCase{"OverhangingEverySide", {-5, -5, 25, 15}, {0, 0, 20, 10}},
                      TFillCase{"OverhangingTopLeft", {-1, -1, 1, 1}, {0, 0, 1, 1}},
                      TFillCase{"WholeIntRange", {Min, Min, Max, Max}, {0, 0, 20, 10}},
                      TFillCase{"FromMinusInfinity", {Min, 2, 5, 4}, {0, 2, 5, 4}},
                      TFillCase{"ToPlusInfinity", {15, 2, Max, 4}, {15, 2, 20, 4}},
                      TFillCase{"RowsFromMinToMax", {3, Min, 4, Max}, {3, 0, 4, 10}},
                      TFillCase{"ZeroWidth", {5, 2, 5, 8}, {}},
                      TFillCase{"NegativeWidth", {7, 2, 5, 8}, {}},
                      TFillCase{"ZeroHeight", {2, 4, 8, 4}, {}},
                      TFillCase{"NegativeHeight", {2, 6, 8, 3}, {}},
                      TFillCase{"StartsAtRightEdge", {20, 0, 30, 10}, {}},
                      TFillCase{"StartsAtBottomEdge", {0, 10, 5, 20}, {}},
                      TFillCase{"EndsAtLeftEdge", {-10, 0, 0, 5}, {}},
                      TFillCase{"EndsAtTopEdge", {0, -10, 5, 0}, {}},
                      TFillCase{"ReversedWholeRange", {Max, Max, Min, Min}, {}},
                      TFillCase{"FarRight", {Max - 1, 0, Max, 5}, {}},
                      TFillCase{"FarLeft", {Min, 0, Min + 1, 5}, {}},
                      TFillCase{"FarBelow", {0, Max - 1, 5, Max}, {}},
                      TFillCase{"FarAbove", {0, Min, 5, Min + 1}, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- LineAS ---

struct TLineCase {
    const char* Name;
    std::int32_t X1, Y1, X2, Y2;
    bool LastPixel;
    // The expected pixels, one column wide. The rows run from top to bottom here even when the
    // line is drawn upward.
    TRect Drawn;
};

void PrintTo(const TLineCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CoreBitmap32LineAS : public ::testing::TestWithParam<TLineCase> {};

// The bitmap is 10 columns by 20 rows: last row 19.
TEST_P(CoreBitmap32LineAS, DrawsFromTheFirstEndTowardTheSecond)
{
    const TLineCase& Case = GetParam();
    TCountedBitmap Target(10, 20);
    Target.Bitmap.LineAS(Case.X1, Case.Y1, Case.X2, Case.Y2, Ink, Case.LastPixel);
    EXPECT_TRUE(MatchesMask(Target.Bitmap, Case.Drawn, Ink, Paper));
    const bool Drew = Case.Drawn.Y1 < Case.Drawn.Y2;
    EXPECT_EQ(Target.Changes, Drew ? 1 : 0);
}

// Rows are clipped to 0 to 19 before the second end is left out. From 6 to 100 the second end
// becomes 19, so rows 6 to 18 are drawn; from 100 to 6 the first end becomes 19, so rows 19 down
// to 7 are. When both ends lie beyond the same edge nothing may appear, even with the last-pixel
// flag, so clipping both onto row 19 and drawing that pixel would fail.
INSTANTIATE_TEST_SUITE_P(Bitmap32, CoreBitmap32LineAS,
    ::testing::Values(
        // The first end's row is drawn, the second end's row is not.
        TLineCase{"Downward", 4, 3, 4, 8, false, {4, 3, 5, 8}},
        TLineCase{"Upward", 4, 8, 4, 3, false, {4, 4, 5, 9}},
        TLineCase{"OneRowDown", 4, 3, 4, 4, false, {4, 3, 5, 4}},
        TLineCase{"OneRowUp", 4, 4, 4, 3, false, {4, 4, 5, 5}},
        TLineCase{"SameRow", 4, 5, 4, 5, false, {}},
        TLineCase{"LeftColumn", 0, 2, 0, 6, false, {0, 2, 1, 6}},
        TLineCase{"RightColumn", 9, 2, 9, 6, false, {9, 2, 10, 6}},
        // Each end is clipped on its own; a clipped second end still is not drawn.
        TLineCase{"FirstEndAboveTop", 4, -5, 4, 6, false, {4, 0, 5, 6}},
        TLineCase{"SecondEndAboveTop", 4, 6, 4, -5, false, {4, 1, 5, 7}},
        TLineCase{"SecondEndBelowBottom", 4, 6, 4, 100, false, {4, 6, 5, 19}},
        TLineCase{"FirstEndBelowBottom", 4, 100, 4, 6, false, {4, 7, 5, 20}},
        TLineCase{"AboveToBelow", 4, -5, 4, 30, false, {4, 0, 5, 19}},
        TLineCase{"BelowToAbove", 4, 30, 4, -5, false, {4, 1, 5, 20}},
        TLineCase{"MinToMax", 4, Min, 4, Max, false, {4, 0, 5, 19}},
        TLineCase{"MaxToMin", 4, Max, 4, Min, false, {4, 1, 5, 20}},
        TLineCase{"SecondEndClippedOntoFirst", 4, 0, 4, -3, false, {}},
        TLineCase{"BothAboveTop", 4, -5, 4, -1, false, {}},
        TLineCase{"BothBelowBottom", 4, 20, 4, 30, false, {}},
        TLineCase{"BothAtIntExtremes", 4, Min, 4, Min, false, {}},
        TLineCase{"LeftOfBitmap", -1, 2, -1, 8, false, {}},
        TLineCase{"RightOfBitmap", 10, 2, 10, 8, false, {}},
        TLineCase{"FarLeft", Min, 2, Min, 8, false, {}},
        TLineCase{"FarRight", Max, 2, Max, 8, false, {}},
        // Only vertical lines are drawn; any other draws nothing.
        TLineCase{"Slanted", 2, 3, 5, 8, false, {}},
        TLineCase{"Horizontal", 2, 3, 7, 3, true, {}},
        // With the last-pixel flag the second end's pixel is drawn too.
        TLineCase{"DownwardWithLast", 4, 3, 4, 8, true, {4, 3, 5, 9}},
        TLineCase{"UpwardWithLast", 4, 8, 4, 3, true, {4, 3, 5, 9}},
        TLineCase{"SameRowWithLast", 4, 5, 4, 5, true, {4, 5, 5, 6}},
        TLineCase{"ClippedWithLast", 4, 6, 4, 100, true, {4, 6, 5, 20}},
        TLineCase{"BothBelowWithLast", 4, 20, 4, 30, true, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Draw ---

// Every pixel of the source differs, alpha included; some are fully transparent.
TColor32 SourcePixel(std::int32_t X, std::int32_t Y)
{
    // Red encodes the column and green the row, so a copy that lands one pixel off is noticed. The
    // largest source is 12 by 10, which keeps both within a byte (11 * 16 + 1 = 177). Alpha wraps:
    // it is 0 at (0, 0), and 7 * 37 = 259 gives 3. Blue is 0x33 against Paper's 0xFF, so no source
    // pixel can pass for background.
    return Color32(std::uint8_t(X * 16 + 1), std::uint8_t(Y * 16 + 2), 0x33, std::uint8_t((X + Y) * 37));
}

struct TDrawCase {
    const char* Name;
    // Where the source's top left corner goes in the destination; it may be negative or far
    // outside.
    std::int32_t X, Y;
    std::int32_t SourceWidth, SourceHeight;
};

void PrintTo(const TDrawCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CoreBitmap32Draw : public ::testing::TestWithParam<TDrawCase> {};

// The destination is 8 by 6.
TEST_P(CoreBitmap32Draw, CopiesTheClippedSourceUnchanged)
{
    const TDrawCase& Case = GetParam();
    TBitmap32 Source;
    Source.SetSize(Case.SourceWidth, Case.SourceHeight);
    for (std::int32_t Y = 0; Y < Source.Height(); ++Y)
        for (std::int32_t X = 0; X < Source.Width(); ++X)
            Source.SetPixel(X, Y, SourcePixel(X, Y));
    TCountedBitmap Target(8, 6);
    Target.Bitmap.Draw(Case.X, Case.Y, Source);

    // Set by the expectation below as soon as one destination pixel falls within the source. The
    // pixel comparison must therefore run before the change count is checked.
    bool Covered = false;
    EXPECT_TRUE(PixelsAre(Target.Bitmap, [&](std::int32_t X, std::int32_t Y) {
        // Widened before subtracting: with Case.X at Min, 0 - Min is 2147483648, one more than a
        // 32-bit integer holds.
        const std::int64_t SourceX = std::int64_t(X) - Case.X;
        const std::int64_t SourceY = std::int64_t(Y) - Case.Y;
        // Pixels that the source does not reach must keep the background.
        if (SourceX < 0 || SourceY < 0 || SourceX >= Source.Width() || SourceY >= Source.Height())
            return Paper;
        Covered = true;
        // The stored word is expected unchanged, alpha included, so a copy that blended
        // transparent pixels with Paper would fail. Narrowing is harmless after the range check.
        return SourcePixel(std::int32_t(SourceX), std::int32_t(SourceY));
    }));
    EXPECT_EQ(Target.Changes, Covered ? 1 : 0);
}

// At (6, 5) a 3 by 2 source reaches columns 6 and 7 of row 5, so two of its six pixels arrive. At
// (-2, -3) the destination's corner shows source pixel (2, 3).
INSTANTIATE_TEST_SUITE_P(Bitmap32, CoreBitmap32Draw,
                         ::testing::Values(TDrawCase{"SmallAtOrigin", 0, 0, 3, 2},
                                           TDrawCase{"SmallInside", 2, 1, 3, 2},
                                           TDrawCase{"SameSize", 0, 0, 8, 6},
                                           TDrawCase{"LargerAtOrigin", 0, 0, 12, 10},
                                           TDrawCase{"LargerShiftedUpLeft", -2, -3, 12, 10},
                                           TDrawCase{"NegativeOffset", -1, -2, 3, 4},
                                           TDrawCase{"OverBottomRight", 6, 5, 3, 2},
                                           TDrawCase{"JustPastRight", 8, 0, 3, 2},
                                           TDrawCase{"JustPastBottom", 0, 6, 3, 2},
                                           TDrawCase{"JustPastLeft", -3, 0, 3, 2},
                                           TDrawCase{"JustPastTop", 0, -2, 3, 2},
                                           TDrawCase{"HugePositive", Max, Max, 3, 2},
                                           TDrawCase{"HugeNegative", Min, Min, 3, 2},
                                           TDrawCase{"HugeMixed", Min, 2, 3, 2},
                                           TDrawCase{"EmptySource", 0, 0, 0, 0},
                                           TDrawCase{"ZeroWidthSource", 0, 0, 0, 4},
                                           TDrawCase{"ZeroHeightSource", 0, 0, 4, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CoreBitmap32DrawOnto, AnEmptyDestinationStaysEmpty)
{
    TBitmap32 Source;
    Source.SetSize(3, 3);
    Source.Clear(Ink);
    // One side of zero is enough to make a bitmap empty, so each side is tried alone as well as
    // both together.
    for (auto [Width, Height] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        TCountedBitmap Target(Width, Height);
        Target.Bitmap.Draw(0, 0, Source);
        EXPECT_EQ(Target.Changes, 0);
        EXPECT_TRUE(Target.Bitmap.Empty());
    }
}

// A shift along the rows (DY = 0) copies each row onto itself, overlapping: the copy must be
// one that allows that (a plain memcpy is undefined there, which the sanitizer build reports).
TEST(CoreBitmap32DrawOnto, ItselfShiftsAsIfFromACopy)
{
    // The signs of DY call for opposite row orders. With (1, 2), row 0 lands on row 2, which is
    // itself the source of row 4, so the lower rows must be copied first; with (-2, -1) the upper
    // ones must.
    for (auto [DX, DY] : {std::pair{1, 2}, std::pair{-2, -1}, std::pair{0, 3}, std::pair{-1, 1}, std::pair{2, 0},
                          std::pair{-3, 0}}) {
        TBitmap32 Bitmap;
        Bitmap.SetSize(6, 5);
        for (std::int32_t Y = 0; Y < 5; ++Y)
            for (std::int32_t X = 0; X < 6; ++X)
                Bitmap.SetPixel(X, Y, SourcePixel(X, Y));
        Bitmap.Draw(DX, DY, Bitmap);
        EXPECT_TRUE(PixelsAre(Bitmap, [&](std::int32_t X, std::int32_t Y) {
            const std::int32_t SX = X - DX;
            const std::int32_t SY = Y - DY;
            // Pixels that the shifted picture does not cover keep their old value. For (1, 2),
            // pixel (3, 4) comes from (2, 2), while (0, 0) would come from (-1, -2) and so stays
            // as it was.
            return SX >= 0 && SY >= 0 && SX < 6 && SY < 5 ? SourcePixel(SX, SY) : SourcePixel(X, Y);
        })) << "shift " << DX << ", " << DY;
    }
}

// --- Clear, size, notification ---

TEST(CoreBitmap32Clear, SetsEveryPixel)
{
    TCountedBitmap Target(7, 5);
    // Gives the bitmap two colours, so that Clear has to overwrite both.
    Target.Bitmap.FillRectS(1, 1, 4, 4, Ink);
    Target.Changes = 0;
    // The alpha byte is 0 here, which shows that the whole word is stored as given and not blended
    // or made opaque.
    Target.Bitmap.Clear(0x00123456);
    // The empty mask makes the Outside colour apply everywhere; the 0 passed for Inside is not
    // used.
    EXPECT_TRUE(MatchesMask(Target.Bitmap, {}, 0, 0x00123456));
    EXPECT_EQ(Target.Changes, 1);
}

TEST(CoreBitmap32Clear, DoesNothingOnAnEmptyBitmap)
{
    TCountedBitmap Target(0, 4);
    Target.Bitmap.Clear(Ink);
    EXPECT_EQ(Target.Changes, 0);
    EXPECT_TRUE(Target.Bitmap.Empty());
}

struct TSizeCase {
    std::int32_t Width, Height;
    std::int32_t ExpectedWidth, ExpectedHeight;
};

TEST(CoreBitmap32Size, BelowOneCountsAsZero)
{
    // Each side is raised to zero by itself: -1 by 3 becomes 0 by 3, and the height must survive
    // beside the zero width.
    const TSizeCase Cases[] = {{4, 3, 4, 3}, {1, 1, 1, 1}, {0, 3, 0, 3}, {-1, 3, 0, 3},
                               {4, -7, 4, 0}, {Min, Min, 0, 0}, {0, 0, 0, 0}};
    for (const TSizeCase& Case : Cases) {
        // Setting both sides at once and setting them one after the other must end in the same
        // size.
        for (int Way = 0; Way < 2; ++Way) {
            TBitmap32 Bitmap;
            // Starts from a bitmap with pixels, so that the cases with a zero side really have to
            // shrink it.
            Bitmap.SetSize(2, 2);
            if (Way == 0) {
                Bitmap.SetSize(Case.Width, Case.Height);
            } else {
                Bitmap.SetWidth(Case.Width);
                Bitmap.SetHeight(Case.Height);
            }
            const auto Label = ::testing::Message() << Case.Width << " x " << Case.Height << " way " << Way;
            EXPECT_EQ(Bitmap.Width(), Case.ExpectedWidth) << Label;
            EXPECT_EQ(Bitmap.Height(), Case.ExpectedHeight) << Label;
            EXPECT_EQ(Bitmap.Empty(), Case.ExpectedWidth == 0 || Case.ExpectedHeight == 0) << Label;
        }
    }
}

TEST(CoreBitmap32Size, ResizedBitmapCanBeDrawnWhole)
{
    TBitmap32 Bitmap;
    Bitmap.SetWidth(9);
    Bitmap.SetHeight(4);
    Bitmap.Clear(Paper);
    // The row length changes as well as the pixel count, from 9 by 4 to 3 by 11, so a stale row
    // length or buffer size would show in the fill. As the fill covers everything, the test says
    // nothing about what a resize leaves in the pixels.
    Bitmap.SetSize(3, 11);
    Bitmap.FillRectS(Min, Min, Max, Max, Ink);
    EXPECT_TRUE(MatchesMask(Bitmap, {0, 0, 3, 11}, Ink, Paper));
}

TEST(CoreBitmap32Changed, IsCalledOnceAfterEachChange)
{
    const struct {
        const char* Name;
        // Takes the base class by reference, so the count also shows that the operations reach the
        // overridden hook through a virtual call.
        std::function<void(TBitmap32&)> Operation;
        // SetSize counts as one change even when both sides differ, and as none when the size
        // stays 30 by 20. Drawing at column 30 is just past the last column, 29.
        int Expected;
    } Cases[] = {
        {"Clear", [](TBitmap32& B) { B.Clear(Ink); }, 1},
        {"FillRectS", [](TBitmap32& B) { B.FillRectS(1, 1, 3, 3, Ink); }, 1},
        {"LineAS", [](TBitmap32& B) { B.LineAS(2, 0, 2, 5, Ink); }, 1},
        {"SetWidth", [](TBitmap32& B) { B.SetWidth(4); }, 1},
        {"SetHeight", [](TBitmap32& B) { B.SetHeight(4); }, 1},
        {"SetSize", [](TBitmap32& B) { B.SetSize(4, 4); }, 1},
        {"SetSizeToEmpty", [](TBitmap32& B) { B.SetSize(0, 0); }, 1},
        {"SetSizeUnchanged", [](TBitmap32& B) { B.SetSize(30, 20); }, 0},
        {"FillRectSOutside", [](TBitmap32& B) { B.FillRectS(40, 0, 50, 5, Ink); }, 0},
        {"LineASOutside", [](TBitmap32& B) { B.LineAS(-1, 0, -1, 5, Ink); }, 0},
        {"DrawOutside", [](TBitmap32& B) { B.Draw(30, 0, B); }, 0},
    };
    for (const auto& Case : Cases) {
        // A fresh bitmap for each case, since some operations resize it and the unchanged case
        // relies on 30 by 20.
        TCountedBitmap Target(30, 20);
        Case.Operation(Target.Bitmap);
        EXPECT_EQ(Target.Changes, Case.Expected) << Case.Name;
    }
}

TEST(CoreBitmap32, PlainBitmapNeedsNoHook)
{
    TBitmap32 Bitmap;
    Bitmap.SetSize(5, 5);
    Bitmap.Clear(Ink);
    // Without the flag the second end is left out: row 5 is clipped to 4, the last row, and rows 0
    // to 3 are drawn. Hence the mask ends at 4.
    Bitmap.LineAS(1, 0, 1, 5, Paper);
    EXPECT_TRUE(MatchesMask(Bitmap, {1, 0, 2, 4}, Paper, Ink));
}

TEST(CoreBitmap32, ColoursAreArgbWords)
{
    // The arguments come as red, green, blue and alpha, while the word holds alpha in its top
    // byte: 16, 200 and 32 are 0x10, 0xC8 and 0x20.
    EXPECT_EQ(Color32(16, 200, 32, 255), 0xFF10C820u);
    // Alpha left out means 255, fully opaque.
    EXPECT_EQ(Color32(200, 255, 255), 0xFFC8FFFFu);
    // Four different bytes, so that any two channels swapped would change the word.
    EXPECT_EQ(Color32(1, 2, 3, 4), 0x04010203u);
}

} // namespace
