// Watches the playfield of a running game on the X server while the end-to-end check makes one
// cut that flies the right piece, and checks every frame it catches against the chip's flight
// as this file writes it down itself:
//   zorbel_frame_watch FIELD-X FIELD-Y BAR-LEFT BAR-LENGTH MID SECONDS OUTPUT-DIR
// FIELD-X and FIELD-Y are the playfield's top-left pixel on the screen, BAR-LEFT and BAR-LENGTH
// the bar before the cut, MID the column where the stroke cuts it (right of its middle, so
// the right piece flies). It reads
// the screen as fast as it can and prints "frame INDEX MS STATE" for every new frame (so the
// check can time the release just after a tick), until the chip has left or SECONDS pass;
// every frame it caught is saved in OUTPUT-DIR. Exits 0 when every frame checks out.
//
// A grab is no tick: ticks come every 33 ms and a busy machine may miss some of them. So
// every frame caught must be one of the frames the flight allows, in their order and never
// ahead of the clock, and each frame of the chip in flight must be shown by one tick only;
// frames that came and went unseen are counted, not required. The scoreboard's pixels are
// only compared with each other: its glyphs are the font's, and the time's hundredths lie past
// the frame's right edge, so two ticks' frames can look the same there.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int FieldWidth = 500;
constexpr int FieldHeight = 356;
// The scoreboard's rows: above them the texts, whose glyphs are the font's; below them every
// pixel is known. The count is left of column 390, the time from there.
constexpr int ScoreRows = 50;
constexpr int TimeLeft = 390;

constexpr QRgb Background = 0xFFC8FFFF;
constexpr QRgb Green = 0xFF10C820;
constexpr QRgb Board = 0xFFE6E6C8;
constexpr QRgb Knife = 0xFFFFFFFF;

// A chip leaves the bar's top row (y = 160) at -12 pixels per tick and gains 2.5 per tick, up
// to 30; its rows after each of its first 19 moves. The 20th takes it below the field.
constexpr int LaunchRow = 160;
constexpr int FlightRows[19] = {148, 139, 132, 128, 126, 126, 129, 134, 142, 152,
                                165, 180, 198, 218, 241, 266, 294, 324, 354};
// The states of the frames after the cut: 0 the release's own frame, 1 to 19 the ticks with
// the chip in flight, 20 the chip gone.
constexpr int Gone = 20;
constexpr int TickMs = 33;

struct TLayout {
    int BarLeft = 0;
    int BarLength = 0;
    int ChipX = 0, ChipY = 0, ChipWidth = 0; // no chip when ChipWidth is 0
};

QRgb Expected(const TLayout& L, int X, int Y)
{
    if (L.ChipWidth > 0 && X >= L.ChipX && X < L.ChipX + L.ChipWidth && Y >= L.ChipY && Y < L.ChipY + 40)
        return Green;
    if (Y >= 160 && Y < 200 && X >= L.BarLeft && X < L.BarLeft + L.BarLength)
        return Green;
    if (Y >= 200 && Y < 220 && X >= 80 && X < FieldWidth - 80)
        return Board;
    return Background;
}

// Every pixel below the scoreboard as the layout has it.
bool Matches(const QImage& Frame, const TLayout& L)
{
    for (int Y = ScoreRows; Y < FieldHeight; ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Frame.constScanLine(Y));
        for (int X = 0; X < FieldWidth; ++X)
            if ((Row[X] | 0xFF000000u) != Expected(L, X, Y))
                return false;
    }
    return true;
}

// A frame before the cut: the bar as it was, with or without a knife line (one white column).
// Answers whether the knife line is shown, or nothing when the frame is neither.
std::optional<bool> BeforeTheCut(const QImage& Frame, const TLayout& Start)
{
    std::optional<int> KnifeColumn;
    for (int Y = ScoreRows; Y < FieldHeight; ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Frame.constScanLine(Y));
        for (int X = 0; X < FieldWidth; ++X) {
            const QRgb Pixel = Row[X] | 0xFF000000u;
            if (Pixel == Expected(Start, X, Y))
                continue;
            if (Pixel != Knife || (KnifeColumn && *KnifeColumn != X))
                return std::nullopt;
            KnifeColumn = X;
        }
    }
    return KnifeColumn.has_value();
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
    qint64 Ms = 0;
    std::string State;
};

int Usage()
{
    std::fputs("usage: zorbel_frame_watch FIELD-X FIELD-Y BAR-LEFT BAR-LENGTH MID SECONDS OUTPUT-DIR\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8)
        return Usage();
    const int FieldX = std::atoi(argv[1]);
    const int FieldY = std::atoi(argv[2]);
    const TLayout Before{std::atoi(argv[3]), std::atoi(argv[4])};
    const int Mid = std::atoi(argv[5]);
    const int Seconds = std::atoi(argv[6]);
    if (Mid - Before.BarLeft <= Before.BarLength / 2 || Mid >= Before.BarLeft + Before.BarLength || Seconds <= 0)
        return Usage();
    QGuiApplication App(argc, argv);
    const QDir Output(QString::fromLocal8Bit(argv[7]));
    if (!Output.mkpath(QStringLiteral(".")))
        return Usage();
    QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) {
        std::fputs("zorbel_frame_watch: no screen\n", stderr);
        return EXIT_FAILURE;
    }

    // The cut at Mid flies the right piece from (Mid, 160); the bar keeps its left end, up to
    // Mid - 1.
    std::vector<TLayout> After(Gone + 1, TLayout{Before.BarLeft, Mid - Before.BarLeft});
    for (int State = 0; State < Gone; ++State) {
        After[State].ChipX = Mid + State;
        After[State].ChipY = State == 0 ? LaunchRow : FlightRows[State - 1];
        After[State].ChipWidth = Before.BarLeft + Before.BarLength - Mid;
    }

    std::vector<TFrame> Frames;
    std::vector<std::string> Faults;
    QByteArray StartCount;          // the count's pixels before the cut
    bool KnifeSeen = false;
    int LastState = -1;             // the latest state after the cut, -1 before it
    qint64 FirstAfterMs = 0;
    int FirstAfterState = 0;
    std::map<int, std::set<QByteArray>> TimesOfState; // the time texts each state was shown with
    QByteArray CountAfter;
    qint64 GoneMs = -1;

    QElapsedTimer Clock;
    Clock.start();
    QImage Last;
    while (Clock.elapsed() < Seconds * 1000LL && (GoneMs < 0 || Clock.elapsed() - GoneMs < 200)) {
        const qint64 GrabStartMs = Clock.elapsed();
        QImage Frame = Screen->grabWindow(0, FieldX, FieldY, FieldWidth, FieldHeight)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        const qint64 Ms = Clock.elapsed();
        if (Frame.width() != FieldWidth || Frame.height() != FieldHeight) {
            std::fputs("zorbel_frame_watch: cannot read the screen\n", stderr);
            return EXIT_FAILURE;
        }
        if (!Last.isNull() && Frame == Last)
            continue;
        Last = Frame;

        const QByteArray Count = Region(Frame, 0, TimeLeft);
        const QByteArray Time = Region(Frame, TimeLeft, FieldWidth);
        if (Frames.empty())
            StartCount = Count;
        std::string State;
        auto Fault = [&](const std::string& What) {
            Faults.push_back("frame " + std::to_string(Frames.size()) + " at " + std::to_string(Ms) + " ms: " + What);
        };
        if (Count == StartCount) {
            const std::optional<bool> WithKnife = BeforeTheCut(Frame, Before);
            State = !WithKnife ? "unknown" : *WithKnife ? "knife" : "before";
            if (LastState >= 0)
                Fault("the count went back to its value before the cut");
            else if (!WithKnife)
                Fault("before the cut, a frame that is not the bar as it was with at most a knife line");
            else if (*WithKnife)
                KnifeSeen = true;
            else if (KnifeSeen)
                Fault("the knife line went, the count stayed: the release showed a frame composed before its cut");
        } else {
            int Found = -1;
            for (int Candidate = std::max(LastState, 0); Candidate <= Gone && Found < 0; ++Candidate)
                if (Matches(Frame, After[Candidate]))
                    Found = Candidate;
            if (Found < 0) {
                for (int Candidate = 0; Candidate < LastState && Found < 0; ++Candidate)
                    if (Matches(Frame, After[Candidate]))
                        Fault("the chip went back, to the frame of tick " + std::to_string(Candidate));
                State = "unknown";
                Fault("after the cut, a frame that is none of the flight's");
            } else {
                State = Found == 0 ? "release" : Found == Gone ? "gone" : "tick" + std::to_string(Found);
                if (LastState < 0) {
                    FirstAfterMs = GrabStartMs; // the frame was on screen from then at the latest
                    FirstAfterState = Found;
                    CountAfter = Count;
                } else if (Count != CountAfter) {
                    Fault("the count changed again");
                }
                // Ticks are 33 ms apart; a late one may come at once after the one before,
                // and a repaint may lag behind its tick.
                if (Found - FirstAfterState > (Ms - FirstAfterMs) / TickMs + 3)
                    Fault("the chip is ahead of the clock");
                if (Found < Gone) {
                    TimesOfState[Found].insert(Time);
                    if (TimesOfState[Found].size() > 1)
                        Fault("the chip stood at the same place in the frames of two ticks");
                } else if (GoneMs < 0) {
                    GoneMs = Ms;
                }
                LastState = Found;
            }
        }
        std::printf("frame %zu %lld %s\n", Frames.size(), static_cast<long long>(Ms), State.c_str());
        std::fflush(stdout);
        Frames.push_back({std::move(Frame), Ms, State});
    }

    for (std::size_t Index = 0; Index < Frames.size(); ++Index)
        Frames[Index].Pixels.save(Output.filePath(QStringLiteral("frame-%1-%2.png")
                                                      .arg(Index, 3, 10, QLatin1Char('0'))
                                                      .arg(QString::fromStdString(Frames[Index].State))),
                                  "PNG");
    if (LastState < 0)
        Faults.push_back("no frame after the cut within " + std::to_string(Seconds) + " s");
    else if (GoneMs < 0)
        Faults.push_back("the chip had not left after " + std::to_string(Seconds) + " s");
    int InFlight = 0;
    for (int State = 1; State < Gone; ++State)
        InFlight += TimesOfState.count(State) ? 1 : 0;
    if (LastState >= 0 && InFlight == 0)
        Faults.push_back("no frame of the chip in flight was caught");
    std::printf("summary: %zu frames; release frame %s; %d of the 19 ticks in flight caught; chip gone %s\n",
                Frames.size(), TimesOfState.count(0) ? "caught" : "not caught", InFlight,
                GoneMs >= 0 ? "caught" : "not caught");
    for (const std::string& Fault : Faults)
        std::fprintf(stderr, "zorbel_frame_watch: %s\n", Fault.c_str());
    return Faults.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
