// Placing a top-level window by its outer frame, the way a player sees it on the desktop.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

// Where a window's frame goes (its top-left corner), given the frame's outer size.
using TFramePlacement = std::function<QPoint(QSize Frame)>;

// The top-left corner that centres a frame of this size in the area, never left of or
// above the area's own corner.
QPoint CentredIn(const QRect& Area, QSize Frame);

// The outer frame's size, once it is known: the client's size grown by the frame's extents
// where the window manager has set them; Qt's own idea of the frame where the window
// manager sets no extents (or there is none); not yet known while a window manager that
// sets them has not set them for this window.
std::optional<QSize> KnownFrameSize(QSize Client, std::optional<QMargins> Extents, bool WindowManagerSetsExtents,
                                    QSize QtFrame);

// Places the window, about to be shown, by its outer frame. Before the window manager has
// framed a window the frame's size is not known (Qt takes it for the client's size), so
// the placement is made now with what is known and made again, once, when the window is on
// screen and its frame's size is known. That is not always at the first expose: KWin may
// show a window before Qt can see its frame, so where the window manager sets the frame's
// extents the second placement waits for them. A window manager that sets no frame, or
// none at all, needs no second move.
void PlaceByFrame(QWidget& Window, TFramePlacement Placement);
