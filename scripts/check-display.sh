#!/usr/bin/env bash
# Succeeds when the game has a display to open its window on; otherwise prints one line that
# says what is wrong and how to run it headless, and fails. Qt would abort with a long
# platform-plugin report instead.
set -euo pipefail

readonly HEADLESS_HINT="Run it from a desktop session, or headless with: xvfb-run ./run.sh (xvfb-run is in Debian's xvfb package, with xauth: apt-get install xvfb xauth)"

no_display() {
    echo "zorbel: no display found ($1). $HEADLESS_HINT" >&2
    exit 1
}

wayland_socket_exists() {
    local name=${WAYLAND_DISPLAY:-}
    [[ -n $name ]] || return 1
    [[ $name == /* ]] || name="${XDG_RUNTIME_DIR:-/nonexistent}/$name"
    [[ -S $name ]]
}

# A local display (":0", "unix:0.0") is served through /tmp/.X11-unix/XN, as a file or as an
# abstract socket; a display on another host (ssh forwarding) cannot be checked from here.
x_server_listening() {
    local display=${DISPLAY:-}
    [[ -n $display ]] || return 1
    if [[ $display =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
        local socket="/tmp/.X11-unix/X${BASH_REMATCH[2]}"
        [[ -S $socket ]] || grep -q "@$socket\$" /proc/net/unix 2>/dev/null
    fi
}

main() {
    wayland_socket_exists && return 0
    x_server_listening && return 0
    if [[ -n ${DISPLAY:-} ]]; then
        no_display "no X server answers at DISPLAY=$DISPLAY"
    elif [[ -n ${WAYLAND_DISPLAY:-} ]]; then
        no_display "no Wayland compositor at WAYLAND_DISPLAY=$WAYLAND_DISPLAY, and DISPLAY is not set"
    fi
    no_display "DISPLAY is not set"
}

main "$@"
