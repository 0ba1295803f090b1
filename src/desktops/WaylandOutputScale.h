// The scale of a Wayland compositor's outputs, asked before Qt starts.
#pragma once

#include <vector>

// Whether libwayland can find the socket named Name (null: its default, wayland-0): a name
// that is not a path is looked up in XDG_RUNTIME_DIR, and without it libwayland fails the
// connection and says so on stderr in a line of its own.
bool WaylandSocketFindable(const char* Name);

// The largest scale (wl_output.scale) of the outputs of the compositor at WAYLAND_DISPLAY;
// 0 when it cannot be asked (no socket, no answer within a short time, no output). Asked over
// a connection of its own, closed again before Qt opens its own.
int LargestWaylandOutputScale();

// What one output of the compositor says of itself: its scale and its current mode's size in
// device pixels (0 where it has not said).
struct TWaylandOutput {
    int Scale = 0;
    int ModeWidth = 0;
    int ModeHeight = 0;
};
// Every output of the compositor at WAYLAND_DISPLAY, asked as above; none when it cannot be
// asked.
std::vector<TWaylandOutput> WaylandOutputs();
