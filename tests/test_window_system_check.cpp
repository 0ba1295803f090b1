// Whether a window can be opened at all, decided before Qt starts: what is tried, from the
// environment and the platform asked for, and what the one line says when nothing answers.
#include "desktops/WindowSystemCheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Feeds UnreachableWindowSystems a table of environments and replaces both real connections with
// fake probes, so no window system is needed to run it. Each row scripts how the two fakes answer
// and the exact text that must come back, and a probe called against its row's script fails the
// test from inside the fake. A separate test checks the complete line that NoWindowLine builds
// around such a text.
constexpr const char* Answers = "+";      // a window system that lets the program in
constexpr const char* Silent = "-";       // one that does not
constexpr const char* NotTried = nullptr; // one that must not be tried

TEST(WindowSystemCheck, TriesWhatQtWillTryAndNamesEachFailure)
{
    const struct {
        const char* Name;
        // Filled by position: the platform asked for, DISPLAY, WAYLAND_DISPLAY, then the
        // handed-over Wayland connection. Null means unset; the last row holds an empty string to
        // the same result as null.
        TWindowSystemEnvironment Environment;
        const char* X;       // how the X server at DISPLAY answers
        const char* Wayland; // how the compositor answers
        // Empty when startup may go on, either because one candidate answered or because the
        // choice is left to Qt. With "xcb;wayland", a silent X server alone gives "", and only
        // both silent gives a message naming both.
        const char* Expected;
    } Cases[] = {
        {"nothing named", {nullptr, nullptr, nullptr, nullptr}, NotTried, NotTried,
         "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"an X server that answers", {nullptr, ":0", nullptr, nullptr}, Answers, NotTried, ""},
        {"no X server at :999", {nullptr, ":999", nullptr, nullptr}, Silent, NotTried,
         "no display at :999 (refused)"},
        {"the program's own choice on GNOME, X answering", {"xcb;wayland", ":0", "wayland-0", nullptr}, Answers,
         NotTried, ""},
        {"X gone, Wayland left: Qt falls back to it", {"xcb;wayland", ":0", "wayland-0", nullptr}, Silent, Answers,
         ""},
        {"both gone", {"xcb;wayland", ":0", "wayland-0", nullptr}, Silent, Silent,
         "no display at :0 (refused), and no Wayland compositor at WAYLAND_DISPLAY=wayland-0"},
        {"sway without XWayland, gone", {"wayland", nullptr, "wayland-1", nullptr}, NotTried, Silent,
         "no Wayland compositor at WAYLAND_DISPLAY=wayland-1"},
        {"Wayland named, no socket named: Qt tries wayland-0", {"wayland", ":0", nullptr, nullptr}, NotTried, Silent,
         "no Wayland compositor at wayland-0 (WAYLAND_DISPLAY is not set)"},
        {"a handed-over connection is Qt's and not tried", {"wayland", nullptr, nullptr, "3"}, NotTried, NotTried,
         ""},
        {"xcb asked for without DISPLAY", {"xcb", nullptr, "wayland-0", nullptr}, NotTried, NotTried,
         "DISPLAY is not set"},
        {"the player's wayland-egl, answering", {"wayland-egl", ":0", "wayland-0", nullptr}, NotTried, Answers, ""},
        {"options after the plugin's name", {"xcb:nograb", ":0", nullptr, nullptr}, Answers, NotTried, ""},
        {"offscreen needs no window system", {"offscreen", nullptr, nullptr, nullptr}, NotTried, NotTried, ""},
        {"an unknown plugin is left to Qt", {"nosuchplugin", nullptr, nullptr, nullptr}, NotTried, NotTried, ""},
        {"Wayland alone, left to Qt, answering", {nullptr, nullptr, "wayland-0", nullptr}, NotTried, Answers, ""},
        {"Wayland alone, left to Qt, gone", {nullptr, nullptr, "wayland-0", nullptr}, NotTried, Silent,
         "no Wayland compositor at WAYLAND_DISPLAY=wayland-0"},
        {"both named, left to Qt, X gone", {nullptr, ":5", "wayland-0", nullptr}, Silent, Answers, ""},
        {"an empty DISPLAY is none", {nullptr, "", "", nullptr}, NotTried, NotTried,
         "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::set<std::string> Tried;
        // The fakes hold references to this row and its set, so they are built anew in each pass.
        const TWindowSystemProbes Probes{
            [&](const char* Display) {
                Tried.insert("X " + std::string(Display));
                EXPECT_NE(Case.X, NotTried) << "the X server was tried";
                // The X probe returns a reason, empty for success, and "refused" reappears in the
                // brackets of the expected text. EXPECT_NE does not stop the fake, so null is
                // ruled out before a std::string is made from it.
                return std::string(Case.X != nullptr && std::string(Case.X) == Answers ? "" : "refused");
            },
            [&](const char* Name) {
                Tried.insert("Wayland " + std::string(Name != nullptr ? Name : "(default)"));
                EXPECT_NE(Case.Wayland, NotTried) << "the compositor was tried";
                return Case.Wayland != nullptr && std::string(Case.Wayland) == Answers;
            }};
        EXPECT_EQ(UnreachableWindowSystems(Case.Environment, Probes), Case.Expected);
        // Proves that the probe got DISPLAY's own value, such as ":999". A set keeps one entry per
        // name, so repeated tries still count as 1.
        if (Case.X != NotTried) {
            EXPECT_EQ(Tried.count("X " + std::string(Case.Environment.Display)), 1U);
        }
    }
}

TEST(WindowSystemCheck, TheLineSaysWhatFailedAndHowToRunIt)
{
    // The line opens with the path's last part, "zorbel", but the xvfb-run command repeats the
    // full path.
    const std::string Line = NoWindowLine("no display at :999 (refused)", "/usr/games/zorbel");
    EXPECT_EQ(Line, "zorbel: cannot open a window: no display at :999 (refused); run it from a desktop session, "
                    "or headless with: xvfb-run /usr/games/zorbel (xvfb-run is in Debian's package xvfb)");
    EXPECT_EQ(Line.find('\n'), std::string::npos);
}

} // namespace
