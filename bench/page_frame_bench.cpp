// The cost of one frame of the page, built both natively and to WebAssembly from this one
// source so that bench/page_frame_bench.sh can set the two side by side: a game runs on the
// page's front end as on the page, with a stroke every four ticks (press, two moves with the
// knife line, a cutting release) and so a few chips always in flight, and every tick and
// every cut composes a frame: DrawField, the two texts recorded, the changed pixels turned
// into the canvas's RGBA bytes. With --whole, the game forgets the frame it showed before
// each step, so that it composes every frame whole and the front end converts it whole (the
// composition of every frame before the game drew only what changed).
//
//   page_frame_bench [--rounds N] [--frames N] [--whole]   (default 31 rounds of at least 400 frames)
//
// Prints the median over the rounds of the microseconds per frame, and a hash of the last
// frame's bytes and texts, which must be the same in both builds: they did the same work.
#include "core/GameConstants.h"
#include "core/ZorbelGame.h"
#include "web/src/PageFrontEnd.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace ZorbelCore;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 31;
// Enough frames a round that the browser's coarse clock (100 us steps) is a small error.
constexpr int kDefaultFrames = 400;
constexpr int kStrokePeriod = 4;      // ticks from one press to the next
constexpr int kRestartPeriod = 40;    // ticks between restarts, which bring the full bar back
constexpr std::uint32_t kTickMs = TickIntervalMs;

// The page's game, one tick at a time, with the strokes of a busy player.
class TBusyGame {
public:
    TBusyGame() { Game.Create(DesignedFieldWidth, DesignedFieldHeight, "."); }

    // One tick, and this tick's part of the stroke under way.
    void Step()
    {
        if (Whole)
            Game.ForgetShownFrame();
        if (FTicks % kRestartPeriod == 0)
            Game.Start(FNow);
        // A third of the way along the bar: the left third flies off.
        const std::int32_t X = Game.BarLeft() + Game.BarLength() / 3;
        switch (FTicks % kStrokePeriod) {
        case 0: Game.MouseDown(X, BarTop - 10); break;
        case 1: Game.MouseMove(X + 1, BarTop + 20); break;
        case 2: Game.MouseMove(X + 2, BarBottom + 5); break;
        default: Game.MouseUp(X + 2, BarBottom + 10); break; // a cut: one more frame
        }
        FNow += kTickMs;
        Game.Tick(FNow);
        ++FTicks;
    }

    ZorbelPage::TPageFrontEnd FrontEnd;
    TZorbelGame Game{FrontEnd, FrontEnd, FrontEnd};
    bool Whole = false;

private:
    std::uint32_t FNow = 0;
    int FTicks = 0;
};

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

bool Flag(int argc, char** argv, const char* Name)
{
    for (int Arg = 1; Arg < argc; ++Arg)
        if (std::strcmp(argv[Arg], Name) == 0)
            return true;
    return false;
}

int Option(int argc, char** argv, const char* Name, int Default)
{
    for (int Arg = 1; Arg + 1 < argc; ++Arg)
        if (std::strcmp(argv[Arg], Name) == 0 && std::atoi(argv[Arg + 1]) > 0)
            return std::atoi(argv[Arg + 1]);
    return Default;
}

// FNV-1a over the last frame: its RGBA bytes, then each text's place and characters.
std::uint32_t FrameHash(const ZorbelPage::TPageFrontEnd& FrontEnd)
{
    std::uint32_t Hash = 2166136261u;
    const auto Mix = [&Hash](std::uint8_t Byte) { Hash = (Hash ^ Byte) * 16777619u; };
    for (const std::uint8_t Byte : FrontEnd.FrameRgba())
        Mix(Byte);
    for (const auto& Text : FrontEnd.FrameTexts()) {
        Mix(std::uint8_t(Text.X));
        Mix(std::uint8_t(Text.Y));
        for (const char Char : Text.Utf8)
            Mix(std::uint8_t(Char));
    }
    return Hash;
}

} // namespace

int main(int argc, char** argv)
{
    const int Rounds = Option(argc, argv, "--rounds", kDefaultRounds);
    const int Frames = Option(argc, argv, "--frames", kDefaultFrames);
    TBusyGame Busy;
    Busy.Whole = Flag(argc, argv, "--whole");

    // A warm-up round, which also counts the chips in flight that the frames draw.
    std::size_t ChipTicks = 0;
    int Ticks = 0;
    for (std::uint32_t Start = Busy.FrontEnd.FrameSerial(); Busy.FrontEnd.FrameSerial() - Start < std::uint32_t(Frames);
         ++Ticks) {
        Busy.Step();
        ChipTicks += Busy.Game.Chips().size();
    }

    std::vector<double> PerFrame;
    for (int Round = 0; Round < Rounds; ++Round) {
        const std::uint32_t First = Busy.FrontEnd.FrameSerial();
        const Clock::time_point Start = Clock::now();
        while (Busy.FrontEnd.FrameSerial() - First < std::uint32_t(Frames))
            Busy.Step();
        const Clock::time_point End = Clock::now();
        const std::uint32_t Composed = Busy.FrontEnd.FrameSerial() - First;
        PerFrame.push_back(std::chrono::duration<double, std::micro>(End - Start).count() / Composed);
    }

    std::printf("page frame: %d rounds of %d frames, %.1f chips in flight on average, %s\n", Rounds, Frames,
                double(ChipTicks) / Ticks, Busy.Whole ? "each frame composed whole" : "only what changed composed");
    std::printf("page frame: us per frame, median %.2f, min %.2f, max %.2f\n", Median(PerFrame),
                *std::min_element(PerFrame.begin(), PerFrame.end()), *std::max_element(PerFrame.begin(), PerFrame.end()));
    std::printf("page frame: last frame %dx%d, hash %08x\n", Busy.FrontEnd.FrameWidth(), Busy.FrontEnd.FrameHeight(),
                unsigned(FrameHash(Busy.FrontEnd)));
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
