// The cost of composing the frames of a played game: a 15-second game (455 ticks, a stroke with
// its knife line every 22 ticks, each cutting, 20 cuts in all) played through the window's game,
// every tick and every cut composing a frame (DrawField, the texts recorded, the frame copied
// into the display). Three ways from the same run:
//   - the program's composition of only what changed (and the copy of only that);
//   - the same game with each frame composed and copied whole (the game told to forget the frame
//     shown before each one), as every frame was composed before;
//   - a bare clear and copy of one whole frame per frame (std::fill of 32-bit words, then
//     memcpy): the two passes over memory that a whole frame needs at the least.
// Then the formatting of the two texts, which every frame does.
//
//   QT_QPA_PLATFORM=offscreen frame_bench [--rounds N]     (default 60)
//
// Each round plays the game once each way in turn, so that the machine's noise touches all of
// them alike; the medians over the rounds of the microseconds per frame are reported, and their
// ratios.
#include "ZorbelMainUnit.h"
#include "core/ScoreText.h"
#include "platform/Application.h"
#include "platform/DecimalSeparator.h"
#include "support/FakeTimeServices.h"
#include "support/ZorbelFormAccess.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 60;
constexpr int kTicks = 455; // 15 s of 33 ms
constexpr int kStrokeEvery = 22;
constexpr std::uint32_t kTickMs = 33;
constexpr double kGoalRatio = 0.3;
constexpr TColor32 kBackground = Color32(200, 255, 255);

// Keeps the compiler from dropping a store that nothing reads.
void Touch(const void* Memory)
{
    asm volatile("" : : "r"(Memory) : "memory");
}

struct GameRun {
    double Microseconds = 0; // the whole game
    int Frames = 0;
    std::int64_t ChangedPixels = 0;
};

// Plays the game from a start: a press 22 ticks apart above the bar's next cut, two moves on
// the following ticks (the knife line growing) and the cutting release on the third; the bar is
// cut a third of the way in, from alternate ends. Whole: every frame is composed whole.
GameRun PlayGame(TZorbelFormTestAccess& Game, std::uint32_t& Now, bool Whole)
{
    ZorbelCore::TZorbelGame& Core = Game.Core();
    Core.AbandonGame();
    Core.Start(Now);
    GameRun Run;
    std::int32_t CutAt = 0;
    int Stroke = 0;
    const auto Frame = [&](auto&& Compose) {
        if (Whole)
            Core.ForgetShownFrame();
        const Clock::time_point Start = Clock::now();
        Compose();
        Run.Microseconds += std::chrono::duration<double, std::micro>(Clock::now() - Start).count();
        ++Run.Frames;
    };
    for (int Tick = 0; Tick < kTicks; ++Tick) {
        const int Phase = Tick % kStrokeEvery;
        if (Phase == 0) {
            const std::int32_t Third = Core.BarLength() / 3;
            CutAt = Stroke++ % 2 == 0 ? Core.BarLeft() + Third : Core.BarLeft() + Core.BarLength() - Third;
            Core.MouseDown(CutAt, 120);
            Core.MouseMove(CutAt, 150);
        } else if (Phase == 1) {
            Core.MouseMove(CutAt + 1, 190);
        } else if (Phase == 2) {
            Core.MouseMove(CutAt + 1, 230);
        } else if (Phase == 3) {
            Frame([&] { Core.MouseUp(CutAt + 1, 240); });
        }
        Now += kTickMs;
        Frame([&] { Core.Tick(Now); });
    }
    return Run;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

int ParseRounds(int argc, char** argv)
{
    for (int Arg = 1; Arg + 1 < argc; ++Arg)
        if (std::strcmp(argv[Arg], "--rounds") == 0 && std::atoi(argv[Arg + 1]) > 0)
            return std::atoi(argv[Arg + 1]);
    return kDefaultRounds;
}

void PrintRow(const char* Measure, const char* Value, const char* Reference, const char* Ratio, const char* Goal,
              const char* Result)
{
    std::printf("| frame | %s | %s | %s | %s | %s | %s |\n", Measure, Value, Reference, Ratio, Goal, Result);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int Rounds = ParseRounds(argc, argv);
    QApplication App(argc, argv);
    TApplication Zorbel;
    Application->Initialize(argc, argv);

    FakeTimeServices Fake; // no tick runs: the bench alone plays
    ScopedFakeTimeServices UseFake(Fake);
    TZorbelForm Form;
    TZorbelFormTestAccess Game(Form);
    std::uint32_t Now = 1000;
    const std::size_t Words = std::size_t(Game.Buffer().Width()) * std::size_t(Game.Buffer().Height());
    std::vector<TColor32> Plain(Words), Copy(Words);
    const auto BareFrame = [&] {
        std::fill(Plain.begin(), Plain.end(), kBackground);
        Touch(Plain.data());
        std::memcpy(Copy.data(), Plain.data(), Words * sizeof(TColor32));
        Touch(Copy.data());
    };

    std::vector<double> Changed, Whole, Bare, Formatting;
    PlayGame(Game, Now, false); // warm-up: font caches, first-touch page faults
    PlayGame(Game, Now, true);
    int Frames = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        const GameRun Only = PlayGame(Game, Now, false);
        const GameRun All = PlayGame(Game, Now, true);
        Frames = Only.Frames;
        Changed.push_back(Only.Microseconds / Only.Frames);
        Whole.push_back(All.Microseconds / All.Frames);
        Clock::time_point Start = Clock::now();
        for (int Frame = 0; Frame < Only.Frames; ++Frame)
            BareFrame();
        Bare.push_back(std::chrono::duration<double, std::micro>(Clock::now() - Start).count() / Only.Frames);
        Start = Clock::now();
        for (int Frame = 0; Frame < Only.Frames; ++Frame) {
            const std::string Count = ZorbelCore::CountText(17 + Frame);
            const std::string Time = ZorbelCore::TimeText(std::uint32_t(33 * Frame), DecimalSeparator());
            Touch(Count.data());
            Touch(Time.data());
        }
        Formatting.push_back(std::chrono::duration<double, std::micro>(Clock::now() - Start).count() / Only.Frames);
    }

    const double OnlyChanged = Median(Changed);
    const double AllWhole = Median(Whole);
    const double BareWhole = Median(Bare);
    const double Ratio = OnlyChanged / BareWhole;
    char Measure[128], Value[64], Reference[96], RatioText[64], Goal[32];
    std::snprintf(Measure, sizeof Measure, "DrawField over a played game (%d frames, 20 cuts), only what changed", Frames);
    std::snprintf(Value, sizeof Value, "%.2f us a frame", OnlyChanged);
    std::snprintf(Reference, sizeof Reference, "bare clear + copy of a whole frame %.2f us", BareWhole);
    std::snprintf(RatioText, sizeof RatioText, "%.2f", Ratio);
    std::snprintf(Goal, sizeof Goal, "ratio <= %.1f", kGoalRatio);
    PrintRow(Measure, Value, Reference, RatioText, Goal, Ratio <= kGoalRatio ? "met" : "NOT met");
    std::snprintf(Value, sizeof Value, "%.2f us a frame", AllWhole);
    std::snprintf(RatioText, sizeof RatioText, "%.2f (only what changed: %.2f of it)", AllWhole / BareWhole,
                  OnlyChanged / AllWhole);
    PrintRow("the same game, each frame composed and copied whole", Value, Reference, RatioText, "-", "-");
    std::snprintf(Value, sizeof Value, "%.2f us a frame", Median(Formatting));
    std::snprintf(Reference, sizeof Reference, "only what changed %.2f us", OnlyChanged);
    std::snprintf(RatioText, sizeof RatioText, "%.0f%% of it", 100.0 * Median(Formatting) / OnlyChanged);
    PrintRow("formatting the two texts", Value, Reference, RatioText, "-", "-");
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
