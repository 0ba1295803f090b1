/*
 * Turns six environment variables and two probes into a value for QT_QPA_PLATFORM.
 * PreferredPlatform decides from its arguments alone, the first matching rule winning;
 * ChoosePlatform feeds it the real environment and stores the answer. The probes are passed as
 * functions, so a session settled by an earlier rule never runs them.
 */
#include "desktops/PlatformChoice.h"

#include "desktops/WaylandOutputScale.h"
#include "desktops/X11Enlargement.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A variable set to an empty string counts as unset.
bool IsSet(const char* Value)
{
    return Value != nullptr && *Value != '\0';
}

// XDG_CURRENT_DESKTOP is a colon-separated list of names.
bool NamesDesktop(const char* List, std::string_view Wanted)
{
    if (!IsSet(List))
        return false;
    std::string_view Rest(List);
    while (!Rest.empty()) {
        // Whole names are compared: "ubuntu:GNOME" gives "ubuntu", then "GNOME". For the last name
        // End is npos, and substr takes all that is left.
        const std::size_t End = Rest.find(':');
        if (Rest.substr(0, End) == Wanted)
            return true;
        if (End == std::string_view::npos)
            break;
        Rest.remove_prefix(End + 1);
    }
    return false;
}

bool IsKdeSession(const TDisplayEnvironment& Environment)
{
    return NamesDesktop(Environment.CurrentDesktop, "KDE") ||
           (IsSet(Environment.KdeSession) && std::strcmp(Environment.KdeSession, "true") == 0);
}

} // namespace

std::string PreferredPlatform(const TDisplayEnvironment& Environment, const TOutputScale& LargestOutputScale,
                              const TEnlargesX11& EnlargesX11)
{
    if (IsSet(Environment.Chosen))
        return {};
    const bool Wayland = IsSet(Environment.WaylandDisplay);
    if (Wayland && IsSet(Environment.SwaySocket))
        return IsSet(Environment.Display) ? "wayland;xcb" : "wayland";
    if (!IsSet(Environment.Display))
        return {};
    // An unknown scale, 0, fails this test as 1 does, and the X11 probe below is asked instead.
    if (Wayland && IsKdeSession(Environment) && LargestOutputScale && LargestOutputScale() > 1)
        return "wayland;xcb";
    if (Wayland && EnlargesX11 && EnlargesX11())
        return "wayland;xcb";
    // Qt tries the names in turn: an X server that has gone away still leaves Wayland.
    return Wayland ? "xcb;wayland" : "xcb";
}

void ChoosePlatform()
{
    const TDisplayEnvironment Environment{std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                          std::getenv("WAYLAND_DISPLAY"), std::getenv("SWAYSOCK"),
                                          std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("KDE_FULL_SESSION")};
    const std::string Platform = PreferredPlatform(Environment, LargestWaylandOutputScale, CompositorEnlargesX11);
    // An empty answer leaves the variable as it was.
    if (!Platform.empty())
        setenv("QT_QPA_PLATFORM", Platform.c_str(), 1);
}
