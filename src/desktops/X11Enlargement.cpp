/*
 * Reads the Wayland outputs first and connects to the X server only if one of them has a scale
 * above 1. That connection is closed again before the sizes are compared, and failing to get the X
 * screen answers false.
 */
#include "desktops/X11Enlargement.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

struct TDisconnect {
    void operator()(xcb_connection_t* Connection) const { xcb_disconnect(Connection); }
};

// The default screen of the X server at DISPLAY, on a connection of its own.
std::optional<TX11Screen> X11ScreenSize()
{
    int Number = 0;
    const std::unique_ptr<xcb_connection_t, TDisconnect> Connection(xcb_connect(nullptr, &Number));
    // A failed xcb_connect gives an object in an error state, not null, and it still needs
    // disconnecting.
    if (xcb_connection_has_error(Connection.get()) != 0)
        return std::nullopt;
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection.get()));
    for (; Screens.rem > 0 && Number > 0; --Number)
        xcb_screen_next(&Screens);
    if (Screens.rem == 0)
        return std::nullopt;
    return TX11Screen{Screens.data->width_in_pixels, Screens.data->height_in_pixels};
}

bool Scaled(const TWaylandOutput& Output)
{
    return Output.Scale > 1;
}

} // namespace

bool EnlargesX11(const std::vector<TWaylandOutput>& Outputs, TX11Screen Screen)
{
    return std::any_of(Outputs.begin(), Outputs.end(), [&](const TWaylandOutput& Output) {
        // With a scale of 2 and a mode of 3840x2160, an X screen of 1920x1080 gives true and one
        // of 3840x2160 gives false.
        return Scaled(Output) && (Output.ModeWidth > Screen.Width || Output.ModeHeight > Screen.Height);
    });
}

bool CompositorEnlargesX11()
{
    const std::vector<TWaylandOutput> Outputs = WaylandOutputs();
    if (std::none_of(Outputs.begin(), Outputs.end(), Scaled))
        return false;
    const std::optional<TX11Screen> Screen = X11ScreenSize();
    return Screen && EnlargesX11(Outputs, *Screen);
}
