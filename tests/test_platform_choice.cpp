// The platform plugin asked for at start, from the environment a desktop gives the program,
// on KDE Plasma the scale of its screens, and elsewhere whether the compositor enlarges X11
// windows.
#include "desktops/PlatformChoice.h"
#include "desktops/X11Enlargement.h"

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

// Where the compositor enlarges X11 windows (GNOME's fractional scaling), the game goes
// native; where X11 programs draw at the screen's pixels, it keeps X11. Nobody is asked where
// the choice is made already.
TEST(PlatformChoice, NativeWhereTheCompositorEnlargesX11Windows)
{
    const struct {
        const char* Name;
        TDisplayEnvironment Environment;
        int Enlarges; // -1: it must not be asked
        const char* Expected;
    } Cases[] = {
        {"GNOME's fractional scaling goes native", {nullptr, ":0", "wayland-0", nullptr, "GNOME"}, 1, "wayland;xcb"},
        {"GNOME's default scaling keeps X11", {nullptr, ":0", "wayland-0", nullptr, "GNOME"}, 0, "xcb;wayland"},
        {"the player's xcb is kept", {"xcb", ":0", "wayland-0", nullptr, "GNOME"}, -1, ""},
        {"sway is native already", {nullptr, ":0", "wayland-1", Sway}, -1, "wayland;xcb"},
        {"an X11 session has no compositor to ask", {nullptr, ":0", nullptr, nullptr, "GNOME"}, -1, "xcb"},
        {"Wayland alone: Qt's own choice", {nullptr, nullptr, "wayland-0", nullptr, "GNOME"}, -1, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        bool Asked = false;
        const TEnlargesX11 Enlarges = [&] {
            Asked = true;
            return Case.Enlarges == 1;
        };
        EXPECT_EQ(PreferredPlatform(Case.Environment, [] { return 1; }, Enlarges), Case.Expected);
        EXPECT_FALSE(Case.Enlarges < 0 && Asked) << "the compositor was asked where the choice does not depend on it";
    }
}

// The screens as mutter 43 reports them on a 1280 by 800 output (measured): scale 2 in
// GNOME's default mode gives XWayland the output's device pixels; with its fractional
// scaling, the logical size, at 2 and at 1.5 (which its outputs call 2).
TEST(X11Enlargement, AnXServerSmallerThanAScaledOutputIsEnlarged)
{
    const struct {
        const char* Name;
        std::vector<TWaylandOutput> Outputs;
        TX11Screen Screen;
        bool Expected;
    } Cases[] = {
        {"unscaled", {{1, 1280, 800}}, {1280, 800}, false},
        {"GNOME's default mode at 2", {{2, 1280, 800}}, {1280, 800}, false},
        {"GNOME's fractional mode at 2", {{2, 1280, 800}}, {640, 400}, true},
        {"GNOME's fractional mode at 1.5", {{2, 1280, 800}}, {853, 533}, true},
        {"only narrower", {{2, 1280, 800}}, {1000, 800}, true},
        {"only lower", {{2, 1280, 800}}, {1280, 700}, true},
        {"a smaller X screen beside an unscaled output only", {{1, 1920, 1080}}, {1280, 800}, false},
        {"two outputs, the scaled one enlarged", {{1, 640, 400}, {2, 2560, 1600}}, {1920, 800}, true},
        {"a mode never said", {{2, 0, 0}}, {640, 400}, false},
        {"no outputs", {}, {640, 400}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(EnlargesX11(Case.Outputs, Case.Screen), Case.Expected);
    }
}

} // namespace
