#include "platform/PlatformChoice.h"

#include <cstdlib>

namespace {

bool IsSet(const char* Value)
{
    return Value != nullptr && *Value != '\0';
}

} // namespace

std::string PreferredPlatform(const char* Chosen, const char* Display, const char* WaylandDisplay)
{
    if (IsSet(Chosen) || !IsSet(Display))
        return {};
    // Qt tries the names in turn: an X server that has gone away still leaves Wayland.
    return IsSet(WaylandDisplay) ? "xcb;wayland" : "xcb";
}

void ChoosePlatform()
{
    const std::string Platform =
        PreferredPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (!Platform.empty())
        setenv("QT_QPA_PLATFORM", Platform.c_str(), 1);
}
