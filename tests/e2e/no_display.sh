#!/usr/bin/env bash
# The check of the program started where no window can be opened: with no display named, with
# a display where no X server answers, with an X server that refuses it, with a compositor
# that is not there, and with a platform plugin that cannot start. Each time the program must
# say so on stderr in one line of its own that names what it tried, and exit with status 1:
# no abort (status 134, a core dump), nothing on stdout, no advice to reinstall it.
#   tests/e2e/no_display.sh PATH-TO-ZORBEL
set -euo pipefail

readonly LINE_START="zorbel: cannot open a window: "
readonly HOW_TO_RUN="headless with: xvfb-run "
readonly WAIT_S=20

E2E_NAME=no-display
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

cleanup() {
    stop_process "$XVFB_PID"
    finish_work "logs"
}
trap cleanup EXIT

# An X display number that nothing serves: no socket, as a file or an abstract one.
free_display_number() {
    local number=999
    while [[ -e /tmp/.X11-unix/X$number ]] || grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix; do
        number=$((number + 1))
    done
    echo "$number"
}

# Runs the program in a bare environment plus the given variables (as from a text console or
# an SSH login: not even XDG_RUNTIME_DIR), and expects its one line, holding EXPECTED, and
# status 1.
expect_refusal() {
    local what=$1 expected=$2 status=0 lines
    shift 2
    env -i PATH="$PATH" HOME="$WORK" "$@" "$GAME" >"$WORK/out" 2>"$WORK/err" ||
        status=$?
    [[ $status -eq 1 ]] || fail "$what: exit status $status, not 1; it said: $(cat "$WORK/err")"
    [[ ! -s $WORK/out ]] || fail "$what: it wrote on stdout: $(cat "$WORK/out")"
    lines=$(wc -l <"$WORK/err")
    [[ $lines -eq 1 ]] || fail "$what: $lines lines on stderr, not one: $(cat "$WORK/err")"
    [[ $(head -c ${#LINE_START} "$WORK/err") == "$LINE_START" ]] ||
        fail "$what: the line is not the program's own: $(cat "$WORK/err")"
    grep -qF "$expected" "$WORK/err" || fail "$what: the line does not say \"$expected\": $(cat "$WORK/err")"
    grep -qF "$HOW_TO_RUN" "$WORK/err" || fail "$what: the line does not say how to run it: $(cat "$WORK/err")"
    ! grep -qi reinstall "$WORK/err" || fail "$what: the line advises reinstalling: $(cat "$WORK/err")"
    say "$what: exit status 1, \"$(cat "$WORK/err")\""
}

# An X server that lets in only those who hold its cookie.
start_guarded_x_server() {
    local cookie
    cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    : >"$WORK/cookie"
    xauth -q -f "$WORK/cookie" add :0 . "$cookie"
    Xvfb -displayfd 3 -auth "$WORK/cookie" -screen 0 640x480x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    poll "$WAIT_S" x_server_reported || fail "Xvfb did not report its display (see $WORK/xvfb.log)"
    GUARDED=":$(head -n 1 "$WORK/display")"
    # The server took every cookie in its file; a client looks one up by the display's number.
    xauth -q -f "$WORK/cookie" add "$GUARDED" . "$cookie"
    DISPLAY=$GUARDED XAUTHORITY=$WORK/cookie xdpyinfo >/dev/null 2>&1 ||
        fail "the X server at $GUARDED does not let in the cookie's holder"
}

main() {
    read_game_arguments "$@"
    require_tools Xvfb xauth xdpyinfo od
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-no-display.XXXXXX")
    local free
    free=$(free_display_number)

    expect_refusal "no display named" "neither DISPLAY nor WAYLAND_DISPLAY is set"
    expect_refusal "no X server at :$free" "no display at :$free" DISPLAY=":$free"
    expect_refusal "no X server at :$free, X11 asked for" "no display at :$free" DISPLAY=":$free" QT_QPA_PLATFORM=xcb
    expect_refusal "no compositor" "no Wayland compositor at WAYLAND_DISPLAY=zorbel-none" WAYLAND_DISPLAY=zorbel-none
    expect_refusal "neither" "no display at :$free (no X server answers there, or it refuses this program), and no Wayland compositor" \
        DISPLAY=":$free" WAYLAND_DISPLAY=zorbel-none
    start_guarded_x_server
    expect_refusal "an X server that refuses the program" "no display at $GUARDED (the X server there refuses this program: " DISPLAY="$GUARDED" XAUTHORITY=/dev/null
    expect_refusal "a platform plugin that cannot start" "platform plugin zorbel-none did not start" \
        DISPLAY="$GUARDED" XAUTHORITY="$WORK/cookie" QT_QPA_PLATFORM=zorbel-none
    say "all checks passed"
}

main "$@"
