// Composing only what changed: the changed area's own rules, then many fuzzed games whose every
// frame is compared byte for byte with the same state composed whole, and whose changed area is
// checked against the pixels that actually differ from the frame before.
#include "support/RecordingFrontEnd.h"
#include "support/WholeFrame.h"
#include "support/ZorbelGameAccess.h"

#include "core/ChangedArea.h"
#include "core/GameConstants.h"
#include "core/ZorbelGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZorbelCore;

using TPixelSet = std::set<std::pair<std::int32_t, std::int32_t>>;

TPixelSet PixelsOf(const std::vector<TRect>& Rects, std::int32_t Width, std::int32_t Height)
{
    TPixelSet Pixels;
    for (const TRect& Rect : Rects)
        for (std::int32_t Y = std::max(Rect.Top, 0); Y < std::min(Rect.Bottom, Height); ++Y)
            for (std::int32_t X = std::max(Rect.Left, 0); X < std::min(Rect.Right, Width); ++X)
                Pixels.insert({X, Y});
    return Pixels;
}

TPixelSet PixelsOf(const TChangedArea& Area)
{
    return PixelsOf(std::vector<TRect>(Area.begin(), Area.end()), std::numeric_limits<std::int32_t>::max(),
                    std::numeric_limits<std::int32_t>::max());
}

// Every rectangle of the area is clipped to the frame and holds a pixel.
void ExpectClippedAndNotEmpty(const TChangedArea& Area, std::int32_t Width, std::int32_t Height)
{
    for (const TRect& Rect : Area) {
        EXPECT_FALSE(Rect.Empty());
        EXPECT_TRUE((TRect{0, 0, Width, Height}.Contains(Rect)))
            << Rect.Left << "," << Rect.Top << " " << Rect.Right << "," << Rect.Bottom;
    }
}

TEST(ChangedArea, HoldsWhatWasAddedClippedToTheFrame)
{
    constexpr std::int32_t W = 20, H = 10;
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    struct TCase {
        const char* Name;
        std::vector<TRect> Added;
        std::size_t Count; // rectangles in the list afterwards
    };
    const std::vector<TCase> Cases = {
        {"nothing", {}, 0},
        {"an empty one", {{5, 5, 5, 9}}, 0},
        {"an inverted one", {{9, 5, 5, 9}}, 0},
        {"one outside", {{20, 0, 30, 10}}, 0},
        {"one above", {{0, -5, 20, 0}}, 0},
        {"one inside", {{1, 2, 3, 4}}, 1},
        {"one over every edge", {{-5, -5, 25, 15}}, 1},
        {"the ends of the range", {{Min, Min, Max, Max}}, 1},
        {"two apart", {{0, 0, 2, 2}, {5, 5, 7, 7}}, 2},
        {"one inside another", {{0, 0, 10, 10}, {2, 2, 4, 4}}, 1},
        {"one holding an earlier one", {{2, 2, 4, 4}, {0, 0, 10, 10}}, 1},
        {"two overlapping", {{0, 0, 5, 5}, {3, 3, 8, 8}}, 2},
        {"the same twice", {{1, 1, 2, 2}, {1, 1, 2, 2}}, 1},
    };
    for (const TCase& Case : Cases) {
        TChangedArea Area;
        for (const TRect& Rect : Case.Added)
            Area.Add(Rect, W, H);
        EXPECT_EQ(Area.Count(), Case.Count) << Case.Name;
        EXPECT_EQ(PixelsOf(Area), PixelsOf(Case.Added, W, H)) << Case.Name;
        ExpectClippedAndNotEmpty(Area, W, H);
    }
}

// Past its capacity the list merges: it then holds every pixel added, and only pixels of the
// bounds of what was added.
TEST(ChangedArea, AFullListMergesAndLosesNoPixel)
{
    constexpr std::int32_t W = 100, H = 100;
    std::mt19937 Random(7);
    for (int Round = 0; Round < 200; ++Round) {
        TChangedArea Area;
        std::vector<TRect> Added;
        const int Count = 1 + int(Random() % 30);
        for (int Index = 0; Index < Count; ++Index) {
            const auto X = std::int32_t(Random() % 110) - 5, Y = std::int32_t(Random() % 110) - 5;
            const TRect Rect{X, Y, X + 1 + std::int32_t(Random() % 20), Y + 1 + std::int32_t(Random() % 20)};
            Added.push_back(Rect);
            Area.Add(Rect, W, H);
        }
        ASSERT_LE(Area.Count(), TChangedArea::Capacity);
        const TPixelSet Held = PixelsOf(Area);
        for (const auto& Pixel : PixelsOf(Added, W, H))
            ASSERT_TRUE(Held.count(Pixel)) << "round " << Round << ": lost " << Pixel.first << "," << Pixel.second;
        TRect Bounds;
        for (const TRect& Rect : Added)
            Bounds = ZorbelCore::Bounds(Bounds, Intersection(Rect, {0, 0, W, H}));
        EXPECT_EQ(Area.Bounds(), Bounds) << "round " << Round;
        if (Count <= int(TChangedArea::Capacity)) {
            EXPECT_EQ(Held, PixelsOf(Added, W, H)) << "round " << Round << ": merged before it was full";
        }
        ExpectClippedAndNotEmpty(Area, W, H);
    }
}

TEST(ChangedArea, TheUnionOfTwoAreasAndTheWholeFrame)
{
    TChangedArea First, Second;
    First.Add({0, 0, 2, 2}, 10, 10);
    Second.Add({5, 5, 20, 7}, 20, 20);
    First.Add(Second, 10, 10);
    EXPECT_EQ(PixelsOf(First), PixelsOf({{0, 0, 2, 2}, {5, 5, 10, 7}}, 10, 10));
    EXPECT_TRUE(First.Intersects({9, 6, 12, 12}));
    EXPECT_FALSE(First.Intersects({2, 0, 5, 5}));
    EXPECT_FALSE(First.Intersects({}));
    First.SetWhole(10, 4);
    ASSERT_EQ(First.Count(), 1u);
    EXPECT_EQ(First[0], (TRect{0, 0, 10, 4}));
    First.SetWhole(0, 4);
    EXPECT_TRUE(First.Empty());
}

// ---------------------------------------------------------------------------------------
// Fuzzed games

// Text drawn as a pattern of inverted pixels over each byte's cell: drawing it twice over the
// same pixels undoes it, and its marks depend on the pixels beneath and on the words, so a
// frame whose text is drawn over stale pixels, or twice, or not at all, differs from the whole
// composition. Its box holds every pixel it inverts (ShortenBy makes it lie).
class TInvertingText : public TTextOutput {
public:
    static constexpr std::int32_t Cell = 9;
    static constexpr std::int32_t Rows = 14;

    using TTextOutput::Textout;
    TRect TextBox(std::int32_t X, std::int32_t Y, std::string_view Utf8) override
    {
        const std::int64_t Right = std::int64_t(X) + Cell * std::int64_t(Utf8.size()) - ShortenBy;
        return {X, Y + 2, std::int32_t(std::min<std::int64_t>(Right, INT32_MAX)), Y + 2 + Rows};
    }
    void Textout(TBitmap32& Bitmap, std::int32_t X, std::int32_t Y, std::string_view Utf8, bool Fresh) override
    {
        if (!Fresh)
            return;
        for (std::size_t Index = 0; Index < Utf8.size(); ++Index) {
            const auto Byte = std::uint8_t(Utf8[Index]);
            for (std::int32_t Row = 0; Row < Rows; ++Row)
                for (std::int32_t Column = 0; Column < Cell; ++Column) {
                    const std::int64_t PX = std::int64_t(X) + Cell * std::int64_t(Index) + Column;
                    const std::int64_t PY = std::int64_t(Y) + 2 + Row;
                    if ((Column * 7 + Row * 3 + Byte) % 5 < 2 && PX >= 0 && PY >= 0 && PX < Bitmap.Width()
                        && PY < Bitmap.Height())
                        Bitmap.SetPixel(std::int32_t(PX), std::int32_t(PY),
                                        Bitmap.Pixel(std::int32_t(PX), std::int32_t(PY)) ^ 0x00FFFFFF);
                }
        }
        Bitmap.Changed();
    }
    std::int32_t ShortenBy = 0;
};

// Checks each frame as it is shown: the same bytes as the state composed whole, and every pixel
// that differs from the frame shown before inside the changed area.
class TCheckingDisplay : public TFrameDisplay {
public:
    void ShowFrame(const TBitmap32& Frame, const TChangedArea& Changed) override
    {
        ++Frames;
        TInvertingText WholeText;
        WholeText.ShortenBy = 0;
        ComposeWholeFrame(*Game, WholeText, Whole);
        ExpectClippedAndNotEmpty(Changed, Frame.Width(), Frame.Height());
        const bool Resized = Frames == 1 || Frame.Width() != Last.Width() || Frame.Height() != Last.Height();
        if (Resized) {
            const bool WholeArea = Frame.Empty()
                                       ? Changed.Empty()
                                       : Changed.Count() == 1 && Changed[0] == TRect{0, 0, Frame.Width(), Frame.Height()};
            if (!WholeArea)
                Failures.push_back("frame " + std::to_string(Frames) + ": not said to have changed whole");
        }
        const std::size_t RowBytes = std::size_t(Frame.Width()) * sizeof(TColor32);
        for (std::int32_t Y = 0; Y < Frame.Height() && Failures.size() < 10; ++Y) {
            const std::size_t Row = std::size_t(Y) * std::size_t(Frame.Width());
            if (std::memcmp(Frame.Bits() + Row, Whole.Bits() + Row, RowBytes) == 0
                && (Resized || std::memcmp(Frame.Bits() + Row, Last.Bits() + Row, RowBytes) == 0))
                continue; // the common case, checked a row at a time
            for (std::int32_t X = 0; X < Frame.Width(); ++X) {
                if (Frame.Pixel(X, Y) != Whole.Pixel(X, Y)) {
                    Failures.push_back("frame " + std::to_string(Frames) + ": pixel " + std::to_string(X) + ","
                                       + std::to_string(Y) + " differs from the whole composition");
                    break;
                }
                if (!Resized && Frame.Pixel(X, Y) != Last.Pixel(X, Y) && !Changed.Intersects({X, Y, X + 1, Y + 1})) {
                    Failures.push_back("frame " + std::to_string(Frames) + ": pixel " + std::to_string(X) + ","
                                       + std::to_string(Y) + " changed outside the changed area");
                    break;
                }
            }
        }
        std::int64_t Area = 0;
        for (const TRect& Rect : Changed)
            Area += Rect.Area();
        ChangedPixels += Area;
        AllPixels += std::int64_t(Frame.Width()) * Frame.Height();
        Last.SetSize(Frame.Width(), Frame.Height());
        Last.Draw(0, 0, Frame);
    }

    const TZorbelGame* Game = nullptr;
    TBitmap32 Whole;
    TBitmap32 Last;
    int Frames = 0;
    std::int64_t ChangedPixels = 0;
    std::int64_t AllPixels = 0;
    std::vector<std::string> Failures;
};

// A pointer position: mostly where strokes cut (above the bar and below it, near its columns),
// now and then over the scoreboard, anywhere, far outside, or at the ends of the range.
TPoint RandomPoint(std::mt19937& Random, bool Above)
{
    const auto Pick = [&](std::int32_t Low, std::int32_t High) {
        return Low + std::int32_t(Random() % std::uint32_t(High - Low + 1));
    };
    switch (Random() % 10) {
    case 0:
        return {Pick(-600, 1100), Pick(-400, 800)};
    case 2: // over the scoreboard's texts
        return {Pick(0, 499), Pick(0, 40)};
    case 1: {
        constexpr std::int32_t Ends[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 355, 356, 499, 500,
                                         std::numeric_limits<std::int32_t>::max()};
        return {Ends[Random() % 8], Ends[Random() % 8]};
    }
    default:
        return {Pick(60, 440), Above ? Pick(0, 160) : Pick(200, 360)};
    }
}

// X moved by Step, held within the int range (a press may lie at either end of it).
std::int32_t Beside(std::int32_t X, std::int32_t Step)
{
    return std::int32_t(std::clamp<std::int64_t>(std::int64_t(X) + Step, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Plays one game of random events: strokes (pressed, dragged, released, cutting or not), ticks at
// random moments among them, restarts while it runs (as Ctrl+R), the end and the reset after
// the result, quitting, and a change of the frame's size now and then.
void PlayFuzzedGame(unsigned Seed, TZorbelGame& Game, TCountingTicker& Ticker, int Events)
{
    std::mt19937 Random(Seed);
    std::uint32_t Now = Random();
    TPoint Press{};
    for (int Event = 0; Event < Events; ++Event) {
        const unsigned Roll = Random() % 100;
        if (Roll < 30) {
            if (Ticker.Armed) {
                Now += 33 + (Random() % 4 == 0 ? std::uint32_t(Random() % 3000) : 0u);
                Game.Tick(Now);
            }
        } else if (Roll < 42) {
            Press = RandomPoint(Random, true);
            Game.MouseDown(Press.X, Press.Y);
        } else if (Roll < 62) {
            const TPoint To = Random() % 2 ? TPoint{Beside(Press.X, std::int32_t(Random() % 21) - 10),
                                                    std::int32_t(Random() % 400)}
                                           : RandomPoint(Random, false);
            Game.MouseMove(To.X, To.Y);
        } else if (Roll < 74) {
            const TPoint To = Random() % 3 ? TPoint{Beside(Press.X, std::int32_t(Random() % 15) - 7),
                                                    200 + std::int32_t(Random() % 150)}
                                           : RandomPoint(Random, false);
            Game.MouseUp(To.X, To.Y);
        } else if (Roll < 80) {
            Game.Start(Now);
        } else if (Roll < 86) {
            if (Game.EndGame())
                Game.ResetAfterResult();
        } else if (Roll < 88) {
            Game.AbandonGame();
        } else if (Roll < 89) {
            constexpr std::int32_t Sizes[][2] = {{500, 356}, {480, 300}, {600, 420}, {100, 50}, {0, 0}, {500, 356}};
            const auto& Size = Sizes[Random() % 6];
            Game.Create(Size[0], Size[1], Random() % 2 ? "." : ",");
        } else if (Roll < 90) {
            Game.ForgetShownFrame();
        } else if (Ticker.Armed) {
            // A burst of ticks, so that chips fly, fall and leave, and time runs out.
            for (int Tick = 0; Tick < 10; ++Tick) {
                Now += 33;
                Game.Tick(Now);
            }
        }
    }
}

struct TFuzzedGame {
    explicit TFuzzedGame(std::int32_t ShortenTextBoxesBy = 0)
    {
        Text.ShortenBy = ShortenTextBoxesBy;
        Display.Game = &Game;
        Game.Create(500, 356, ".");
    }
    TInvertingText Text;
    TCheckingDisplay Display;
    TCountingTicker Ticker;
    TZorbelGame Game{Text, Display, Ticker};
};

// Sixty games in six runs of ten seeds each, so that each run stays well inside the test's
// time limit in the sanitized builds, and ctest can run them side by side.
constexpr unsigned SeedsPerRun = 10;

class ChangedAreaGameSeeds : public ::testing::TestWithParam<unsigned> {};

TEST_P(ChangedAreaGameSeeds, EveryFrameIsTheWholeCompositionAndChangesOnlyInsideItsArea)
{
    std::int64_t Changed = 0, All = 0;
    const unsigned First = GetParam();
    for (unsigned Seed = First; Seed < First + SeedsPerRun; ++Seed) {
        TFuzzedGame Fuzzed;
        PlayFuzzedGame(Seed, Fuzzed.Game, Fuzzed.Ticker, 300);
        ASSERT_TRUE(Fuzzed.Display.Failures.empty()) << "seed " << Seed << ": " << Fuzzed.Display.Failures.front();
        Changed += Fuzzed.Display.ChangedPixels;
        All += Fuzzed.Display.AllPixels;
    }
    // Composing only what changed is the point: over these games far less than every pixel.
    EXPECT_LT(Changed * 4, All);
}

INSTANTIATE_TEST_SUITE_P(ChangedAreaGames, ChangedAreaGameSeeds,
                         ::testing::Values(1u, 11u, 21u, 31u, 41u, 51u));

// A game with cuts and chips in flight, frame after frame: the ticks' changed areas are small.
TEST(ChangedAreaGames, ATicksAreaIsTheMovingChipsAndTheTimeNotTheFrame)
{
    TFuzzedGame Fuzzed;
    TZorbelGameTestAccess Access(Fuzzed.Game);
    std::uint32_t Now = 1000;
    Fuzzed.Game.Start(Now);
    Access.Stroke({250, 100}, {251, 250});
    Access.Stroke({150, 100}, {151, 250});
    ASSERT_EQ(Fuzzed.Game.Chips().size(), 2u);
    for (int Tick = 0; Tick < 20; ++Tick) {
        const std::int64_t Before = Fuzzed.Display.ChangedPixels;
        Now += 33;
        Fuzzed.Game.Tick(Now);
        EXPECT_LT(Fuzzed.Display.ChangedPixels - Before, 500 * 356 / 5) << "tick " << Tick;
    }
    EXPECT_TRUE(Fuzzed.Display.Failures.empty()) << Fuzzed.Display.Failures.front();
}

// The check itself can fail: a text output that claims a box one column short of its marks
// makes some frame differ from the whole composition.
TEST(ChangedAreaGames, ATextBoxTooSmallIsCaught)
{
    bool Caught = false;
    for (unsigned Seed = 1; Seed <= 50 && !Caught; ++Seed) {
        TFuzzedGame Fuzzed(1);
        PlayFuzzedGame(Seed, Fuzzed.Game, Fuzzed.Ticker, 400);
        Caught = !Fuzzed.Display.Failures.empty();
    }
    EXPECT_TRUE(Caught);
}

} // namespace
