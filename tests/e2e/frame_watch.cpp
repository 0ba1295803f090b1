// Watches the playfield of a running game on the X server while the end-to-end check makes its
// cuts, and checks every frame it catches against the chips' flight as this file writes it
// down itself:
//   zorbel_frame_watch FIELD-X FIELD-Y SECONDS OUTPUT-DIR MID...
// FIELD-X and FIELD-Y are the playfield's top-left pixel on the screen. Each MID is the column
// of one cut, in order, each right of the middle of the bar it cuts, so that the right piece
// flies; the first cuts the starting bar. It reads the screen as fast as it can and prints
// "frame INDEX MS WHITE" for every new frame, WHITE being its number of white pixels (the
// knife line's length, so that the check can let a stroke go just after the tick that drew
// its whole knife line), until the last chip has left or SECONDS pass; then it checks the frames, prints one
// line for each and a summary, and saves every frame in OUTPUT-DIR. Exits 0 when every frame
// checks out.
//
// A grab is no tick: ticks come every 33 ms and a busy machine may miss some of their frames.
// So every frame caught must be one that the flight allows, in order and never ahead of the
// clock; frames that came and went unseen are counted, not required. The scoreboard's pixels
// are only compared with each other: its glyphs are the font's, and the time's hundredths lie
// past the frame's right edge.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int FieldWidth = 500;
constexpr int FieldHeight = 356;
// The scoreboard's rows: above them the texts; below them every pixel is known. The count is
// left of column 390, the time from there.
constexpr int ScoreRows = 50;
constexpr int TimeLeft = 390;

constexpr QRgb Background = 0xFFC8FFFF;
constexpr QRgb Green = 0xFF10C820;
constexpr QRgb Board = 0xFFE6E6C8;
constexpr QRgb Knife = 0xFFFFFFFF;

constexpr int StartBarLeft = 96;
constexpr int StartBarLength = 300;
// A chip leaves the bar's top row (y = 160) at -12 pixels per tick and gains 2.5 per tick, up
// to 30; its rows after each of its first 19 moves. The 20th takes it below the field.
constexpr int LaunchRow = 160;
constexpr int FlightRows[19] = {148, 139, 132, 128, 126, 126, 129, 134, 142, 152,
                                165, 180, 198, 218, 241, 266, 294, 324, 354};
// A chip's state: 0 at its launch corner in the release's frame, 1 to 19 after each tick's
// move, 20 gone.
constexpr int Gone = 20;
constexpr int TickMs = 33;

struct TChip {
    int Launch = 0; // x of its launch corner
    int Width = 0;
};

// The playfield after some cuts: the bar they left, the chips they launched and each chip's
// state.
struct TLayout {
    int BarLeft = StartBarLeft;
    int BarLength = StartBarLength;
    std::vector<TChip> Chips;
    std::vector<int> States;
};

QRgb Expected(const TLayout& L, int X, int Y)
{
    for (std::size_t Index = 0; Index < L.Chips.size(); ++Index) {
        const int State = L.States[Index];
        if (State >= Gone)
            continue;
        const int ChipX = L.Chips[Index].Launch + State; // one pixel right each tick
        const int ChipY = State == 0 ? LaunchRow : FlightRows[State - 1];
        if (X >= ChipX && X < ChipX + L.Chips[Index].Width && Y >= ChipY && Y < ChipY + 40)
            return Green;
    }
    if (Y >= 160 && Y < 200 && X >= L.BarLeft && X < L.BarLeft + L.BarLength)
        return Green;
    if (Y >= 200 && Y < 220 && X >= 80 && X < FieldWidth - 80)
        return Board;
    return Background;
}

// Whether every pixel below the scoreboard is the layout's, with at most one white column of
// knife line where AllowKnife; KnifeShown tells whether one was there.
bool Matches(const QImage& Frame, const TLayout& L, bool AllowKnife, bool* KnifeShown = nullptr)
{
    std::optional<int> KnifeColumn;
    for (int Y = ScoreRows; Y < FieldHeight; ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Frame.constScanLine(Y));
        for (int X = 0; X < FieldWidth; ++X) {
            const QRgb Pixel = Row[X] | 0xFF000000u;
            if (Pixel == Expected(L, X, Y))
                continue;
            if (!AllowKnife || Pixel != Knife || (KnifeColumn && *KnifeColumn != X))
                return false;
            KnifeColumn = X;
        }
    }
    if (KnifeShown)
        *KnifeShown = KnifeColumn.has_value();
    return true;
}

QByteArray Region(const QImage& Frame, int Left, int Right)
{
    QByteArray Bytes;
    for (int Y = 0; Y < ScoreRows; ++Y)
        Bytes.append(reinterpret_cast<const char*>(Frame.constScanLine(Y)) + Left * 4, (Right - Left) * 4);
    return Bytes;
}

struct TFrame {
    QImage Pixels;
    qint64 StartMs = 0; // the grab began
    qint64 EndMs = 0;   // and ended; the frame was on screen at some moment between
};

// Finds the chips' states, none behind From, for which the frame is the layout; the states
// are tried nearest first.
std::optional<std::vector<int>> FindStates(const QImage& Frame, TLayout L, const std::vector<int>& From,
                                           bool AllowKnife, bool* KnifeShown)
{
    const std::size_t Count = L.Chips.size();
    if (Count == 0)
        return Matches(Frame, L, AllowKnife, KnifeShown) ? std::optional<std::vector<int>>(From) : std::nullopt;
    // At most two chips fly at once here: search the pairs by their total distance.
    const int Limit = Count == 1 ? Gone - From[0] : 2 * Gone - From[0] - From[1];
    for (int Distance = 0; Distance <= Limit; ++Distance)
        for (int First = 0; First <= Distance; ++First) {
            L.States = From;
            L.States[0] += First;
            if (Count > 1)
                L.States[1] += Distance - First;
            else if (First != Distance)
                continue;
            if (L.States[0] > Gone || (Count > 1 && L.States[1] > Gone))
                continue;
            if (Matches(Frame, L, AllowKnife, KnifeShown))
                return L.States;
        }
    return std::nullopt;
}

std::string Describe(const std::vector<int>& States)
{
    std::string Text;
    for (const int State : States)
        Text += (Text.empty() ? "" : ",") + (State == Gone ? std::string("gone") : std::to_string(State));
    return Text.empty() ? "-" : Text;
}

int Usage()
{
    std::fputs("usage: zorbel_frame_watch FIELD-X FIELD-Y SECONDS OUTPUT-DIR MID...\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 7)
        return Usage();
    const int FieldX = std::atoi(argv[1]);
    const int FieldY = std::atoi(argv[2]);
    const int Seconds = std::atoi(argv[3]);
    if (Seconds <= 0)
        return Usage();
    // The layouts after each cut: the bar keeps its left end, up to the cut; the right piece
    // flies from the cut's column.
    std::vector<TLayout> AfterCuts(1);
    for (int Arg = 5; Arg < argc; ++Arg) {
        TLayout Next = AfterCuts.back();
        const int Mid = std::atoi(argv[Arg]);
        if (Mid - Next.BarLeft <= Next.BarLength / 2 || Mid >= Next.BarLeft + Next.BarLength)
            return Usage();
        Next.Chips.push_back({Mid, Next.BarLeft + Next.BarLength - Mid});
        Next.BarLength = Mid - Next.BarLeft;
        AfterCuts.push_back(Next);
    }
    TLayout Final = AfterCuts.back();
    Final.States.assign(Final.Chips.size(), Gone);

    QGuiApplication App(argc, argv);
    const QDir Output(QString::fromLocal8Bit(argv[4]));
    if (!Output.mkpath(QStringLiteral(".")))
        return Usage();
    QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) {
        std::fputs("zorbel_frame_watch: no screen\n", stderr);
        return EXIT_FAILURE;
    }

    // Catching: every new frame, until the last chip has been gone for a little while.
    std::vector<TFrame> Frames;
    QElapsedTimer Clock;
    Clock.start();
    qint64 FinalMs = -1;
    while (Clock.elapsed() < Seconds * 1000LL && (FinalMs < 0 || Clock.elapsed() - FinalMs < 200)) {
        const qint64 StartMs = Clock.elapsed();
        QImage Frame = Screen->grabWindow(0, FieldX, FieldY, FieldWidth, FieldHeight)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        const qint64 EndMs = Clock.elapsed();
        if (Frame.width() != FieldWidth || Frame.height() != FieldHeight) {
            std::fputs("zorbel_frame_watch: cannot read the screen\n", stderr);
            return EXIT_FAILURE;
        }
        if (!Frames.empty() && Frame == Frames.back().Pixels)
            continue;
        int White = 0;
        for (int Y = ScoreRows; Y < FieldHeight; ++Y) {
            const auto* Row = reinterpret_cast<const QRgb*>(Frame.constScanLine(Y));
            White += int(std::count_if(Row, Row + FieldWidth, [](QRgb Pixel) { return (Pixel | 0xFF000000u) == Knife; }));
        }
        std::printf("frame %zu %lld %d\n", Frames.size(), static_cast<long long>(EndMs), White);
        std::fflush(stdout);
        if (FinalMs < 0 && Frames.size() > 1 && Matches(Frame, Final, false))
            FinalMs = EndMs;
        Frames.push_back({std::move(Frame), StartMs, EndMs});
    }

    // Checking.
    std::vector<std::string> Faults;
    std::vector<QByteArray> Counts; // the count's pixels after each cut, as they came
    std::vector<int> States;        // the chips' states in the last frame
    bool KnifeSinceCut = false;     // a knife line has shown since the last cut
    std::vector<qint64> FirstMs;    // when each chip was first seen, and in which state
    std::vector<int> FirstState;
    qint64 GridMs = -1;             // the latest the ticks' grid can lie, from the first chip
    int ReleasesCaught = 0;
    int TicksCaught = 0;
    std::vector<std::vector<bool>> Seen;
    for (std::size_t Index = 0; Index < Frames.size(); ++Index) {
        const TFrame& Frame = Frames[Index];
        auto Fault = [&](const std::string& What) {
            Faults.push_back("frame " + std::to_string(Index) + " at " + std::to_string(Frame.EndMs) + " ms: " + What);
        };
        const QByteArray Count = Region(Frame.Pixels, 0, TimeLeft);
        if (Counts.empty())
            Counts.push_back(Count);
        if (Count != Counts.back()) {
            if (std::find(Counts.begin(), Counts.end(), Count) != Counts.end()) {
                Fault("the count went back");
                continue;
            }
            Counts.push_back(Count);
            KnifeSinceCut = false;
        }
        const std::size_t Cuts = Counts.size() - 1;
        if (Cuts >= AfterCuts.size()) {
            Fault("more cuts than were made");
            break;
        }
        const bool NewCut = States.size() < Cuts;
        std::vector<int> From = States;
        while (From.size() < Cuts)
            From.push_back(0);
        bool KnifeShown = false;
        const std::optional<std::vector<int>> Found = FindStates(Frame.Pixels, AfterCuts[Cuts], From, true, &KnifeShown);
        std::printf("check %zu %lld cuts %zu chips %s%s\n", Index, static_cast<long long>(Frame.EndMs), Cuts,
                    Found ? Describe(*Found).c_str() : "none", KnifeShown ? " knife" : "");
        if (!Found) {
            Fault("a frame that the flight does not allow, or a chip that went back");
            continue;
        }
        if (KnifeShown) {
            KnifeSinceCut = true;
        } else if (KnifeSinceCut && !NewCut) {
            Fault("the knife line went, the count stayed: the release showed a frame composed before its cut");
        }
        if (KnifeShown && Cuts == AfterCuts.size() - 1)
            Fault("a knife line after the last cut's release");
        // Each chip: never ahead of the clock. Ticks are 33 ms apart; a late one may come at
        // once after the one before, and a repaint may lag behind its tick.
        for (std::size_t Chip = 0; Chip < Found->size(); ++Chip) {
            if (Chip >= FirstMs.size()) {
                FirstMs.push_back(Frame.StartMs);
                FirstState.push_back((*Found)[Chip]);
                Seen.emplace_back(Gone + 1, false);
            }
            const int State = (*Found)[Chip];
            if (State - FirstState[Chip] > (Frame.EndMs - FirstMs[Chip]) / TickMs + 3)
                Fault("chip " + std::to_string(Chip + 1) + " is ahead of the clock");
            if (!Seen[Chip][State]) {
                Seen[Chip][State] = true;
                if (State == 0)
                    ++ReleasesCaught;
                else if (State < Gone)
                    ++TicksCaught;
                // The first chip's tick N was on screen by the end of this grab, so the
                // ticks' grid lies at the latest here. (A release's frame is no tick's.)
                if (Chip == 0 && State > 0 && State < Gone && !NewCut) {
                    const qint64 Grid = Frame.EndMs - qint64(State) * TickMs;
                    GridMs = GridMs < 0 ? Grid : std::min(GridMs, Grid);
                }
            }
        }
        // A release moves no chip that was already flying: the frame the release shows holds
        // them where the last tick's frame did. A tick that drew before it moved its chips
        // showed them one step behind, so the release's frame would show them a step ahead.
        // Judged only when the release's frame was on screen before the next tick could be:
        // the grid is known to within the quickest tick frame's way to the screen, allowed
        // 12 ms here.
        if (NewCut && Index > 0 && Found->back() == 0 && !States.empty() && GridMs >= 0) {
            const qint64 NextTick = GridMs - 12 + qint64(States[0] + 1) * TickMs;
            if (Frame.EndMs < NextTick && (*Found)[0] != States[0])
                Fault("the release's frame shows the flying chip moved on from the last tick's frame: a tick drew "
                      "its frame before it moved the chips");
        }
        States = *Found;
    }
    if (Counts.size() < AfterCuts.size())
        Faults.push_back("only " + std::to_string(Counts.size() - 1) + " of the " +
                         std::to_string(AfterCuts.size() - 1) + " cuts showed within " + std::to_string(Seconds) +
                         " s");
    else if (FinalMs < 0)
        Faults.push_back("the chips had not all left after " + std::to_string(Seconds) + " s");

    for (std::size_t Index = 0; Index < Frames.size(); ++Index)
        Frames[Index].Pixels.save(Output.filePath(QStringLiteral("frame-%1.png").arg(Index, 3, 10, QLatin1Char('0'))),
                                  "PNG");
    std::printf("summary: %zu frames; %d of %zu release frames and %d of %zu tick frames in flight caught\n",
                Frames.size(), ReleasesCaught, AfterCuts.size() - 1, TicksCaught, (AfterCuts.size() - 1) * 19);
    for (const std::string& Fault : Faults)
        std::fprintf(stderr, "zorbel_frame_watch: %s\n", Fault.c_str());
    return Faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
