// The scale of a Wayland compositor's outputs, asked before Qt starts.
#pragma once

// The largest scale (wl_output.scale) of the outputs of the compositor at WAYLAND_DISPLAY;
// 0 when it cannot be asked (no socket, no answer within a short time, no output). Asked over
// a connection of its own, closed again before Qt opens its own.
int LargestWaylandOutputScale();
