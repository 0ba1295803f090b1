# The program's own platform (src/platform/), which stands where the original's libraries
# stood, knows nothing of the window system or the desktop it runs on: none of its files
# includes a window system's header or names one (X11, xcb, Wayland, KWin, KDE, GNOME, sway,
# the XDG desktop variables, Qt's native interfaces), and of src/desktops/ it includes only
# the seam, Desktop.h and RealtimePriority.h. What a window system or desktop needs goes to
# src/desktops/.
include(${CMAKE_SOURCE_DIR}/core/cmake/LineRule.cmake)

set(ZORBEL_INCLUDE "#[ \t]*include[ \t]*")
set(ZORBEL_WINDOW_SYSTEM_HEADERS "${ZORBEL_INCLUDE}[<\"](xcb/|X11/|wayland-|xkbcommon/|qpa/|QtWaylandClient)")
set(ZORBEL_DESKTOP_NAMES "[Xx][Cc][Bb]|X11|x11|[Ww]ayland|WAYLAND|[Kk][Ww]in|KWIN|KDE|kde|GNOME|[Gg]nome|[Ss]way|SWAY\
|[Mm]utter|[Ww]eston|[Pp]lasma|XDG_|xdg_|NativeInterface")
zorbel_line_rule(PlatformNamesNoWindowSystem DIR ${CMAKE_SOURCE_DIR}/src/platform
    WHAT "the program's own platform (src/platform/)"
    FORBIDDEN "${ZORBEL_WINDOW_SYSTEM_HEADERS}|${ZORBEL_INCLUDE}\"desktops/|${ZORBEL_DESKTOP_NAMES}"
    ALLOWED "${ZORBEL_INCLUDE}\"desktops/(Desktop|RealtimePriority)\\.h\"")
