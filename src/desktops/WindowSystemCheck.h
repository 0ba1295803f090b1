// Whether the program can open a window at all, asked before Qt starts: where no window system
// can be reached, Qt ends the program by abort() (a core dump where they are kept) after a
// report that advises reinstalling it. The program says instead, in one line, what it tried
// and how to run it, and exits with status 1.
#pragma once

#include <functional>
#include <string>

// What the environment names; each value is null where unset.
struct TWindowSystemEnvironment {
    const char* Platform = nullptr;       // QT_QPA_PLATFORM, as the program leaves it for Qt
    const char* Display = nullptr;        // DISPLAY
    const char* WaylandDisplay = nullptr; // WAYLAND_DISPLAY
    const char* WaylandSocket = nullptr;  // WAYLAND_SOCKET, a connection handed over already
};

// How each window system is tried: XServer answers why the X server at a display name lets
// the program in or not (empty: it does); Wayland whether a compositor takes a connection
// (null: the default socket, as Qt tries it).
struct TWindowSystemProbes {
    std::function<std::string(const char* Display)> XServer;
    std::function<bool(const char* WaylandDisplay)> Wayland;
};

// Empty where one of the window systems Qt will try can be reached (or Qt is asked for
// a platform that needs none, such as offscreen); otherwise what was tried and why each failed.
std::string UnreachableWindowSystems(const TWindowSystemEnvironment& Environment, const TWindowSystemProbes& Probes);

// The program's one line for it: "zorbel: cannot open a window: REASON; ...how to run it".
std::string NoWindowLine(const std::string& Reason, const std::string& Program);

// Tries the window systems of this process's environment, through libxcb and libwayland-client.
std::string UnreachableWindowSystemsHere();

// Qt's own end for a platform plugin that fails after the check above let it try (a plugin
// that is missing or cannot load): while it lives, a fatal message from Qt becomes the
// program's one line and exit status 1, and Qt's warnings are held back; once the
// application is up they are passed on as they came.
class TPlatformStartGuard {
public:
    explicit TPlatformStartGuard(std::string Program);
    ~TPlatformStartGuard();
    TPlatformStartGuard(const TPlatformStartGuard&) = delete;
    TPlatformStartGuard& operator=(const TPlatformStartGuard&) = delete;
};
