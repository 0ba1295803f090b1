// Which of Qt's platform plugins the program asks for, before Qt's application exists.
#pragma once

#include <string>

// The platform to ask Qt for, given the environment's QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY (null where unset); empty leaves the choice to Qt.
//
// A player who names a platform gets it. Otherwise, where an X server is at hand (DISPLAY,
// as GNOME, KDE and sway give every session through XWayland), the program asks for the
// X11 plugin first and Wayland only as a fallback: through X11 the window manager takes
// the program's placement (the main window and the result centred) and frames each window
// as its kind asks (a dialog frame with a close button alone), where a native Wayland
// client can place no window and, on compositors that leave the frames to the client
// (mutter, weston), gets Qt's own title bar with minimise and maximise on every window.
std::string PreferredPlatform(const char* Chosen, const char* Display, const char* WaylandDisplay);

// Asks Qt for the preferred platform (through QT_QPA_PLATFORM); call it before Qt's
// application object is made.
void ChoosePlatform();
