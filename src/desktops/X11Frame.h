// What an X11 window manager says of the frame it gives a window (_NET_FRAME_EXTENTS).
#pragma once

#include <QMargins>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

// The frame's extents the window manager has set on the window, in device pixels; none
// while it has set none yet, or where the program does not run on X11.
std::optional<QMargins> X11FrameExtents(const QWindow& Window);

// Whether the running window manager sets the frame's extents on the windows it frames
// (it names _NET_FRAME_EXTENTS among what it supports). False where there is none, or no X11.
bool X11WindowManagerSetsFrameExtents();

// Calls OnChange whenever the window manager sets or changes the window's frame extents,
// for as long as the watch lives.
class TX11FrameExtentsWatch {
public:
    TX11FrameExtentsWatch(const QWindow& Window, std::function<void()> OnChange);
    ~TX11FrameExtentsWatch();
    TX11FrameExtentsWatch(const TX11FrameExtentsWatch&) = delete;
    TX11FrameExtentsWatch& operator=(const TX11FrameExtentsWatch&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> FFilter;
};
