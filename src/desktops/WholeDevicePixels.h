// A native Wayland window at a fractional scale, kept a whole number of device pixels in
// size. The compositor shows the window's buffer, drawn at the scale and rounded to whole
// device pixels, over its logical size times the scale: where that is not whole (the main
// window's 375 rows at 1.5 are 562.5 device rows) it shrinks the 563 rows into what it has,
// and a row of the playfield is lost or blended. One logical pixel more makes it whole at
// the scales players use (1.25, 1.5, 1.75 need a multiple of 4, 2 or 4); the playfield keeps
// its size, and the row shows the window's colour below it.
#pragma once

#include <QSize>

class QWidget;

// The smallest size from Logical on whose width and height times Ratio are whole numbers,
// looking a few pixels on; Logical where none is that near, or where Ratio is whole.
QSize WholeDevicePixelSize(QSize Logical, double Ratio);

// Keeps Window at such a size whenever its device pixel ratio is known or changes, natively
// on Wayland (on X11 Qt sizes the window in device pixels itself, and nothing is shrunk).
void KeepWholeDevicePixels(QWidget& Window);
