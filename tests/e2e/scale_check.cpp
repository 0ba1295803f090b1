// Checks a picture of the playfield at rest (the starting frame, START! shown) as a screen of
// a given scale shows it, one pixel for each device pixel, cut out of a screenshot:
//   zorbel_scale_check PICTURE.png SCALE
//   zorbel_scale_check --screen SCREEN.png SCALE [PLAYFIELD.png]
// The second form takes a picture of the whole screen, finds the playfield in it by its
// board (the one rectangle of the board's colour), prints where its top-left corner lies in
// device pixels, writes the playfield's picture if asked, and checks that as the first does:
// - its size is the playfield's 500 by 356 pixels times the scale;
// - below the scoreboard, the bar, the board and the background around them show their exact
//   colours in whole device pixels, as Qt enlarges a picture without smoothing;
// - at a scale of 1 the scoreboard's rows are those of the frame the game always drew, pixel
//   for pixel; at any other scale the scoreboard is drawn at the screen's resolution, its
//   detail finer than the playfield's pixels as in the test's own drawing at that resolution.
// A third form checks the playfield during a game, after strokes, in a picture of the screen:
//   zorbel_scale_check --game SCREEN.png SCALE COUNT BAR-LEFT BAR-LENGTH
// - the bar's rows show the bar from BAR-LEFT, BAR-LENGTH pixels long, and the background
//   beside it, each in its exact colour in whole device pixels (chips in flight over them
//   fail it: a caller looks again until they have flown off);
// - of the counts 0 to 9 drawn by the check at the screen's resolution, COUNT is the one
//   nearest to the scoreboard's count.
// It prints what it measured and exits 0 when every check holds. Run it on the platform the
// game ran on, so that both see the same fonts and colours.
#include "support/DevicePixels.h"
#include "support/ScoreboardReference.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int FieldWidth = 500, FieldHeight = 356;
constexpr QRgb Background = 0xFFC8FFFF, Green = 0xFF10C820, Board = 0xFFE6E6C8;
// Rows of the starting frame below the scoreboard and START!, down to the bottom.
constexpr int FromRow = 130;
// The least share of the reference's fine detail that the scoreboard must show.
constexpr double LeastShareOfReference = 0.8;
// The board's place, by which the playfield is found in a picture of the screen.
constexpr int BoardLeft = 80, BoardTop = 200;
// The rows of the bar, and the columns of the scoreboard that hold the count (the time's
// text starts at 390).
constexpr int BarTop = 160, BarBottom = 200;
constexpr int CountColumns = 200;
constexpr int LargestCount = 9;

QRgb StartingFrame(int X, int Y)
{
    if (Y >= 160 && Y < 200 && X >= 96 && X < 396)
        return Green;
    if (Y >= 200 && Y < 220 && X >= 80 && X < FieldWidth - 80)
        return Board;
    return Background;
}

int Usage()
{
    std::fputs("usage: zorbel_scale_check PICTURE.png SCALE\n"
               "       zorbel_scale_check --screen SCREEN.png SCALE [PLAYFIELD.png]\n"
               "       zorbel_scale_check --game SCREEN.png SCALE COUNT BAR-LEFT BAR-LENGTH\n",
               stderr);
    return EXIT_FAILURE;
}

QRgb Opaque(const QImage& Picture, int X, int Y)
{
    return Picture.pixel(X, Y) | 0xFF000000u;
}

// The first device pixel that shows logical pixel Logical, along one axis.
int FirstDeviceOf(const std::vector<int>& Under, int Logical)
{
    int Device = 0;
    while (Device < int(Under.size()) && Under[std::size_t(Device)] < Logical)
        ++Device;
    return Device;
}

// The playfield's top-left corner in a picture of the screen, found from the bounding box of
// the board's colour; false where the picture shows no board.
bool FindPlayfield(const QImage& Screen, double Scale, QPoint& Corner)
{
    int Left = Screen.width(), Top = Screen.height(), Right = -1, Bottom = -1;
    for (int Y = 0; Y < Screen.height(); ++Y)
        for (int X = 0; X < Screen.width(); ++X)
            if (Opaque(Screen, X, Y) == Board) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
    if (Right < 0)
        return false;
    const int Span = int(std::ceil(FieldWidth * Scale)) + 2;
    Corner = QPoint(Left - FirstDeviceOf(EnlargedBy(Scale, Span), BoardLeft),
                    Top - FirstDeviceOf(EnlargedBy(Scale, Span), BoardTop));
    std::printf("board's colour in %dx%d device pixels at %d,%d; the playfield's corner at %d,%d\n", Right - Left + 1,
                Bottom - Top + 1, Left, Top, Corner.x(), Corner.y());
    return Corner.x() >= 0 && Corner.y() >= 0;
}

// The number of device pixels of the scoreboard's count that differ from the check's own
// drawing of Count at the screen's resolution.
long CountDifference(const QImage& Shown, double Scale, int Count)
{
    const QString Time = QStringLiteral("0") + ExpectedDecimalSeparator() + QStringLiteral("00");
    const QImage Expected = ReferenceScoreboardAt(Scale, FieldWidth, QString::number(Count), Time);
    const int Columns = int(std::ceil(CountColumns * Scale));
    long Differing = 0;
    for (int Y = 0; Y < Expected.height(); ++Y)
        for (int X = 0; X < Columns; ++X)
            Differing += Opaque(Shown, X, Y) != Opaque(Expected, X, Y);
    return Differing;
}

// The playfield during a game: the bar's rows and the count, as the usage says.
int CheckGame(const QImage& Shown, double Scale, int Count, int BarLeft, int BarLength)
{
    const std::vector<int> Columns = EnlargedBy(Scale, Shown.width());
    const std::vector<int> Rows = EnlargedBy(Scale, Shown.height());
    long Wrong = 0;
    for (int Dy = FirstDeviceOf(Rows, BarTop); Dy < FirstDeviceOf(Rows, BarBottom); ++Dy)
        for (int Dx = 0; Dx < Shown.width(); ++Dx) {
            const int X = Columns[std::size_t(Dx)];
            const QRgb Want = X >= BarLeft && X < BarLeft + BarLength ? Green : Background;
            Wrong += Opaque(Shown, Dx, Dy) != Want;
        }
    std::printf("bar's rows: %ld device pixels not as a bar of %d from %d shows them\n", Wrong, BarLength, BarLeft);
    long Best = -1, Nearest = -1;
    for (int Candidate = 0; Candidate <= LargestCount; ++Candidate) {
        const long Difference = CountDifference(Shown, Scale, Candidate);
        if (Best < 0 || Difference < Best) {
            Best = Difference;
            Nearest = Candidate;
        }
    }
    std::printf("count: %ld, %ld device pixels from the check's own drawing of it\n", Nearest, Best);
    const bool Passed = Wrong == 0 && Nearest == Count;
    std::puts(Passed ? "passed" : "FAILED");
    return Passed ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    const bool FromScreen = argc >= 2 && (std::strcmp(argv[1], "--screen") == 0 || std::strcmp(argv[1], "--game") == 0);
    const bool Game = FromScreen && std::strcmp(argv[1], "--game") == 0;
    if (!FromScreen ? argc != 3 : Game ? argc != 7 : argc != 4 && argc != 5)
        return Usage();
    QApplication App(argc, argv);
    const int First = FromScreen ? 2 : 1;
    const double Scale = std::atof(argv[First + 1]);
    QImage Shown(QString::fromLocal8Bit(argv[First]));
    if (Shown.isNull() || Scale <= 0)
        return Usage();
    Shown = Shown.convertToFormat(QImage::Format_RGB32);
    if (FromScreen) {
        QPoint Corner;
        if (!FindPlayfield(Shown, Scale, Corner)) {
            std::puts("no playfield found: no board in the picture\nFAILED");
            return EXIT_FAILURE;
        }
        Shown = Shown.copy(QRect(Corner, QSize(int(std::ceil(FieldWidth * Scale)), int(std::ceil(FieldHeight * Scale)))));
        if (argc == 5 && !Shown.save(QString::fromLocal8Bit(argv[4]), "PNG"))
            return Usage();
        if (Game)
            return CheckGame(Shown, Scale, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    }
    bool Passed = true;

    const QSize Device(int(std::ceil(FieldWidth * Scale)), int(std::ceil(FieldHeight * Scale)));
    std::printf("picture %dx%d, the playfield at %g is %dx%d device pixels\n", Shown.width(), Shown.height(), Scale,
                Device.width(), Device.height());
    if (Shown.size() != Device)
        return EXIT_FAILURE;

    const std::vector<int> Columns = EnlargedBy(Scale, Device.width());
    const std::vector<int> Rows = EnlargedBy(Scale, Device.height());
    long Wrong = 0, BarPixels = 0;
    for (int Dy = int(std::ceil(FromRow * Scale)); Dy < Device.height(); ++Dy)
        for (int Dx = 0; Dx < Device.width(); ++Dx) {
            const QRgb Want = StartingFrame(Columns[std::size_t(Dx)], Rows[std::size_t(Dy)]);
            const QRgb Got = Shown.pixel(Dx, Dy) | 0xFF000000u;
            Wrong += Got != Want;
            BarPixels += Want == Green && Got == Green;
        }
    std::printf("bar: %ld device pixels of its exact colour; %ld device pixels of the bar, board and background "
                "not their exact colour\n",
                BarPixels, Wrong);
    Passed = Passed && Wrong == 0;

    const QImage Scoreboard = Shown.copy(0, 0, Device.width(), int(std::ceil(ScoreboardRows * Scale)));
    const QString Time = QStringLiteral("0") + ExpectedDecimalSeparator() + QStringLiteral("00");
    if (Scale == 1) {
        QImage Expected = ReferenceScoreboard(FieldWidth, QStringLiteral("0"), Time).convertToFormat(QImage::Format_RGB32);
        long Differing = 0;
        for (int Y = 0; Y < Scoreboard.height(); ++Y)
            for (int X = 0; X < Scoreboard.width(); ++X)
                Differing += (Scoreboard.pixel(X, Y) | 0xFF000000u) != (Expected.pixel(X, Y) | 0xFF000000u);
        std::printf("scoreboard: %ld pixels differ from the frame as the game always drew it\n", Differing);
        Passed = Passed && Differing == 0;
    } else {
        const QImage Expected = ReferenceScoreboardAt(Scale, FieldWidth, QStringLiteral("0"), Time);
        const double ShownShare = ShareOfInkFinerThanLogicalPixels(Scoreboard, Scale, Background);
        const double ExpectedShare = ShareOfInkFinerThanLogicalPixels(Expected, Scale, Background);
        std::printf("scoreboard: %.0f%% of its ink finer than the playfield's pixels; drawn by the check at the "
                    "screen's resolution, %.0f%%; its count's text %ld device pixels from the check's own drawing\n",
                    100 * ShownShare, 100 * ExpectedShare, CountDifference(Shown, Scale, 0));
        Passed = Passed && ExpectedShare > 0.2 && ShownShare >= LeastShareOfReference * ExpectedShare;
    }
    std::puts(Passed ? "passed" : "FAILED");
    return Passed ? EXIT_SUCCESS : EXIT_FAILURE;
}
