// Whether the Wayland compositor enlarges its X11 programs' pictures, asked before Qt starts.
//
// A compositor that scales its screens gives XWayland either the outputs' own device pixels
// (GNOME's default mode: an X11 program then draws at the full resolution itself, scaled by
// Xft.dpi) or their logical size, and then enlarges every X11 window by the scale, blurring
// it (GNOME with its fractional scaling, `scale-monitor-framebuffer`; KWin's default for X11
// programs). It shows in the X server's screen: smaller than a scaled output's mode.
#pragma once

#include "desktops/WaylandOutputScale.h"

#include <vector>

// The X server's screen in pixels.
struct TX11Screen {
    int Width = 0;
    int Height = 0;
};

// True where some output scaled above 1 has a mode wider or taller than the X screen.
bool EnlargesX11(const std::vector<TWaylandOutput>& Outputs, TX11Screen Screen);

// The same for the compositor at WAYLAND_DISPLAY and the X server at DISPLAY; false where
// either cannot be asked. The X server is asked only when an output is scaled.
bool CompositorEnlargesX11();
