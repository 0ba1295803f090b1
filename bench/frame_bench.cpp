// The cost of composing one frame: DrawField on the 500x356 playfield with 10 chips in flight
// and the knife line, against the memory bound of a frame measured in the same run (clearing
// one frame of 32-bit words and copying it once, the two passes over memory that any frame
// needs). Then the split of DrawField's time: its steps without the two scoreboard texts, the
// two Textout calls alone, and the formatting of the two texts.
//
//   QT_QPA_PLATFORM=offscreen frame_bench [--rounds N]     (default 300)
//
// Each round times a batch of every kind in turn, so that the machine's noise touches all of
// them alike; the medians over the rounds are reported, and their ratio.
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
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 300;
constexpr int kBatch = 10; // calls per timed batch, so that one batch is well above the clock's grain
constexpr int kChipsInFlight = 10;
constexpr double kGoalRatio = 2.0;

// The scoreboard and the bar as DrawField composes them; kept beside the program's own
// constants, which are private to it.
constexpr TColor32 kBackground = Color32(200, 255, 255);
constexpr TColor32 kBoard = Color32(230, 230, 200);
constexpr TColor32 kKnife = Color32(255, 255, 255);

// Keeps the compiler from dropping a store that nothing reads.
void Touch(const void* Memory)
{
    asm volatile("" : : "r"(Memory) : "memory");
}

// A game in full swing: a cut bar, ten chips at different points of their flight, a stroke
// under way with its knife line, a two-digit count and a time with decimals.
void SetUpBusyFrame(TZorbelFormTestAccess& Game)
{
    Game.BarLeft() = 130;
    Game.BarLength() = 190;
    Game.CutCount() = 17;
    Game.Elapsed() = 7345;
    Game.Dragging() = true;
    Game.PressPos() = {250, 110};
    Game.CursorPos() = {253, 240};
    Game.Chips().clear();
    for (int Chip = 0; Chip < kChipsInFlight; ++Chip) {
        TZorbelChip Flying({100 + 30 * Chip, 160}, 8 + 5 * Chip, Chip % 2 == 0 ? -1 : +1);
        for (int Tick = 0; Tick < 2 * Chip; ++Tick)
            Flying.Move();
        Game.Chips().push_back(Flying);
    }
}

// DrawField's steps without the two texts, on the same bitmaps with the same operations.
void DrawFieldWithoutTexts(TZorbelFormTestAccess& Game, TBitmap32& Display)
{
    ZorbelCore::TBitmap32& Frame = Game.Buffer();
    Frame.Clear(kBackground);
    Frame.FillRectS(Game.BarLeft(), 160, Game.BarLeft() + Game.BarLength(), 200, BarColor);
    Frame.FillRectS(80, 200, Frame.Width() - 80, 220, kBoard);
    const std::int32_t Mid = (Game.PressPos().X + Game.CursorPos().X) / 2;
    Frame.LineAS(Mid, Game.PressPos().Y, Mid, Game.CursorPos().Y, kKnife, false);
    for (const TZorbelChip& Chip : Game.Chips())
        Chip.Draw(Frame);
    const auto Lock = Display.Lock();
    Display.Draw(0, 0, Frame);
}

struct Kind {
    const char* Name;
    std::function<void()> Run;
    std::vector<double> Microseconds; // one per round, per call
};

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

double TimeBatch(const std::function<void()>& Run)
{
    const Clock::time_point Start = Clock::now();
    for (int Call = 0; Call < kBatch; ++Call)
        Run();
    return std::chrono::duration<double, std::micro>(Clock::now() - Start).count() / kBatch;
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

    FakeTimeServices Fake; // no tick runs: the bench alone draws
    ScopedFakeTimeServices UseFake(Fake);
    TZorbelForm Form;
    TZorbelFormTestAccess Game(Form);
    SetUpBusyFrame(Game);
    TBitmap32& Display = *Form.ZorbelImage->Bitmap();
    const std::size_t Words = std::size_t(Game.Buffer().Width()) * std::size_t(Game.Buffer().Height());
    std::vector<TColor32> Plain(Words), Copy(Words);
    TBitmap32 TextOnly;
    TextOnly.SetSize(Game.Buffer().Width(), Game.Buffer().Height());
    TQtTextOutput TextOnlyOutput;
    TextOnlyOutput.Font = Game.ScoreFont();
    const std::string CountText = "Count:" + ZorbelCore::FormatCount(Game.CutCount());
    const std::string TimeText = "Time :" + ZorbelCore::FormatElapsed(Game.Elapsed(), DecimalSeparator());

    std::vector<Kind> Kinds = {
        {"DrawField", [&] { Game.DrawField(); }, {}},
        {"clear one frame (std::fill of 32-bit words)",
         [&] {
             std::fill(Plain.begin(), Plain.end(), kBackground);
             Touch(Plain.data());
         },
         {}},
        {"copy one frame (memcpy)",
         [&] {
             std::memcpy(Copy.data(), Plain.data(), Words * sizeof(TColor32));
             Touch(Copy.data());
         },
         {}},
        {"DrawField's steps without the two texts", [&] { DrawFieldWithoutTexts(Game, Display); }, {}},
        {"the two Textout calls alone",
         [&] {
             TextOnlyOutput.Textout(TextOnly, 8, 8, CountText);
             TextOnlyOutput.Textout(TextOnly, 390, 8, TimeText);
         },
         {}},
        {"formatting the two texts",
         [&] {
             const std::string Count = "Count:" + ZorbelCore::FormatCount(Game.CutCount());
             const std::string Time = "Time :" + ZorbelCore::FormatElapsed(Game.Elapsed(), DecimalSeparator());
             Touch(Count.data());
             Touch(Time.data());
         },
         {}},
    };
    for (Kind& Each : Kinds) // warm-up: font caches, first-touch page faults
        TimeBatch(Each.Run);
    for (int Round = 0; Round < Rounds; ++Round)
        for (Kind& Each : Kinds)
            Each.Microseconds.push_back(TimeBatch(Each.Run));

    const double DrawField = Median(Kinds[0].Microseconds);
    const double Clear = Median(Kinds[1].Microseconds);
    const double CopyFrame = Median(Kinds[2].Microseconds);
    const double Bound = Clear + CopyFrame;
    const double Ratio = DrawField / Bound;
    char Value[64], Reference[96], RatioText[32], Goal[32];
    std::snprintf(Value, sizeof Value, "%.1f us", DrawField);
    std::snprintf(Reference, sizeof Reference, "clear %.1f + copy %.1f = %.1f us", Clear, CopyFrame, Bound);
    std::snprintf(RatioText, sizeof RatioText, "%.2f", Ratio);
    std::snprintf(Goal, sizeof Goal, "ratio <= %.1f", kGoalRatio);
    PrintRow("DrawField, 500x356, 10 chips + knife line (median)", Value, Reference, RatioText, Goal,
             Ratio <= kGoalRatio ? "met" : "NOT met");
    for (std::size_t Index = 3; Index < Kinds.size(); ++Index) {
        const double Each = Median(Kinds[Index].Microseconds);
        std::snprintf(Value, sizeof Value, "%.1f us", Each);
        std::snprintf(Reference, sizeof Reference, "DrawField %.1f us", DrawField);
        std::snprintf(RatioText, sizeof RatioText, "%.0f%% of DrawField", 100.0 * Each / DrawField);
        PrintRow(Kinds[Index].Name, Value, Reference, RatioText, "-", "-");
    }
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
