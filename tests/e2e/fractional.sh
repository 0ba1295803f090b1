#!/usr/bin/env bash
# The playfield natively on Wayland at fractional screen scales (1.25, 1.5, 1.75), the game
# started as each desktop starts its programs (no QT_QPA_PLATFORM):
# - on sway's headless backend: the game's buffer against the size it is shown at (read from
#   its own protocol log), and, in a picture of the screen at its own device pixels (grim),
#   the bar, the board and the background in their exact colours in whole device pixels with
#   no blended pixel at their edges and the scoreboard at the screen's resolution
#   (zorbel_scale_check); then, in a game, strokes at the edges of the cut rule, each half a
#   device pixel inside or outside (the middle of a device pixel), counted only where the
#   rule says;
# - on KWin (as Plasma starts the game, where it goes native above a scale of 1): the same
#   buffer and picture.
#
# A window is drawn at a fractional scale only where both the compositor and the game's Qt
# speak wp_fractional_scale_v1 (Qt 6.5 and later, sway 1.8, KWin 5.27): then every check
# holds. Where either does not (Debian 12's Qt 6.4), the game must draw at the next whole
# scale and the compositor shrinks the picture; the check says why, measures how many pixels
# of the bar, the board and the background it resampled and how far the texts are from a
# drawing at the screen's resolution, and expects the strokes to cut where the pointer is all
# the same.
#   tests/e2e/fractional.sh PATH-TO-ZORBEL [SCREENSHOT-DIR]
# ZORBEL_FRACTIONAL_SCALES names other scales (e.g. "1 1.25 1.5 1.75 2").
set -euo pipefail

readonly LOGICAL_W=1280 LOGICAL_H=800
read -r -a SCALES <<<"${ZORBEL_FRACTIONAL_SCALES:-1.25 1.5 1.75}"
readonly SCALES
readonly WAIT_S=20
readonly GAME_S=15 # a game lasts 15 s: the strokes and their count are read within it
# The pointer's positions are given in thousandths of a logical pixel.
readonly POINTER_UNITS=1000

E2E_NAME=fractional
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/xwindows.sh
source "$(dirname "${BASH_SOURCE[0]}")/xwindows.sh"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly HERE
readonly SWAY_USER=nobody
GAME_PID=""
SWAY_PID=""
KEYBOARD_PID=""
POINTER_PID=""
KWIN_PID=""

cleanup() {
    stop_process "$GAME_PID"
    stop_pointer
    stop_process "$KEYBOARD_PID"
    stop_group "$SWAY_PID"
    stop_group "$KWIN_PID"
    stop_process "$XVFB_PID"
    finish_work "screenshots and logs"
}
trap cleanup EXIT

as_player() {
    setpriv --reuid="$SWAY_USER" --regid="$(id -g "$SWAY_USER")" --clear-groups \
        env HOME="$WORK/home" XDG_RUNTIME_DIR="$SWAY_RUN" "$@"
}

# The output's mode in device pixels for a logical screen of 1280 by 800 at scale $1.
device_size() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%d", n * s + 0.5 }'; }

sway_is_ready() {
    kill -0 "$SWAY_PID" 2>/dev/null || fail "sway ended (see $WORK/sway.log)"
    SWAYSOCK=$(compgen -G "$SWAY_RUN/sway-ipc.*.sock" | head -n 1) || return 1
    local socket
    socket=$(compgen -G "$SWAY_RUN/wayland-[0-9]" | head -n 1) || return 1
    SWAY_WAYLAND=${socket##*/}
    export SWAYSOCK
    swaymsg -t get_version >/dev/null 2>&1
}

start_sway() {
    local scale=$1
    SWAY_RUN=$WORK/sway-run-${scale/./_}
    mkdir -p "$SWAY_RUN" "$WORK/home"
    chmod 700 "$SWAY_RUN"
    chown "$SWAY_USER" "$SWAY_RUN" "$WORK/home"
    MODE_W=$(device_size "$LOGICAL_W" "$scale") MODE_H=$(device_size "$LOGICAL_H" "$scale")
    # No XWayland: the game is native on sway whatever it is offered, and the check is of
    # the native window. No title bar or border: the tiled window then covers the output, at
    # whole device pixels. (Under sway's title bar at 1.5 the window starts at a half device
    # pixel, 25 logical, and is 773 high: sway rounds its place to 38 and 1197, 1159 rows,
    # and shrinks the game's 1160 rows, round(773 x 1.5) as the protocol asks, into them.)
    cat >"$WORK/sway.conf" <<EOF
output HEADLESS-1 resolution ${MODE_W}x${MODE_H} position 0 0 scale $scale
default_border ${ZORBEL_SWAY_BORDER:-none}
xwayland disable
EOF
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setsid setpriv --reuid="$SWAY_USER" --regid="$(id -g "$SWAY_USER")" --clear-groups \
        env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK HOME="$WORK/home" XDG_RUNTIME_DIR="$SWAY_RUN" \
        sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
    SWAY_PID=$!
    poll "$WAIT_S" sway_is_ready || fail "sway did not come up (see $WORK/sway.log)"
    export XDG_RUNTIME_DIR=$SWAY_RUN WAYLAND_DISPLAY=$SWAY_WAYLAND
    wtype -s 3600000 -k Escape &
    KEYBOARD_PID=$!
    coproc POINTER { python3 "$HERE/wlpointer.py" $((LOGICAL_W * POINTER_UNITS)) $((LOGICAL_H * POINTER_UNITS)) 2>"$WORK/pointer.log"; }
    POINTER_PID=$POINTER_PID
    # sway draws the pointer into its pictures: it waits in the screen's bottom-right corner.
    pointer move $(((LOGICAL_W - 2) * POINTER_UNITS)) $(((LOGICAL_H - 2) * POINTER_UNITS))
}

stop_pointer() {
    [[ -n $POINTER_PID ]] || return 0
    echo quit >&"${POINTER[1]}" 2>/dev/null || true
    stop_process "$POINTER_PID"
    POINTER_PID=""
}

stop_sway() {
    stop_pointer
    stop_process "$KEYBOARD_PID"
    KEYBOARD_PID=""
    stop_group "$SWAY_PID"
    SWAY_PID=""
    # The next sway would take the socket named here for its own.
    unset SWAYSOCK
}

pointer() {
    echo "$*" >&"${POINTER[1]}"
    local answer
    read -r -u "${POINTER[0]}" answer || fail "the virtual pointer failed (see $WORK/pointer.log)"
    [[ $answer == ok ]] || fail "the virtual pointer answered $answer"
}

# The pointer onto playfield point $1,$2 (logical pixels, fractions allowed).
pointer_to() {
    pointer move "$(awk -v o="$FIELD_LX" -v v="$1" -v u="$POINTER_UNITS" 'BEGIN { printf "%d", (o + v) * u + 0.5 }')" \
        "$(awk -v o="$FIELD_LY" -v v="$2" -v u="$POINTER_UNITS" 'BEGIN { printf "%d", (o + v) * u + 0.5 }')"
}

# The main window as sway has it: its surface's logical x y width height.
main_window_rect() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") is not None and node.get("name") == "ゾルベル":
        r, w = node["rect"], node["window_rect"]
        print(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], node.get("shell") or "")
        raise SystemExit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
raise SystemExit(1)'
}

shot() { grim -s "$SCALE" "$WORK/$1.png"; }

playfield_shown() {
    shot screen
    [[ $(pixel_of "$WORK/screen.png" "$(device_size "$((WIN_X + 5))" "$SCALE")" "$(device_size "$((WIN_Y + 40))" "$SCALE")") == "$BACKGROUND" ]]
}

# The game draws first at the size it asks for, then at the size sway tiles it to, and on a
# busy machine a picture can still show the first: settled once its largest buffer is the
# size it is shown at times the scale, and a picture taken after that is exact.
sway_picture_settled() {
    read_buffer_sizes
    if [[ $DESTINATION != none ]]; then
        [[ $BUFFER == "$(device_size "${DESTINATION%x*}" "$SCALE")x$(device_size "${DESTINATION#*x}" "$SCALE")" ]] ||
            return 1
    fi
    shot screen
    run_check --screen "$WORK/screen.png" "$SCALE" >/dev/null
}

# Run natively on the compositor, as the game, for the same fonts.
run_check() { QT_QPA_PLATFORM=wayland "$CHECK_TOOL" "$@" 2>&1; }

# The compositor and the game's Qt, from the game's own protocol log: which of them offers
# and which binds the fractional scale.
read_fractional_support() {
    OFFERED=no BOUND=no WHY=""
    grep -q 'wl_registry[@#][0-9]*\.global(.*"wp_fractional_scale_manager_v1"' "$WORK/$NAME.log" && OFFERED=yes
    grep -q 'wl_registry[@#][0-9]*\.bind(.*"wp_fractional_scale_manager_v1"' "$WORK/$NAME.log" && BOUND=yes
    if awk -v s="$SCALE" 'BEGIN { exit !(s == int(s)) }'; then
        FRACTIONAL=whole
        WHY=""
    elif [[ $OFFERED == yes && $BOUND == yes ]]; then
        FRACTIONAL=yes
        WHY=""
    else
        FRACTIONAL=no
        if [[ $OFFERED == no ]]; then
            WHY="${1:-sway} offers no wp_fractional_scale_v1"
        fi
        if [[ $BOUND == no ]]; then
            WHY="${WHY:+$WHY; }the game's Qt binds no wp_fractional_scale_v1 (Qt 6.5 brought it)"
        fi
    fi
}

# The largest buffer the game attached (wl_shm_pool.create_buffer) and the largest logical
# size it asked its surfaces to be shown at (wp_viewport.set_destination; "none" without it),
# from the game's protocol log.
read_buffer_sizes() {
    BUFFER=$(sed -n 's/.*wl_shm_pool[@#][0-9]*\.create_buffer(new id wl_buffer[@#][0-9]*, [0-9]*, \([0-9]*\), \([0-9]*\),.*/\1 \2/p' "$WORK/$NAME.log" |
        sort -n -k1,1 -k2,2 | tail -n 1 | tr ' ' x)
    DESTINATION=$(sed -n 's/.*wp_viewport[@#][0-9]*\.set_destination(\([0-9]*\), \([0-9]*\)).*/\1 \2/p' "$WORK/$NAME.log" |
        sort -n -k1,1 -k2,2 | tail -n 1 | tr ' ' x)
    PREFERRED=$(sed -n 's/.*wp_fractional_scale_v1[@#][0-9]*\.preferred_scale(\([0-9]*\)).*/\1/p' "$WORK/$NAME.log" | tail -n 1)
    BUFFER_SCALE=$(sed -n 's/.*wl_surface[@#][0-9]*\.set_buffer_scale(\([0-9]*\)).*/\1/p' "$WORK/$NAME.log" | sort -n | tail -n 1)
    [[ -n $BUFFER_SCALE ]] || BUFFER_SCALE=1
    [[ -n $DESTINATION ]] || DESTINATION=none
    [[ -n $PREFERRED ]] && PREFERRED=$(awk -v p="$PREFERRED" 'BEGIN { printf "%g", p / 120 }') || PREFERRED=none
}

# At rest: the picture of the whole playfield. Drawn at the output's scale, the game's
# buffer is the logical size it is shown at times the scale, and every pixel of the bar, the
# board and the background is exact. Drawn at the next whole scale, the compositor resamples
# the picture: how (blended, or every third row and column dropped) is its renderer's choice,
# and the check measures it.
check_picture() {
    local report
    report=$(run_check --screen "$WORK/screen.png" "$SCALE" "$WORK/$NAME.png") && PICTURE=exact || PICTURE=inexact
    save_shot "$NAME"
    cp "$WORK/screen.png" "$WORK/$NAME-screen.png"
    save_shot "$NAME-screen"
    BLENDED=$(sed -n 's/.*; \([0-9]*\) device pixels of the bar, board and background not their exact colour/\1/p' <<<"$report")
    TEXT_OFF=$(sed -n 's/.*its count.s text \([0-9]*\) device pixels from.*/\1/p' <<<"$report")
    [[ -n $BLENDED ]] || fail "at $SCALE: the playfield was not found: $(tr '\n' ';' <<<"$report")"
    local whole
    whole=$(awk -v s="$SCALE" 'BEGIN { printf "%d", (s == int(s)) ? s : int(s) + 1 }')
    if [[ $FRACTIONAL == whole ]]; then
        [[ $PICTURE == exact ]] || fail "at $SCALE the playfield is not exact: $(tr '\n' ';' <<<"$report")"
        # Drawn at the scale through the viewport (where the fractional scale is spoken) or
        # by the buffer's own scale.
        if [[ $DESTINATION != none ]]; then
            [[ $BUFFER == "$(device_size "${DESTINATION%x*}" "$SCALE")x$(device_size "${DESTINATION#*x}" "$SCALE")" ]] ||
                fail "at $SCALE the game's buffer is $BUFFER, not its logical size $DESTINATION at the output's scale"
        else
            ((BUFFER_SCALE == SCALE)) || fail "at $SCALE the game drew at $BUFFER_SCALE"
        fi
        say "at $SCALE: drawn at $SCALE ($BUFFER); $(grep -E '^(bar|scoreboard)' <<<"$report" | tr '\n' ' ')"
    elif [[ $FRACTIONAL == yes ]]; then
        [[ $PICTURE == exact ]] || fail "at $SCALE, drawn at the output's scale, the playfield is not exact: $(tr '\n' ';' <<<"$report")"
        [[ $DESTINATION != none && $BUFFER == "$(device_size "${DESTINATION%x*}" "$SCALE")x$(device_size "${DESTINATION#*x}" "$SCALE")" ]] ||
            fail "at $SCALE the game's buffer is $BUFFER, not its logical size $DESTINATION at the output's scale"
        say "at $SCALE: drawn at the output's scale ($BUFFER for $DESTINATION); $(grep -E '^(bar|scoreboard)' <<<"$report" | tr '\n' ' ')"
    else
        ((BUFFER_SCALE == whole)) || fail "at $SCALE, with no fractional scale ($WHY), the game drew at $BUFFER_SCALE, not at $whole"
        say "at $SCALE, a known limit: $WHY, so the game draws at $whole ($BUFFER) and the compositor shrinks the picture: $BLENDED device pixels of the bar, the board and the background not their exact colour, the count's text $TEXT_OFF device pixels from a drawing at the output's resolution"
    fi
}

# One stroke: pressed at $1,$2 and released at $3,$4, playfield pixels.
stroke() {
    pointer_to "$1" "$2"
    pointer press
    pointer_to "$3" "$4"
    pointer release
}

# The cut rule's edges, each a device pixel's middle inside or outside, at the scale's own
# device pixels: IN is the last device pixel of a logical pixel, OUT the first of the next.
check_strokes() {
    local in out
    in=$(awk -v s="$SCALE" 'BEGIN { printf "%.4f", 1 - 0.5 / s }')
    out=$(awk -v s="$SCALE" 'BEGIN { printf "%.4f", 0.5 / s }')
    at() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a + b }'; }
    local top bottom
    top=$(at 160 "$in") bottom=$(at 200 "$out")
    pointer_to "$START_X" "$START_Y"
    pointer press
    pointer release
    local started=$SECONDS
    # The bar's last pixel (395), reached in its last device pixel, from the bar's top row
    # to the row beneath it: a cut; the bar is 299 long after it.
    stroke "$(at 395 "$in")" "$top" "$(at 395 "$in")" "$bottom"
    # Its new end: the first device pixel of 395 is past it.
    stroke "$(at 395 "$out")" "$top" "$(at 395 "$out")" "$bottom"
    # The last device pixel of 95, left of the bar: no cut. The first of 96, its first
    # pixel: a cut at its left end (the bar unchanged).
    stroke "$(at 95 "$in")" "$top" "$(at 95 "$in")" "$bottom"
    stroke "$(at 96 "$out")" "$top" "$(at 96 "$out")" "$bottom"
    # Pressed on the first device pixel of row 161, below the bar's top: no cut. Released on
    # the last of row 199, inside the bar: no cut.
    stroke 300.5 "$(at 161 "$out")" 300.5 "$bottom"
    stroke 300.5 "$top" 300.5 "$(at 199 "$in")"
    pointer move $(((LOGICAL_W - 2) * POINTER_UNITS)) $(((LOGICAL_H - 2) * POINTER_UNITS))
    local report=""
    game_state() {
        shot game
        report=$(run_check --game "$WORK/game.png" "$SCALE" 2 96 299 2>&1)
    }
    if [[ $FRACTIONAL != no ]]; then
        poll $((GAME_S - (SECONDS - started) - 1)) game_state ||
            fail "at $SCALE the strokes at the rule's edges did not cut as the rule says (2 cuts, the bar 299 from 96): $(tr '\n' ';' <<<"$report")"
    else
        # Resampled, the bar's rows cannot be exact: the count alone tells.
        poll $((GAME_S - (SECONDS - started) - 1)) count_is_2 ||
            fail "at $SCALE the strokes at the rule's edges did not cut as the rule says (2 cuts): $(tr '\n' ';' <<<"$report")"
    fi
    cp "$WORK/game.png" "$WORK/$NAME-game.png"
    save_shot "$NAME-game"
    say "at $SCALE: strokes a device pixel inside and outside each edge of the rule: $(grep -E '^(bar|count)' <<<"$report" | tr '\n' ' ')"
}

count_is_2() {
    shot game
    report=$(run_check --game "$WORK/game.png" "$SCALE" 2 96 299 2>&1) || true
    grep -q '^count: 2,' <<<"$report"
}

check_scale() {
    SCALE=$1 NAME="sway-${1/./_}"
    start_sway "$SCALE"
    as_player env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR WAYLAND_DISPLAY="$SWAY_WAYLAND" SWAYSOCK="$SWAYSOCK" \
        WAYLAND_DEBUG=client XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway "$WORK/zorbel" >"$WORK/$NAME.log" 2>&1 &
    GAME_PID=$!
    local rect
    poll "$WAIT_S" main_window_rect >/dev/null || fail "at $SCALE: no main window on sway (see $WORK/$NAME.log)"
    read -r WIN_X WIN_Y WIN_W WIN_H SHELL_KIND < <(main_window_rect)
    [[ $SHELL_KIND == xdg_shell ]] || fail "at $SCALE the game is a $SHELL_KIND client, not native"
    poll "$WAIT_S" playfield_shown || fail "at $SCALE: no playfield on sway's screen"
    read_fractional_support
    # The picture once the game has drawn at the size sway tiled it to.
    [[ $FRACTIONAL == no ]] || poll "$WAIT_S" sway_picture_settled || true
    read -r WIN_X WIN_Y WIN_W WIN_H SHELL_KIND < <(main_window_rect)
    read_buffer_sizes
    check_picture
    # The playfield's place in logical pixels, for the pointer: the surface's corner, and the
    # playfield's rows below the menu bar, read off the picture.
    local corner_y
    corner_y=$(sed -n 's/.*the playfield.s corner at [0-9]*,\([0-9]*\)$/\1/p' <<<"$(run_check --screen "$WORK/$NAME-screen.png" "$SCALE" 2>&1)")
    FIELD_LX=$WIN_X
    FIELD_LY=$(awk -v d="$corner_y" -v s="$SCALE" 'BEGIN { printf "%d", d / s + 0.5 }')
    say "at $SCALE: the window ${WIN_W}x${WIN_H} logical, $(device_size "$WIN_W" "$SCALE")x$(device_size "$WIN_H" "$SCALE") device pixels; the game's largest buffer $BUFFER, shown at $DESTINATION logical pixels (the scale sway prefers: $PREFERRED); the playfield's top at logical $FIELD_LY"
    check_strokes
    stop_process "$GAME_PID"
    GAME_PID=""
    stop_sway
}

# ---------------------------------------------------------------------------------------
# KWin on its X11 windowed backend, nested in an Xvfb of the output's device pixels, with its
# Xwayland, the game started as a Plasma session starts it (DISPLAY and WAYLAND_DISPLAY,
# XDG_CURRENT_DESKTOP=KDE): the platform it chooses there, its buffer, and the picture of
# KWin's output window read off the outer X server, one pixel for each device pixel. (KWin 6's
# virtual backend has no OpenGL without a GPU, and without it no ScreenShot2.) The strokes are
# sway's: KWin's input here comes through the outer X server at whole device pixels.

readonly KWIN_SOCKET=zorbel-fractional-kwin

kwin_announced() {
    kill -0 "$KWIN_PID" 2>/dev/null || fail "KWin ended (see $WORK/kwin.log)"
    [[ -s $KWIN_RUN/announced ]]
}

# As tests/e2e/kwin.sh starts it: a copy of kwin_wayland (Debian's carries a file capability
# a container may refuse), and a script that KWin starts once its sockets are up to tell the
# displays and the session bus. The output's scale is given both ways KWin reads one: its
# --scale (KWin 5) and its output configuration (KWin 6 takes the scale from there, and
# --scale only for the size of its window).
start_kwin() {
    local scale=$1
    KWIN_RUN=$WORK/kwin-run-${scale/./_}
    mkdir -m 700 "$KWIN_RUN"
    rm -rf "$WORK/kwin-config"
    mkdir -p "$WORK/home" "$WORK/kwin-config"
    [[ -x $WORK/kwin_wayland ]] || cp "$(command -v kwin_wayland)" "$WORK/kwin_wayland"
    printf '%s\n' '#!/bin/sh' \
        'echo "$DISPLAY|$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/announced.tmp"' \
        'mv "$XDG_RUNTIME_DIR/announced.tmp" "$XDG_RUNTIME_DIR/announced"' >"$WORK/announce.sh"
    chmod +x "$WORK/announce.sh"
    printf '[{"name": "outputs", "data": [{"connectorName": "X11-1", "scale": %s}]}, {"name": "setups", "data": [{"lidClosed": false, "outputs": [{"enabled": true, "outputIndex": 0, "position": {"x": 0, "y": 0}, "priority": 0}]}]}]\n' \
        "$scale" >"$WORK/kwin-config/kwinoutputconfig.json"
    MODE_W=$(device_size "$LOGICAL_W" "$scale") MODE_H=$(device_size "$LOGICAL_H" "$scale")
    # The last X server's number must not be read for this one's.
    rm -f "$WORK/display"
    start_x_server "${MODE_W}x${MODE_H}x24"
    OUTER=$DISPLAY
    HOME=$WORK/home XDG_CONFIG_HOME=$WORK/kwin-config XDG_RUNTIME_DIR=$KWIN_RUN \
        setsid env -u WAYLAND_DISPLAY -u DISPLAY dbus-run-session -- "$WORK/kwin_wayland" --x11-display "$OUTER" \
        --width "$LOGICAL_W" --height "$LOGICAL_H" --scale "$scale" --xwayland --no-lockscreen \
        --no-global-shortcuts --no-kactivities --socket "$KWIN_SOCKET" "$WORK/announce.sh" >"$WORK/kwin.log" 2>&1 &
    KWIN_PID=$!
    poll "$WAIT_S" kwin_announced || fail "KWin and its Xwayland did not come up (see $WORK/kwin.log)"
    local display bus
    IFS='|' read -r display bus <"$KWIN_RUN/announced"
    export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus XDG_RUNTIME_DIR=$KWIN_RUN WAYLAND_DISPLAY=$KWIN_SOCKET
}

stop_kwin() {
    stop_group "$KWIN_PID"
    KWIN_PID=""
    stop_process "$XVFB_PID"
    XVFB_PID=""
    unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
}

kwin_shot() { DISPLAY=$OUTER import -window root "$WORK/$1.png"; }

# A picture with the playfield in it (REPORT says what the check found).
kwin_playfield_found() {
    kwin_shot screen || return 1
    REPORT=$(run_check --screen "$WORK/screen.png" "$SCALE") && return 0
    grep -q "not their exact colour" <<<"$REPORT"
}

kwin_picture_exact() {
    kwin_playfield_found && grep -q '^passed' <<<"$REPORT"
}

check_kwin_scale() {
    SCALE=$1 NAME="kwin-${1/./_}"
    start_kwin "$SCALE"
    env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR XDG_RUNTIME_DIR="$KWIN_RUN" WAYLAND_DISPLAY="$KWIN_SOCKET" \
        WAYLAND_DEBUG=client XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true \
        "$WORK/zorbel" >"$WORK/$NAME.log" 2>&1 &
    GAME_PID=$!
    poll "$WAIT_S" kwin_playfield_found || fail "KWin at $SCALE: no playfield on KWin's screen (see $WORK/$NAME.log)"
    local platform=xcb
    grep -q 'xdg_wm_base[@#][0-9]*\.get_xdg_surface' "$WORK/$NAME.log" && platform=wayland
    read_fractional_support KWin
    # The picture once the game has drawn at the scale it settled on.
    [[ $FRACTIONAL == no ]] || poll "$WAIT_S" kwin_picture_exact || true
    read_buffer_sizes
    say "KWin at $SCALE: platform $platform; the game's largest buffer $BUFFER, shown at $DESTINATION logical pixels (the scale KWin prefers: $PREFERRED)"
    if [[ $FRACTIONAL == yes ]]; then
        [[ $platform == wayland ]] || fail "KWin at $SCALE: the game did not start natively"
    fi
    check_picture
    stop_process "$GAME_PID"
    GAME_PID=""
    stop_kwin
}

main() {
    read_game_arguments "$@"
    require_tools sway swaymsg grim wtype python3 setpriv convert kwin_wayland Xvfb import dbus-run-session
    CHECK_TOOL=${ZORBEL_SCALE_CHECK:-$(dirname "$GAME")/tests/e2e/zorbel_scale_check}
    [[ -x $CHECK_TOOL ]] || fail "no $CHECK_TOOL (build the tests)"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-fractional.XXXXXX")
    chmod 755 "$WORK"
    cp "$GAME" "$WORK/zorbel"
    local started=$SECONDS scale
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM DISPLAY
    if [[ ${ZORBEL_FRACTIONAL_ONLY:-} != kwin ]]; then
        for scale in "${SCALES[@]}"; do
            check_scale "$scale"
        done
    fi
    if [[ ${ZORBEL_FRACTIONAL_ONLY:-} != sway ]]; then
        for scale in "${SCALES[@]}"; do
            check_kwin_scale "$scale"
        done
    fi
    say "passed in $((SECONDS - started))s"
}

main "$@"
