// Placing a top-level window by its outer frame, the way a player sees it on the desktop.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// Where a window's frame goes (its top-left corner), given the frame's outer size.
using TFramePlacement = std::function<QPoint(QSize Frame)>;

// The top-left corner that centres a frame of this size in the area, never left of or
// above the area's own corner.
QPoint CentredIn(const QRect& Area, QSize Frame);

// Places the window, about to be shown, by its outer frame. Before the window manager has
// framed a window the frame's size is not known (Qt takes it for the client's size), so
// the placement is made now with what is known and made again, once, when the window is
// first on screen in its frame; a window manager that sets no frame, or none at all,
// needs no second move.
void PlaceByFrame(QWidget& Window, TFramePlacement Placement);
