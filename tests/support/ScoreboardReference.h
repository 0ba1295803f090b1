// The scoreboard as a player should see it, drawn by the test itself and not by the program:
// the user-interface face at 24-pixel characters in the palette's window-text colour, the
// count's character cell at (8, 8) and the time's at (390, 8), over the playfield's
// background. The program's frame must match it pixel for pixel in the scoreboard's rows.
#pragma once

#include "platform/Bitmap32.h"
#include "platform/Image32.h"

#include <QImage>
#include <QString>

// The rows of the frame that hold the scoreboard and nothing else (the bar starts at 160).
constexpr int ScoreboardRows = 60;

// The decimal separator the time must show: tests/e2e/locale.sh names it in
// ZORBEL_EXPECT_DECIMAL_SEPARATOR; otherwise the tests run under LC_NUMERIC=C (tests/main.cpp
// sets it), where it is a full stop.
QString ExpectedDecimalSeparator();

// The reference rows for a frame Width wide showing Count and Time ("7", "3.46").
QImage ReferenceScoreboard(int Width, const QString& Count, const QString& Time);

// The same rows drawn at the resolution of a screen of Scale device pixels to the logical
// pixel (the places and the size in logical pixels), ceil(ScoreboardRows * Scale) device rows,
// in Format_ARGB32 with every alpha byte 255.
QImage ReferenceScoreboardAt(qreal Scale, int Width, const QString& Count, const QString& Time);

// The same rows of a frame, as an image that compares with the reference.
QImage ScoreboardOf(const TBitmap32& Frame);
// The same rows of what the playfield shows (ShownFrame.h), at a device pixel ratio of 1.
QImage ScoreboardOf(TImage32& Playfield);
