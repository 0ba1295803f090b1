// The platform plugin asked for at start, from the environment a desktop gives the program
// and, on KDE Plasma, the scale of its screens.
#include "desktops/PlatformChoice.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* Sway = "/run/user/1000/sway-ipc.sock";

TEST(PlatformChoice, XServerFirstExceptOnSwayAndScaledPlasmaUnlessThePlayerNamesAPlatform)
{
    const struct {
        const char* Name;
        TDisplayEnvironment Environment;
        int Scale; // the compositor's outputs' largest scale; -1: it must not be asked
        const char* Expected;
    } Cases[] = {
        {"GNOME with XWayland", {nullptr, ":0", "wayland-0", nullptr, "GNOME"}, -1, "xcb;wayland"},
        {"an X11 session", {nullptr, ":0", nullptr, nullptr}, -1, "xcb"},
        {"Wayland without XWayland: Qt's own choice", {nullptr, nullptr, "wayland-0", nullptr}, -1, ""},
        {"an empty DISPLAY is no X server", {nullptr, "", "wayland-0", nullptr}, -1, ""},
        {"sway with XWayland stays native", {nullptr, ":0", "wayland-1", Sway}, -1, "wayland;xcb"},
        {"sway without XWayland", {nullptr, nullptr, "wayland-1", Sway}, -1, "wayland"},
        {"a sway socket without Wayland is no sway session", {nullptr, ":0", nullptr, "/tmp/sway.sock"}, -1, "xcb"},
        {"the player's wayland is kept", {"wayland", ":0", "wayland-0", nullptr}, -1, ""},
        {"the player's xcb is kept on sway", {"xcb", ":0", "wayland-1", Sway}, -1, ""},
        {"the player's xcb is kept on Plasma at scale 2", {"xcb", ":0", "wayland-0", nullptr, "KDE"}, -1, ""},
        {"an empty QT_QPA_PLATFORM names nothing", {"", ":0", "wayland-0", nullptr}, -1, "xcb;wayland"},
        {"no display at all", {nullptr, nullptr, nullptr, nullptr}, -1, ""},
        {"Plasma at scale 1 keeps X11", {nullptr, ":0", "wayland-0", nullptr, "KDE"}, 1, "xcb;wayland"},
        {"Plasma at scale 2 goes native", {nullptr, ":0", "wayland-0", nullptr, "KDE"}, 2, "wayland;xcb"},
        {"Plasma at 1.5 (outputs say 2) goes native", {nullptr, ":0", "wayland-0", nullptr, "KDE"}, 2, "wayland;xcb"},
        {"Plasma named by KDE_FULL_SESSION alone", {nullptr, ":0", "wayland-0", nullptr, nullptr, "true"}, 2,
         "wayland;xcb"},
        {"KDE among other desktops' names", {nullptr, ":0", "wayland-0", nullptr, "X-Custom:KDE"}, 2, "wayland;xcb"},
        {"a name that only contains KDE is another desktop", {nullptr, ":0", "wayland-0", nullptr, "KDEish"}, -1,
         "xcb;wayland"},
        {"a scale that cannot be asked keeps X11", {nullptr, ":0", "wayland-0", nullptr, "KDE"}, 0, "xcb;wayland"},
        {"a scaled GNOME keeps X11", {nullptr, ":0", "wayland-0", nullptr, "GNOME"}, -1, "xcb;wayland"},
        {"Plasma's X11 session: no compositor to ask", {nullptr, ":0", nullptr, nullptr, "KDE", "true"}, -1, "xcb"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        bool Asked = false;
        const TOutputScale Scale = [&] {
            Asked = true;
            return Case.Scale;
        };
        EXPECT_EQ(PreferredPlatform(Case.Environment, Scale), Case.Expected);
        EXPECT_FALSE(Case.Scale < 0 && Asked) << "the compositor was asked where the choice does not depend on it";
    }
}

} // namespace
