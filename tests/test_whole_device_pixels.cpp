// The main window's size natively on Wayland at a fractional scale: the smallest size from
// its own whose width and height are whole numbers of device pixels, so that the compositor
// shows the game's buffer one pixel for one.
#include "desktops/WholeDevicePixels.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeDevicePixels, TheNearestLargerSizeOfWholeDevicePixels)
{
    const struct {
        QSize Logical;
        double Ratio;
        QSize Whole;
    } Cases[] = {
        {{500, 375}, 1.5, {500, 376}},    // the main window: 562.5 device rows become 564
        {{500, 375}, 1.25, {500, 376}},   // 468.75 become 470
        {{500, 375}, 1.75, {500, 376}},   // 656.25 become 658
        {{500, 376}, 1.5, {500, 376}},    // already whole
        {{313, 102}, 1.5, {314, 102}},
        {{501, 373}, 1.25, {504, 376}},   // up to the next multiple of 4
        {{500, 375}, 2.0, {500, 375}},    // whole scales need nothing
        {{500, 375}, 1.0, {500, 375}},
        {{500, 375}, 1.2, {500, 375}},    // 600 by 450
        {{500, 375}, 1.0 / 3 + 1, {501, 375}},
        {{500, 375}, 1.123456, {500, 375}}, // no whole size within reach: left as it is
        {{500, 375}, 0.0, {500, 375}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(WholeDevicePixelSize(Case.Logical, Case.Ratio), Case.Whole)
            << Case.Logical.width() << "x" << Case.Logical.height() << " at " << Case.Ratio;
}

} // namespace
