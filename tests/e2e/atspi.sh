#!/usr/bin/env bash
# The check of what a screen reader finds of ゾルベル: the game with Qt's accessibility on,
# on a session bus of its own with its own accessibility bus (at-spi-bus-launcher), read over
# AT-SPI by tests/e2e/atspi_check.py (pyatspi), which asks for the events a screen reader
# listens to. Four games run at once, each on its own Xvfb under its own openbox, so that the
# focus of one never moves another's and their 15 seconds overlap; two rounds of them, each
# game started and its result closed in a different way.
#   tests/e2e/atspi.sh PATH-TO-ZORBEL
set -euo pipefail

readonly SCREEN=1024x768x24
readonly GAMES=4 # as many as atspi_check.py plays at once
readonly WAIT_S=10
# Debian's Python, which has pyatspi (python3-pyatspi), whatever python3 comes first in PATH.
readonly PYTHON=${ZORBEL_ATSPI_PYTHON:-/usr/bin/python3}
readonly BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher

E2E_NAME=atspi
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
CHECK="$(dirname "${BASH_SOURCE[0]}")/atspi_check.py"
readonly CHECK

# The session bus is dbus-run-session's, which ends it with this script: a screen reader's
# bus of the machine's own session is never touched.
if [[ ${1:-} != --on-own-bus ]]; then
    require_tools dbus-run-session
    exec dbus-run-session -- bash "${BASH_SOURCE[0]}" --on-own-bus "$@"
fi
shift

PIDS=()
DISPLAYS=()

cleanup() {
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        stop_process "${PIDS[i]}"
    done
    finish_work "logs"
}
trap cleanup EXIT

check_tools() {
    require_tools Xvfb openbox xdotool xprop xwininfo "$PYTHON"
    [[ -x $BUS_LAUNCHER ]] || fail "$BUS_LAUNCHER is missing (at-spi2-core; scripts/install-deps.sh test installs it)"
    "$PYTHON" -c 'import pyatspi' 2>/dev/null ||
        fail "$PYTHON cannot import pyatspi (python3-pyatspi; scripts/install-deps.sh test installs it)"
}

# One Xvfb with its own openbox, with the packaged settings only.
reported() { [[ -s $1 ]]; }
openbox_named_itself() {
    local check
    check=$(DISPLAY=$1 xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    [[ -n $check ]] && DISPLAY=$1 xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
start_desktop() {
    local n=$1 display
    Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp 3>"$WORK/display-$n" >"$WORK/xvfb-$n.log" 2>&1 &
    PIDS+=($!)
    poll "$WAIT_S" reported "$WORK/display-$n" || fail "Xvfb $n did not report its display"
    display=":$(head -n 1 "$WORK/display-$n")"
    mkdir -p "$WORK/config"
    DISPLAY=$display XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/openbox-$n.log" 2>&1 &
    PIDS+=($!)
    DISPLAYS+=("$display")
}

# The accessibility bus: the launcher names it on the session bus once it runs.
bus_is_named() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
start_accessibility_bus() {
    "$BUS_LAUNCHER" --launch-immediately >"$WORK/at-spi-bus.log" 2>&1 &
    PIDS+=($!)
    poll "$WAIT_S" bus_is_named || fail "the accessibility bus did not come up (see $WORK/at-spi-bus.log)"
}

main() {
    [[ $# -eq 1 ]] || { echo "usage: $0 PATH-TO-ZORBEL" >&2; exit 2; }
    local program=$1 n
    [[ -x $program ]] || fail "$program is not an executable"
    check_tools
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-atspi.XXXXXX")
    export WORK
    for ((n = 1; n <= GAMES; n++)); do
        start_desktop "$n"
    done
    for display in "${DISPLAYS[@]}"; do
        poll "$WAIT_S" openbox_named_itself "$display" || fail "openbox did not come up on $display"
    done
    say "Xvfb with openbox on ${DISPLAYS[*]}"
    start_accessibility_bus
    "$PYTHON" "$CHECK" "$program" "${DISPLAYS[@]}" || fail "see the game logs in $WORK"
    say "passed"
}

main "$@"
