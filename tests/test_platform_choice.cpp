// The platform plugin asked for at start, from the environment a desktop gives the program.
#include "platform/PlatformChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformChoice, XServerFirstUnlessThePlayerNamesAPlatform)
{
    const struct {
        const char* Name;
        const char* Chosen;
        const char* Display;
        const char* WaylandDisplay;
        const char* Expected;
    } Cases[] = {
        {"GNOME, KDE or sway with XWayland", nullptr, ":0", "wayland-0", "xcb;wayland"},
        {"an X11 session", nullptr, ":0", nullptr, "xcb"},
        {"Wayland without XWayland: Qt's own choice", nullptr, nullptr, "wayland-0", ""},
        {"an empty DISPLAY is no X server", nullptr, "", "wayland-0", ""},
        {"the player's wayland is kept", "wayland", ":0", "wayland-0", ""},
        {"the player's xcb is kept", "xcb", ":0", "wayland-0", ""},
        {"an empty QT_QPA_PLATFORM names nothing", "", ":0", "wayland-0", "xcb;wayland"},
        {"no display at all", nullptr, nullptr, nullptr, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(PreferredPlatform(Case.Chosen, Case.Display, Case.WaylandDisplay), Case.Expected);
    }
}

} // namespace
