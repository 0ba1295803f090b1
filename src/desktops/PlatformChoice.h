// Which of Qt's platform plugins the program asks for, before Qt's application exists.
#pragma once

#include <functional>
#include <string>

// What the environment says of the desktop; each value is null where unset.
struct TDisplayEnvironment {
    const char* Chosen = nullptr;         // QT_QPA_PLATFORM
    const char* Display = nullptr;        // DISPLAY
    const char* WaylandDisplay = nullptr; // WAYLAND_DISPLAY
    const char* SwaySocket = nullptr;     // SWAYSOCK, which sway gives its programs
    const char* CurrentDesktop = nullptr; // XDG_CURRENT_DESKTOP, a list such as "KDE" or "ubuntu:GNOME"
    const char* KdeSession = nullptr;     // KDE_FULL_SESSION, "true" in a Plasma session
};

// The largest scale of the Wayland compositor's outputs, 0 where unknown; asked only when
// the choice depends on it.
using TOutputScale = std::function<int()>;
// Whether the compositor enlarges X11 windows (X11Enlargement.h); asked only when the choice
// depends on it.
using TEnlargesX11 = std::function<bool()>;

// The platform to ask Qt for; empty leaves the choice to Qt.
//
// A player who names a platform gets it. Otherwise, where an X server is at hand (DISPLAY,
// as GNOME and KDE give every session through XWayland), the program asks for the X11
// plugin first and Wayland only as a fallback: through X11 the window manager takes the
// program's placement (the main window and the result centred) and frames each window as
// its kind asks (a dialog frame with a close button alone), where a native Wayland client
// can place no window and, on compositors that leave the frames to the client (mutter,
// weston), gets Qt's own title bar with minimise and maximise on every window.
//
// sway is the exception: it places and frames a native window as it does an X11 one (it
// tiles the main window, floats the dialogs in the middle, and draws the title bars
// itself), while through its XWayland a click on a menu item that the pointer reached in
// one motion lands where the pointer was not (XWayland counts the jump twice) and closes
// the menu. There the program stays native.
//
// So is KDE Plasma on a screen scaled above 1: KWin enlarges an X11 program's pixels
// itself there, and the playfield is blurred, where a native window is drawn at the full
// resolution; KWin centres a native window itself, frames it with its own title bar and
// keeps a native dialog above its parent. What that costs: a native window cannot place
// itself, so the result opens where KWin puts it, not where the player last left it. At a
// scale of 1 both are sharp, and the program keeps X11 and its own placement.
//
// So is any other compositor that enlarges X11 windows (GNOME with its fractional scaling):
// natively the program is drawn at the output's scale (Qt 6.4 knows only whole scales; at
// 1.5 the compositor shrinks a picture drawn at 2, which blurs far less than an enlarged
// one). Where X11 programs draw at the screen's own pixels (GNOME's default mode, also at
// 2), X11 stays, with the window manager's frame and placement.
std::string PreferredPlatform(const TDisplayEnvironment& Environment, const TOutputScale& LargestOutputScale,
                              const TEnlargesX11& EnlargesX11 = {});

// Asks Qt for the preferred platform (through QT_QPA_PLATFORM); call it before Qt's
// application object is made.
void ChoosePlatform();
