// The scale of a Wayland compositor's outputs, asked before Qt starts.
#pragma once

// The largest scale (wl_output.scale) of the outputs of the compositor at WAYLAND_DISPLAY;
// 0 when it cannot be asked (no socket, no answer within a short time, no output). It
// speaks the Wayland protocol itself over the socket, so that the program needs no
// Wayland library of its own to make its choice of Qt's platform.
int LargestWaylandOutputScale();
