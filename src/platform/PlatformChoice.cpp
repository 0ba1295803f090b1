/*
 * Chooses Qt's platform from environment variables and passes it on through QT_QPA_PLATFORM.
 */
#include "platform/PlatformChoice.h"

#include <cstdlib>

namespace {

bool IsSet(const char* Value)
{
    return Value != nullptr && *Value != '\0';
}

} // namespace

std::string PreferredPlatform(const TDisplayEnvironment& Environment)
{
    if (IsSet(Environment.Chosen))
        return {};
    const bool Wayland = IsSet(Environment.WaylandDisplay);
    // Under sway Wayland goes first, with X11 as the fallback if DISPLAY is set.
    if (Wayland && IsSet(Environment.SwaySocket))
        return IsSet(Environment.Display) ? "wayland;xcb" : "wayland";
    if (!IsSet(Environment.Display))
        return {};
    // Qt tries the names in turn: an X server that has gone away still leaves Wayland.
    return Wayland ? "xcb;wayland" : "xcb";
}

void ChoosePlatform()
{
    const std::string Platform = PreferredPlatform({std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                                    std::getenv("WAYLAND_DISPLAY"), std::getenv("SWAYSOCK")});
    // An empty answer leaves the variable alone, so a player's own choice stands. Overwriting is
    // needed because a variable set to an empty string counts as unset here.
    if (!Platform.empty())
        setenv("QT_QPA_PLATFORM", Platform.c_str(), 1);
}
