// Checks a picture of the playfield at rest (the starting frame, START! shown) as a screen of
// a given scale shows it, one pixel for each device pixel, cut out of a screenshot:
//   zorbel_scale_check PICTURE.png SCALE
// - its size is the playfield's 500 by 356 pixels times the scale;
// - below the scoreboard, the bar, the board and the background around them show their exact
//   colours in whole device pixels, as Qt enlarges a picture without smoothing;
// - at a scale of 1 the scoreboard's rows are those of the frame the game always drew, pixel
//   for pixel; at any other scale the scoreboard is drawn at the screen's resolution, its
//   detail finer than the playfield's pixels as in the test's own drawing at that resolution.
// It prints what it measured and exits 0 when every check holds. Run it on the platform the
// game ran on, so that both see the same fonts and colours.
#include "support/DevicePixels.h"
#include "support/ScoreboardReference.h"

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int FieldWidth = 500, FieldHeight = 356;
constexpr QRgb Background = 0xFFC8FFFF, Green = 0xFF10C820, Board = 0xFFE6E6C8;
// Rows of the starting frame below the scoreboard and START!, down to the bottom.
constexpr int FromRow = 130;
// The least share of the reference's fine detail that the scoreboard must show.
constexpr double LeastShareOfReference = 0.8;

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
    std::fputs("usage: zorbel_scale_check PICTURE.png SCALE\n", stderr);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    QApplication App(argc, argv);
    const double Scale = std::atof(argv[2]);
    QImage Shown(QString::fromLocal8Bit(argv[1]));
    if (Shown.isNull() || Scale <= 0)
        return Usage();
    Shown = Shown.convertToFormat(QImage::Format_RGB32);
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
                    "screen's resolution, %.0f%%\n",
                    100 * ShownShare, 100 * ExpectedShare);
        Passed = Passed && ExpectedShare > 0.2 && ShownShare >= LeastShareOfReference * ExpectedShare;
    }
    std::puts(Passed ? "passed" : "FAILED");
    return Passed ? EXIT_SUCCESS : EXIT_FAILURE;
}
