// libFuzzer target for the game rules. Each input is decoded into a sequence of presses,
// moves, releases, ticks, starts (some of whose arming fails) and ends of games, with
// arbitrary 32-bit coordinates and clock readings, and driven through the game's core alone:
// no toolkit, no thread, no window. Beside the game the harness keeps its own model of the
// rules, computed in 64 bits, and after every step it compares the two: the bar, the count,
// every chip, the elapsed time, the flow's state and the armed tick, and the bar is never
// shorter than 2 nor left of 96. Every frame is composed too. A difference aborts; so does
// any undefined behaviour (UndefinedBehaviorSanitizer) or memory error (AddressSanitizer).
#include "core/FrontEnd.h"
#include "core/ZorbelGame.h"
#include "support/ZorbelGameAccess.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The rules, restated for the model.
constexpr std::int64_t StartBarLeft = 96;
constexpr std::int64_t StartBarLength = 300;
constexpr std::int64_t ShortestBar = 2;
constexpr std::int64_t MaxDrift = 10;
constexpr std::int64_t PressRowLimit = 160;   // a press at this row or above
constexpr std::int64_t ReleaseRowLimit = 200; // a release at this row or below
constexpr std::int64_t LaunchRow = 160;
constexpr float LaunchSpeed = -12.0f;
constexpr float SpeedGain = 2.5f;
constexpr float TerminalSpeed = 30.0f;
constexpr std::int64_t RightBound = 500;
constexpr std::int64_t BottomBound = 376;
constexpr std::uint32_t GameLengthMs = 15000;

using namespace ZorbelCore;

struct ModelChip {
    std::int64_t X, Y, Width, Dx;
    float Vy;
};

struct Model {
    bool Running = false;
    bool TimeUp = false;
    bool Dragging = false;
    std::int64_t PressX = 0, PressY = 0;
    std::int64_t BarLeft = StartBarLeft;
    std::int64_t BarLength = StartBarLength;
    std::int64_t Count = 0;
    std::uint32_t StartTime = 0;
    std::uint32_t Elapsed = 0;
    std::vector<ModelChip> Chips;
};

// The front end: the texts are asked for and dropped, the frames counted, and the tick is a
// flag whose arming fails when the input says so.
struct TFuzzFrontEnd : TTextOutput, TFrameDisplay, TTicker {
    struct ArmingFailed {};

    TRect TextBox(std::int32_t, std::int32_t, std::string_view) override { return {}; }
    void Textout(TBitmap32&, std::int32_t, std::int32_t, std::string_view Utf8, bool) override
    {
        TextBytes += Utf8.size();
    }
    void ShowFrame(const TBitmap32&, const TChangedArea&) override { ++Frames; }
    void StartTicks() override
    {
        if (FailNextArming) {
            FailNextArming = false;
            throw ArmingFailed{};
        }
        Armed = true;
    }
    void StopTicks() override { Armed = false; }

    bool Armed = false;
    bool FailNextArming = false;
    std::size_t TextBytes = 0;
    std::uint64_t Frames = 0;
};

struct Harness {
    TFuzzFrontEnd FrontEnd;
    TZorbelGame Game{FrontEnd, FrontEnd, FrontEnd};
    TZorbelGameTestAccess Access{Game};
    std::uint32_t Now = 0;
    Harness() { Game.Create(500, 356, "."); }

    // Puts the game back to the state of its creation, keeping its frame: creating a game
    // for every input would spend most of the run in clearing fresh frames.
    void Reset()
    {
        Access.PressPos() = {};
        Access.CursorPos() = {};
        Access.Dragging() = false;
        Access.CutCount() = 0;
        Access.StartTime() = 0;
        Access.Running() = false;
        Access.Ending() = false;
        FrontEnd = TFuzzFrontEnd();
        Now = 0;
        Game.Create(500, 356, "."); // the bar, the time, the chips and the flag
    }
};

[[noreturn]] void Broken(const char* What, long long Got, long long Wanted)
{
    std::fprintf(stderr, "rules_fuzz: broken invariant: %s is %lld, the rules say %lld\n", What, Got, Wanted);
    std::abort();
}

void ExpectEqual(const char* What, long long Got, long long Wanted)
{
    if (Got != Wanted)
        Broken(What, Got, Wanted);
}

// A coordinate: any 32-bit value, any 16-bit one, or a small step from an anchor (the bar,
// the rows of the cut test, the press point), so that strokes that nearly cut and strokes on
// the very limits of the cut test come often.
std::int32_t Coordinate(FuzzedDataProvider& Data, std::int64_t Anchor)
{
    switch (Data.ConsumeIntegralInRange<std::uint8_t>(0, 3)) {
    case 0:
        return Data.ConsumeIntegral<std::int32_t>();
    case 1:
        return Data.ConsumeIntegral<std::int16_t>();
    default:
        return std::int32_t(std::clamp<std::int64_t>(Anchor + Data.ConsumeIntegral<std::int8_t>(),
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    }
}

// A clock step: any 32-bit value (the clock wraps), a short one, or one that lands within a
// few milliseconds of the end of the game.
std::uint32_t ClockStep(FuzzedDataProvider& Data, std::uint32_t Now, std::uint32_t StartTime)
{
    switch (Data.ConsumeIntegralInRange<std::uint8_t>(0, 2)) {
    case 0:
        return Data.ConsumeIntegral<std::uint32_t>();
    case 1:
        return Data.ConsumeIntegral<std::uint8_t>();
    default:
        return StartTime + GameLengthMs + std::uint32_t(std::int32_t(Data.ConsumeIntegral<std::int8_t>())) - Now;
    }
}

void ModelRelease(Model& M, std::int64_t X, std::int64_t Y)
{
    if (!M.Running)
        return;
    M.Dragging = false;
    const std::int64_t Drift = M.PressX > X ? M.PressX - X : X - M.PressX;
    const std::int64_t Mid = (M.PressX + X) / 2;
    const bool Cut = Drift < MaxDrift && M.PressY <= PressRowLimit && Y >= ReleaseRowLimit && M.BarLeft <= Mid &&
                     Mid < M.BarLeft + M.BarLength;
    if (!Cut)
        return;
    ++M.Count;
    const std::int64_t Left = Mid - M.BarLeft;
    if (Left > M.BarLength / 2) {
        M.Chips.push_back({Mid, LaunchRow, M.BarLength - Left, +1, LaunchSpeed});
        M.BarLength = Left;
    } else {
        M.Chips.push_back({M.BarLeft, LaunchRow, Left, -1, LaunchSpeed});
        M.BarLength -= Left;
        M.BarLeft = Mid;
    }
    M.BarLength = std::max(M.BarLength, ShortestBar);
}

bool ModelChipMove(ModelChip& Chip)
{
    Chip.X += Chip.Dx;
    Chip.Y += std::int64_t(Chip.Vy);
    Chip.Vy = std::min(Chip.Vy + SpeedGain, TerminalSpeed);
    return Chip.X < -Chip.Width || Chip.X > RightBound || Chip.Y > BottomBound;
}

void ModelTick(Model& M, std::uint32_t Now)
{
    if (!M.Running)
        return; // no timer event is armed: nothing ticks
    M.Elapsed = Now - M.StartTime;
    if (M.Elapsed > GameLengthMs) {
        M.TimeUp = true;
        return;
    }
    M.Chips.erase(std::remove_if(M.Chips.begin(), M.Chips.end(), ModelChipMove), M.Chips.end());
}

void ModelStart(Model& M, std::uint32_t Now)
{
    M.Running = true;
    M.TimeUp = false;
    M.BarLeft = StartBarLeft;
    M.BarLength = StartBarLength;
    M.StartTime = Now;
}

// The end of a game as a front end runs it: once the time is up, the end, the result and
// the reset.
void ModelEnd(Model& M)
{
    if (!M.TimeUp)
        return;
    M.Running = false;
    M.TimeUp = false;
    M.Dragging = false;
    M.Count = 0;
    M.Elapsed = 0;
    M.Chips.clear();
    M.BarLeft = StartBarLeft;
    M.BarLength = StartBarLength;
}

void Check(Harness& H, const Model& M)
{
    const TZorbelGame& G = H.Game;
    if (G.BarLength() < ShortestBar)
        Broken("the bar's length (at least 2)", G.BarLength(), M.BarLength);
    if (G.BarLeft() < StartBarLeft)
        Broken("the bar's left end (at least 96)", G.BarLeft(), M.BarLeft);
    ExpectEqual("the bar's left end", G.BarLeft(), M.BarLeft);
    ExpectEqual("the bar's length", G.BarLength(), M.BarLength);
    ExpectEqual("the count", G.CutCount(), M.Count);
    ExpectEqual("running", G.IsRunning(), M.Running);
    ExpectEqual("the armed tick", H.FrontEnd.Armed, M.Running);
    ExpectEqual("the time-up flag", G.TimeUp(), M.TimeUp);
    ExpectEqual("dragging", G.Dragging(), M.Dragging);
    ExpectEqual("the elapsed time", G.Elapsed(), M.Elapsed);
    ExpectEqual("the number of chips", std::int64_t(G.Chips().size()), std::int64_t(M.Chips.size()));
    for (std::size_t Index = 0; Index < M.Chips.size(); ++Index) {
        const TZorbelChip& Got = G.Chips()[Index];
        const ModelChip& Wanted = M.Chips[Index];
        ExpectEqual("a chip's x", Got.Pos().X, Wanted.X);
        ExpectEqual("a chip's y", Got.Pos().Y, Wanted.Y);
        ExpectEqual("a chip's width", Got.Width(), Wanted.Width);
        ExpectEqual("a chip's step", Got.Dx(), Wanted.Dx);
        if (Got.Vy() != Wanted.Vy)
            Broken("a chip's speed x 2", std::int64_t(Got.Vy() * 2), std::int64_t(Wanted.Vy * 2));
    }
}

// Besides the single events, two runs of them that reach deep states sooner: a whole stroke
// near the bar (a bar cut down to its shortest takes eight cuts in a row) and a run of ticks
// at the game's interval (a chip's flight takes twenty).
enum Step : std::uint8_t { Press, Move, Release, Tick, Start, Stroke, Ticks, End, FailedArming, StepCount };

constexpr std::uint32_t TickIntervalMs = 33;
constexpr int MostTicksInARun = 32;
constexpr int StrokeReach = 4; // pixels from the bar's middle
constexpr int RowReach = 2;    // rows from the press and release limits
constexpr int DriftReach = 12; // pixels of drift, a little beyond the limit

// A small step from an anchor: the whole strokes stay close to the limits of the cut test, so
// that most of them cut, a few fail it by a pixel, and the bar can be cut down to its shortest.
std::int32_t Near(FuzzedDataProvider& Data, std::int64_t Anchor, int Reach)
{
    return std::int32_t(Anchor + Data.ConsumeIntegralInRange<int>(-Reach, Reach));
}

// A tick comes only while the tick is armed, as from a real timer.
void Fire(Harness& H, Model& M, std::uint32_t StepMs)
{
    H.Now += StepMs;
    if (H.FrontEnd.Armed)
        H.Game.Tick(H.Now);
    ModelTick(M, H.Now);
}

void RunStep(Harness& H, Model& M, FuzzedDataProvider& Data)
{
    TZorbelGame& Game = H.Game;
    switch (Data.ConsumeIntegralInRange<std::uint8_t>(0, StepCount - 1)) {
    case Press: {
        const std::int32_t X = Coordinate(Data, M.BarLeft + M.BarLength / 2);
        const std::int32_t Y = Coordinate(Data, PressRowLimit);
        Game.MouseDown(X, Y);
        M.PressX = X;
        M.PressY = Y;
        M.Dragging = true;
        break;
    }
    case Move: {
        const std::int32_t X = Coordinate(Data, M.PressX);
        const std::int32_t Y = Coordinate(Data, ReleaseRowLimit);
        Game.MouseMove(X, Y);
        break;
    }
    case Release: {
        const std::int32_t X = Coordinate(Data, M.PressX);
        const std::int32_t Y = Coordinate(Data, ReleaseRowLimit);
        Game.MouseUp(X, Y);
        ModelRelease(M, X, Y);
        break;
    }
    case Tick:
        Fire(H, M, ClockStep(Data, H.Now, M.StartTime));
        break;
    case Start:
        Game.Start(H.Now);
        ModelStart(M, H.Now);
        break;
    case Stroke: {
        const std::int32_t PressX = Near(Data, M.BarLeft + M.BarLength / 2, StrokeReach);
        const std::int32_t PressY = Near(Data, PressRowLimit, RowReach);
        const std::int32_t X = Near(Data, PressX, DriftReach);
        const std::int32_t Y = Near(Data, ReleaseRowLimit, RowReach);
        H.Access.Stroke({PressX, PressY}, {X, Y});
        M.PressX = PressX;
        M.PressY = PressY;
        M.Dragging = true;
        ModelRelease(M, X, Y);
        break;
    }
    case Ticks:
        for (int Count = Data.ConsumeIntegralInRange<int>(1, MostTicksInARun); Count > 0; --Count) {
            Fire(H, M, TickIntervalMs);
            Check(H, M);
        }
        break;
    case End:
        if (Game.EndGame()) {
            if (Game.State() != TGameState::Ending || Game.IsRunning() || H.FrontEnd.Armed)
                Broken("the state while the result is shown", int(Game.State()), int(TGameState::Ending));
            Game.ResetAfterResult();
        }
        ModelEnd(M);
        break;
    case FailedArming: {
        // A start whose arming fails changes nothing; during a game nothing is armed anew,
        // so the start goes through.
        H.FrontEnd.FailNextArming = true;
        bool Threw = false;
        try {
            Game.Start(H.Now);
        } catch (const TFuzzFrontEnd::ArmingFailed&) {
            Threw = true;
        }
        H.FrontEnd.FailNextArming = false;
        ExpectEqual("a start failing to arm", Threw, !M.Running);
        if (M.Running)
            ModelStart(M, H.Now);
        break;
    }
    default:
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size)
{
    static Harness H;
    H.Reset();
    Model M;
    Check(H, M);
    FuzzedDataProvider Data(Bytes, Size);
    while (Data.remaining_bytes() > 0) {
        RunStep(H, M, Data);
        Check(H, M);
    }
    return 0;
}
