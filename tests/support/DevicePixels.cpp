/*
 * Maps device pixels to the logical pixels beneath them, once by arithmetic on pixel centres and
 * once by letting Qt enlarge a numbered picture and reading the numbers back. The ink measure uses
 * the second map for both axes to find neighbours that an enlargement would paint alike.
 */
#include "support/DevicePixels.h"

#include <QPainter>

#include <cmath>

TLogicalUnder LogicalUnder(int Device, double Scale)
{
    // At scale 1.5, device pixel 1 has its centre at 1.5 / 1.5 = 1.0, a common edge, so the answer
    // is {0, 1}; pixel 0 gives {0, 0}. The small margin absorbs rounding error.
    const double Centre = (Device + 0.5) / Scale;
    return {int(std::floor(Centre - 1e-9)), int(std::floor(Centre + 1e-9))};
}

std::vector<int> EnlargedBy(double Scale, int Device)
{
    // One spare pixel keeps the far edge covered: 5 device pixels at 1.5 need 4, so 5 are
    // numbered.
    const int Logical = int(std::ceil(Device / Scale)) + 1;
    QImage Numbered(Logical, 1, QImage::Format_RGB32);
    for (int X = 0; X < Logical; ++X)
        Numbered.setPixel(X, 0, QRgb(0xFF000000u | unsigned(X)));
    QImage Shown(Device, 1, QImage::Format_RGB32);
    Shown.setDevicePixelRatio(Scale);
    Shown.fill(Qt::black);
    QPainter Painter(&Shown);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(0, 0, Numbered);
    Painter.end();
    std::vector<int> Under(std::size_t(Device), 0);
    for (int X = 0; X < Device; ++X)
        Under[std::size_t(X)] = int(Shown.pixel(X, 0) & 0xFFFFFFu);
    return Under;
}

double ShareOfInkFinerThanLogicalPixels(const QImage& Picture, double Scale, QRgb Paper)
{
    const std::vector<int> Columns = EnlargedBy(Scale, Picture.width());
    const std::vector<int> Rows = EnlargedBy(Scale, Picture.height());
    const auto Opaque = [&](int X, int Y) { return Picture.pixel(X, Y) | 0xFF000000u; };
    int Pairs = 0, Distinct = 0;
    for (int Y = 1; Y < Picture.height(); ++Y)
        for (int X = 1; X < Picture.width(); ++X) {
            const QRgb Here = Opaque(X, Y);
            if (Here == (Paper | 0xFF000000u))
                continue;
            if (Columns[std::size_t(X)] == Columns[std::size_t(X) - 1]) {
                ++Pairs;
                Distinct += Here != Opaque(X - 1, Y);
            }
            if (Rows[std::size_t(Y)] == Rows[std::size_t(Y) - 1]) {
                ++Pairs;
                Distinct += Here != Opaque(X, Y - 1);
            }
        }
    // A blank picture has no pairs, and this avoids dividing by zero.
    return Pairs == 0 ? 0 : double(Distinct) / Pairs;
}
