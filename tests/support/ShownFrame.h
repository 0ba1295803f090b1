// What the playfield shows, as the player sees it: the frame's pixels with its texts drawn
// over them by the control, read back from the control's own painting.
#pragma once

#include "platform/Image32.h"

#include <QImage>
#include <QRect>

// The playfield's frame as painted now, one pixel for each device pixel, in Format_ARGB32
// with every alpha byte 255; the controls on it (START!) and its area beyond the frame are
// left out.
QImage ShownFrame(TImage32& Playfield);

// Area of an opaque picture of 32-bit pixels (ARGB32, premultiplied or not, or RGB32) as
// Format_ARGB32 with every alpha byte 255, copied row by row: Qt's own conversion of a large
// picture runs on its thread pool, where ThreadSanitizer (which does not see into Qt) reports
// races that are not there.
QImage OpaqueArgb32(const QImage& Picture, QRect Area);

// The same at a device pixel ratio of 1, into a bitmap of the frame's size.
void ShownFrameInto(TImage32& Playfield, ZorbelCore::TBitmap32& Into);
