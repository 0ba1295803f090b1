// The platform plugin asked for at start, from the environment a desktop gives the program.
#include "platform/PlatformChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformChoice, XServerFirstExceptOnSwayUnlessThePlayerNamesAPlatform)
{
    const struct {
        const char* Name;
        TDisplayEnvironment Environment;
        const char* Expected;
    } Cases[] = {
        {"GNOME or KDE with XWayland", {nullptr, ":0", "wayland-0", nullptr}, "xcb;wayland"},
        {"an X11 session", {nullptr, ":0", nullptr, nullptr}, "xcb"},
        {"Wayland without XWayland: Qt's own choice", {nullptr, nullptr, "wayland-0", nullptr}, ""},
        {"an empty DISPLAY is no X server", {nullptr, "", "wayland-0", nullptr}, ""},
        {"sway with XWayland stays native", {nullptr, ":0", "wayland-1", "/run/user/1000/sway-ipc.sock"}, "wayland;xcb"},
        {"sway without XWayland", {nullptr, nullptr, "wayland-1", "/run/user/1000/sway-ipc.sock"}, "wayland"},
        {"a sway socket without Wayland is no sway session", {nullptr, ":0", nullptr, "/tmp/sway.sock"}, "xcb"},
        {"the player's wayland is kept", {"wayland", ":0", "wayland-0", nullptr}, ""},
        {"the player's xcb is kept on sway", {"xcb", ":0", "wayland-1", "/run/user/1000/sway-ipc.sock"}, ""},
        {"an empty QT_QPA_PLATFORM names nothing", {"", ":0", "wayland-0", nullptr}, "xcb;wayland"},
        {"no display at all", {nullptr, nullptr, nullptr, nullptr}, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(PreferredPlatform(Case.Environment), Case.Expected);
    }
}

} // namespace
