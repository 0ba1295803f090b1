// How a picture of logical pixels lies on a screen's device pixels, for checks that tell a
// picture drawn at the screen's resolution from one of logical pixels enlarged.
#pragma once

#include <QImage>
#include <QRgb>

#include <vector>

// The logical pixel that a device pixel shows, along one axis, at Scale device pixels to the
// logical pixel: the one under its centre, or either neighbour where the centre lies on
// their common edge (then First and Second differ).
struct TLogicalUnder {
    int First, Second;
};
TLogicalUnder LogicalUnder(int Device, double Scale);

// For each of Device device pixels along one axis, the logical pixel that Qt shows there when
// it enlarges a picture of logical pixels by Scale without smoothing, as the playfield does;
// measured by having Qt enlarge a picture of numbered pixels.
std::vector<int> EnlargedBy(double Scale, int Device);

// The share of the ink's device pixels (those not of colour Paper) that differ from their
// neighbour to the left or above where Qt's enlargement of logical pixels shows the same
// logical pixel in both: at 2 within each 2 by 2 block, at 1.5 the pairs of every three rows
// and columns. A picture of logical pixels enlarged has none; one drawn at the screen's
// resolution has many.
double ShareOfInkFinerThanLogicalPixels(const QImage& Picture, double Scale, QRgb Paper);
