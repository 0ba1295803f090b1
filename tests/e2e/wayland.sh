#!/usr/bin/env bash
# The check of ゾルベル on Wayland desktops, started as such a desktop starts it (DISPLAY and
# WAYLAND_DISPLAY both set, no QT_QPA_PLATFORM) and driven by real input through the
# compositor:
# - mutter, as GNOME runs it (with XWayland), nested in an Xvfb through its X11 backend: its
#   input comes through that X server and its output is that X server's window. Titles, the
#   frames' buttons (what mutter allows each window), the main window and the result
#   dialog centred as whole framed windows, a menu item clicked where the pointer reached it
#   in one motion, the version box, a cut, the result coming without input, Esc keeping it
#   and Enter closing it, and the close button ending the program with exit code 0.
# - sway on its headless backend beside it, with a virtual pointer (wlpointer.py) and
#   keyboard (wtype): the game native there (as it chooses on sway), the titles and the
#   layout sway gives, a menu item reached in one motion and run by a click and by Enter,
#   the result floating in the middle of the screen with its keys, and sway's close ending
#   the program with 0.
#   tests/e2e/wayland.sh PATH-TO-ZORBEL [SCREENSHOT-DIR]
# With SCREENSHOT-DIR, pictures of the screens are saved there; ZORBEL_WAYLAND_ONLY=sway
# skips mutter.
set -euo pipefail

readonly SCREEN_W=1280 SCREEN_H=800

readonly LABEL_CROP=265x24+24+16 # the result's line, in the dialog's client pixels
readonly MAX_LABEL_DISTANCE=0.01
readonly EXPECTED_COUNT=1

readonly WAIT_S=20
readonly RESULT_WAIT_S=25 # the game lasts 15 s
readonly KEEPS_S=1        # how long the result is watched after Esc

# mutter's close button: this far in from its frame's top-right corner.
readonly MUTTER_CLOSE_IN_X=19 MUTTER_CLOSE_IN_Y=18

readonly MWM_FUNC_MINIMIZE=0x8 MWM_FUNC_MAXIMIZE=0x10

E2E_NAME=wayland
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/xwindows.sh
source "$(dirname "${BASH_SOURCE[0]}")/xwindows.sh"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly HERE
GAME_PID=""
MUTTER_PID=""
SWAY_PID=""
POINTER_PID=""
KEYBOARD_PID=""

cleanup() {
    stop_process "$GAME_PID"
    stop_process "$POINTER_PID"
    stop_process "$KEYBOARD_PID"
    stop_group "$SWAY_PID"
    stop_group "$MUTTER_PID"
    stop_process "$XVFB_PID"
    finish_work "screenshots and logs"
}
trap cleanup EXIT

check_tools() {
    require_tools Xvfb xdpyinfo xdotool xprop xwininfo import "$IMAGE_CONVERT" compare \
        mutter dbus-run-session sway swaymsg grim wtype python3 setpriv
}

distance() {
    { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'
}

less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# The reference pictures of the result's line.
draw_result_references() {
    local refs_tool=${ZORBEL_RESULT_REFS:-$(dirname "$GAME")/tests/e2e/zorbel_result_refs}
    [[ -x $refs_tool ]] || fail "no $refs_tool: build the tests first (it is built with them)"
    QT_QPA_PLATFORM=offscreen "$refs_tool" "$WORK/refs" 0 1 2 >"$WORK/refs.log" 2>&1 ||
        fail "the pictures of the result dialog could not be drawn (see $WORK/refs.log)"
}

# The count whose reference the result's line at client corner $2,$3 of screen picture $1
# matches best (BEST), and how far it is from it (BEST_DISTANCE).
best_result_match() {
    local shot=$1 x=$2 y=$3 count d
    BEST="" BEST_DISTANCE=""
    image_convert "$shot" -crop "313x102+$x+$y" +repage "$WORK/dialog.png"
    image_convert "$WORK/dialog.png" -crop "$LABEL_CROP" +repage "$WORK/label.png"
    for count in 0 1 2; do
        [[ -f $WORK/label-$count.png ]] ||
            image_convert "$WORK/refs/result-$count.png" -crop "$LABEL_CROP" +repage "$WORK/label-$count.png"
        d=$(distance "$WORK/label.png" "$WORK/label-$count.png")
        [[ -n $d ]] || fail "cannot compare the result's line with the picture for $count"
        if [[ -z $BEST ]] || less_than "$d" "$BEST_DISTANCE"; then
            BEST=$count BEST_DISTANCE=$d
        fi
    done
}

# The compositor may show the dialog's frame before the dialog has drawn itself (a busy
# machine): the line is read once a picture of the screen shows one of the references.
result_line_is_drawn() {
    outer_shot result
    best_result_match "$WORK/result.png" "$1" "$2"
    less_than "$BEST_DISTANCE" "$MAX_LABEL_DISTANCE"
}

read_result_count() {
    poll "$WAIT_S" result_line_is_drawn "$1" "$2" ||
        fail "the result's line is not quite \"${BEST}切れでした！\" (distance $BEST_DISTANCE)"
    [[ $BEST == "$EXPECTED_COUNT" ]] || fail "the result dialog reads $BEST, not $EXPECTED_COUNT"
}

# ---------------------------------------------------------------------------------------
# mutter, nested in Xvfb: DISPLAY names mutter's XWayland; the pictures and the input go
# through the outer X server, where mutter's output is a window at 0,0 the size of the screen.

mutter_is_ready() {
    kill -0 "$MUTTER_PID" 2>/dev/null || fail "mutter ended (see $WORK/mutter.log)"
    local number auth
    number=$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$WORK/mutter.log" | head -n 1)
    auth=$(compgen -G "$MUTTER_RUN/.mutter-Xwaylandauth.*" | head -n 1) || return 1
    [[ -n $number && -n $auth && -S $MUTTER_RUN/$WAYLAND_NAME ]] || return 1
    DISPLAY=":$number" XAUTHORITY=$auth xdpyinfo >/dev/null 2>&1 || return 1
    INNER=":$number" INNER_AUTH=$auth
}

start_mutter() {
    start_x_server "${SCREEN_W}x${SCREEN_H}x24"
    OUTER=$DISPLAY
    MUTTER_RUN=$WORK/mutter-run WAYLAND_NAME=zorbel-wayland
    mkdir -m 700 "$MUTTER_RUN" "$WORK/mutter-config"
    XDG_RUNTIME_DIR=$MUTTER_RUN XDG_CONFIG_HOME=$WORK/mutter-config \
        MUTTER_DEBUG_DUMMY_MODE_SPECS="${SCREEN_W}x${SCREEN_H}" \
        setsid dbus-run-session -- mutter --nested --wayland --wayland-display="$WAYLAND_NAME" \
        >"$WORK/mutter.log" 2>&1 &
    MUTTER_PID=$!
    poll "$WAIT_S" mutter_is_ready || fail "mutter and its XWayland did not come up (see $WORK/mutter.log)"
    local output
    output=$(DISPLAY=$OUTER xwininfo -root -tree | grep -c " ${SCREEN_W}x${SCREEN_H}+0+0 ") || true
    ((output >= 1)) || fail "mutter's output is not a ${SCREEN_W}x${SCREEN_H} window at 0,0 of $OUTER"
    export DISPLAY=$INNER XAUTHORITY=$INNER_AUTH
    say "$(mutter --version | head -n 1) nested on $OUTER, XWayland on $INNER, Wayland on $WAYLAND_NAME"
}

# The game as GNOME starts it: both displays named, no platform chosen.
mutter_launch_game() {
    env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$MUTTER_RUN" WAYLAND_DISPLAY="$WAYLAND_NAME" \
        XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME "$GAME" >"$WORK/mutter-game.log" 2>&1 &
    GAME_PID=$!
}

# A vertical stroke through the bar, left of its middle, in small steps as a hand moves.
cut_stroke() {
    local -a moves=()
    local i
    for i in $(seq 1 12); do
        moves+=(mousemove $((FIELD_X + 250)) $((FIELD_Y + 100 + i * 12)) sleep 0.01)
    done
    outer_input mousemove $((FIELD_X + 250)) $((FIELD_Y + 100)) mousedown 1 "${moves[@]}" mouseup 1
}

mutter_main_window() {
    mutter_launch_game
    if ! poll "$WAIT_S" playfield_is_shown; then
        xwininfo -root -tree >"$WORK/xwayland-windows.txt" 2>&1 || true
        fail "no playfield on mutter's screen (see $WORK/mutter-game.log, and XWayland's windows in $WORK/xwayland-windows.txt)"
    fi
    save_shot screen
    # What the player sees first, whatever the platform: the window in the middle of the
    # screen (its frame is as wide on both sides).
    within_a_pixel "$FIELD_X" $(((SCREEN_W - PLAYFIELD_W) / 2)) ||
        fail "the main window is not centred: its playfield is at $FIELD_X,$FIELD_Y, not at x $(((SCREEN_W - PLAYFIELD_W) / 2))"
    MAIN=$(wait_for_new_window "$WAIT_S" "ゾルベル") ||
        fail "the main window ゾルベル is not on XWayland $INNER: the game did not start through X11"
    expect_title "$MAIN" "ゾルベル"
    expect_centred "$MAIN" "main window"
    within_a_pixel "$CX" "$FIELD_X" ||
        fail "the playfield on screen ($FIELD_X) is not in the window XWayland reports ($CX)"
    expect_actions "$MAIN" "the main window" CLOSE MINIMIZE MAXIMIZE_HORZ RESIZE
    MAIN_CX=$CX MAIN_CY=$CY MAIN_FX=$FX MAIN_FY=$FY MAIN_FW=$FW
    say "main window: title \"ゾルベル\", a sizeable frame, centred"
}

# ヘルプ clicked, then the pointer goes straight onto バージョン情報 in one motion and clicks.
mutter_version_box() {
    outer_input mousemove $((MAIN_CX + HELP_X)) $((MAIN_CY + HELP_Y)) click 1
    poll "$WAIT_S" popup_is_open || fail "a click on ヘルプ opened no menu"
    outer_input mousemove $((MAIN_CX + HELP_ITEM_X)) $((MAIN_CY + HELP_ITEM_Y)) click 1
    local box
    box=$(wait_for_new_window "$WAIT_S" "ゾルベル" "$MAIN") ||
        fail "a click on バージョン情報, reached in one motion, showed no box"
    expect_title "$box" "ゾルベル"
    expect_actions "$box" "the version box" CLOSE MOVE -- MINIMIZE MAXIMIZE_HORZ RESIZE
    frame_of "$box"
    ((FX >= MAIN_FX && FX + FW <= MAIN_FX + MAIN_FW)) ||
        fail "the version box (${FX},${FY} ${FW}x${FH}) is not over the main window"
    outer_shot version-box
    save_shot version-box
    outer_input key Return
    poll "$WAIT_S" no_other_window_named "ゾルベル" "$MAIN" || fail "Enter did not close the version box"
    say "version box: opened by a click reached in one motion, title \"ゾルベル\", over the main window, a close button only"
}

mutter_game() {
    outer_input mousemove $((FIELD_X + START_X)) $((FIELD_Y + START_Y)) click 1
    poll "$WAIT_S" start_hidden || fail "START! is still shown after clicking it"
    cut_stroke
    say "a game started; a stroke through the bar (the result must count its cut)"
    DIALOG=$(wait_for_new_window "$RESULT_WAIT_S" "結果報告") || fail "no result dialog came by itself"
    expect_title "$DIALOG" "結果報告"
    expect_centred "$DIALOG" "result dialog"
    expect_actions "$DIALOG" "the result dialog" CLOSE MOVE -- MINIMIZE MAXIMIZE_HORZ RESIZE
    local hints functions
    hints=$(property "$DIALOG" _MOTIF_WM_HINTS)
    IFS=', ' read -r _ functions _ <<<"$hints"
    ((functions != 0 && (functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE)) == 0)) ||
        fail "the result dialog asks for minimise or maximise (_MOTIF_WM_HINTS $hints)"
    read_result_count "$CX" "$CY"
    save_shot result
    outer_input key Escape
    stays new_window_is_there "結果報告" || fail "Esc closed the result dialog"
    outer_input key Return
    poll "$WAIT_S" no_window_named "結果報告" || fail "Enter did not close the result dialog"
    poll "$WAIT_S" start_shown || fail "START! is not back after the result"
    say "result: came by itself, \"${EXPECTED_COUNT}切れでした！\", centred, a close button only; Esc kept it, Enter closed it"
}

check_mutter() {
    start_mutter
    mutter_main_window
    mutter_version_box
    mutter_game
    outer_input mousemove $((MAIN_FX + MAIN_FW - MUTTER_CLOSE_IN_X)) $((MAIN_FY + MUTTER_CLOSE_IN_Y)) click 1
    expect_exit_0 "mutter's close button" "$WORK/mutter-game.log"
    stop_group "$MUTTER_PID"
    MUTTER_PID=""
    stop_process "$XVFB_PID"
    XVFB_PID=""
}

# ---------------------------------------------------------------------------------------
# sway, headless. sway does not run as root, so it and the game run as nobody (the game as
# a player's program runs as the player: XWayland lets in only its own user).

readonly SWAY_USER=nobody

as_player() {
    setpriv --reuid="$SWAY_USER" --regid="$(id -g "$SWAY_USER")" --clear-groups \
        env HOME="$WORK/home" XDG_RUNTIME_DIR="$SWAY_RUN" "$@"
}

sway_is_ready() {
    kill -0 "$SWAY_PID" 2>/dev/null || fail "sway ended (see $WORK/sway.log)"
    SWAYSOCK=$(compgen -G "$SWAY_RUN/sway-ipc.*.sock" | head -n 1) || return 1
    local socket
    socket=$(compgen -G "$SWAY_RUN/wayland-[0-9]" | head -n 1) || return 1
    SWAY_WAYLAND=${socket##*/}
    export SWAYSOCK
    swaymsg -t get_version >/dev/null 2>&1
}

sway_display_known() {
    local line
    line=$(cat "$SWAY_RUN/display" 2>/dev/null) || return 1
    [[ $line == :*" "/* ]]
}

start_sway() {
    SWAY_RUN=$WORK/sway-run
    mkdir -p "$SWAY_RUN" "$WORK/home"
    chmod 755 "$WORK"
    chmod 700 "$SWAY_RUN"
    chown "$SWAY_USER" "$SWAY_RUN" "$WORK/home"
    cat >"$WORK/sway.conf" <<EOF
output HEADLESS-1 resolution ${SCREEN_W}x${SCREEN_H} position 0 0 scale ${SWAY_SCALE:-1}
xwayland enable
EOF
    # The pixman renderer needs no GPU; the headless backend with no input devices takes
    # the virtual pointer and keyboard.
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setsid setpriv --reuid="$SWAY_USER" --regid="$(id -g "$SWAY_USER")" --clear-groups \
        env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WORK/home" XDG_RUNTIME_DIR="$SWAY_RUN" \
        sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
    SWAY_PID=$!
    poll "$WAIT_S" sway_is_ready || fail "sway did not come up (see $WORK/sway.log)"
    # The DISPLAY sway gives its programs: its XWayland.
    # shellcheck disable=SC2016 # sway's shell expands them, in the environment of sway's programs
    swaymsg -q exec 'echo "$DISPLAY $SWAYSOCK" > $XDG_RUNTIME_DIR/display'
    poll "$WAIT_S" sway_display_known || fail "sway names no XWayland display"
    read -r SWAY_DISPLAY SWAY_CLIENT_SOCKET <"$SWAY_RUN/display"
    export XDG_RUNTIME_DIR=$SWAY_RUN WAYLAND_DISPLAY=$SWAY_WAYLAND
    say "$(sway --version) headless, XWayland on $SWAY_DISPLAY"
    # A keyboard that stays: with none, the seat has no keyboard until wtype makes one, and a
    # client sees the keys of that short-lived keyboard only if it has bound it in time.
    wtype -s 3600000 -k Escape &
    KEYBOARD_PID=$!
    coproc POINTER { python3 "$HERE/wlpointer.py" "$SCREEN_W" "$SCREEN_H" 2>"$WORK/pointer.log"; }
}

pointer() {
    echo "$*" >&"${POINTER[1]}"
    local answer
    read -r -u "${POINTER[0]}" answer || fail "the virtual pointer failed (see $WORK/pointer.log)"
    [[ $answer == ok ]] || fail "the virtual pointer answered $answer"
}
click_at() {
    pointer move "$1" "$2"
    pointer press
    pointer release
}

sway_shot() { grim "$WORK/$1.png"; }

# The windows sway shows, one a line: the title, the kind of client (xwayland or
# xdg_shell), floating or not, and the client area's x y width height on screen.
sway_windows() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating):
    if node.get("pid") is not None:
        r, w = node["rect"], node["window_rect"]
        print("|".join([node.get("name") or "", node.get("shell") or "", "floating" if floating else "tiled",
                        "%d %d %d %d" % (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])]))
    for child in node.get("nodes", []):
        walk(child, floating)
    for child in node.get("floating_nodes", []):
        walk(child, True)
walk(json.load(sys.stdin), False)'
}

SWAY_WINDOW=""
sway_window_is_there() {
    SWAY_WINDOW=$(sway_windows | grep -m 1 "^$1|" || true)
    [[ -n $SWAY_WINDOW ]]
}
sway_window_count() { sway_windows | grep -c "^$1|" || true; }
sway_no_window() { [[ $(sway_window_count "$1") -eq 0 ]]; }
sway_one_window() { [[ $(sway_window_count "$1") -eq 1 ]]; }
sway_two_windows() { [[ $(sway_window_count "$1") -eq 2 ]]; }

# What the game's log says when the compositor closed its connection.
readonly CONNECTION_BROKE="The Wayland connection broke"

sway_window_or_end() { sway_window_is_there "$1" || game_has_ended; }
sway_playfield_or_end() { sway_playfield_is_shown || game_has_ended; }

# Starts the game on sway and waits for its main window and its playfield; fails with
# START_FAILURE saying what was met instead.
sway_start_game() {
    as_player env -u QT_QPA_PLATFORM DISPLAY="$SWAY_DISPLAY" WAYLAND_DISPLAY="$SWAY_WAYLAND" SWAYSOCK="$SWAY_CLIENT_SOCKET" \
        XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway "$WORK/zorbel" >"$WORK/sway-game.log" 2>&1 &
    GAME_PID=$!
    START_FAILURE=""
    if ! poll "$WAIT_S" sway_window_or_end "ゾルベル" || ! sway_window_is_there "ゾルベル"; then
        START_FAILURE="the main window ゾルベル did not appear on sway"
        return 1
    fi
    IFS='|' read -r _ SHELL_KIND LAYOUT MAIN_RECT <<<"$SWAY_WINDOW"
    read -r MAIN_CX MAIN_CY _ _ <<<"$MAIN_RECT"
    MENU_BAR_H=19
    poll "$WAIT_S" sway_playfield_or_end && sway_playfield_is_shown && return 0
    START_FAILURE="no playfield on sway's screen"
    return 1
}

# On a machine under heavy load sway has been seen to close the game's connection at its
# start, right after the game's first cursor commits, with no protocol error (the game's log
# ends in "The Wayland connection broke"); it was not met again on this machine under two
# builds and a load of 50 on the check's own core, nor with sway 1.10 and libwayland 1.23
# (Debian 13) in 10 starts at loads of 35 to 75 on 8 cores. Where exactly that is met, the
# check says so, keeps both logs, and starts the game once more; any other failure fails at
# once.
sway_launch_game() {
    cp "$GAME" "$WORK/zorbel"
    sway_start_game && return 0
    local first=$START_FAILURE
    if game_has_ended && grep -qF "$CONNECTION_BROKE" "$WORK/sway-game.log"; then
        mv "$WORK/sway-game.log" "$WORK/sway-game-first.log"
        cp "$WORK/sway.log" "$WORK/sway-first.log"
        say "met: $first; sway closed the game's connection at its start (the game's log ends: $(tail -n 2 "$WORK/sway-game-first.log" | tr '\n' ' ')); starting it once more (both first logs kept in $WORK)"
        KEEP_WORK=1
        GAME_PID=""
        sway_start_game && return 0
    fi
    fail "$START_FAILURE (see $WORK/sway-game.log)"
}

sway_playfield_is_shown() {
    sway_shot screen
    [[ $(pixel_of "$WORK/screen.png" "$((MAIN_CX + 5))" "$((MAIN_CY + 40))") == "$BACKGROUND" ]]
}

sway_menu_is_open() {
    sway_shot menu
    [[ $(pixel_of "$WORK/menu.png" "$((MAIN_CX + HELP_ITEM_X))" "$((MAIN_CY + HELP_ITEM_Y))") != "$BACKGROUND" ]]
}

# ヘルプ clicked, then the pointer jumps onto バージョン情報 (one motion event), and the item
# is chosen by a click there or by Enter.
sway_version_box() {
    local how=$1
    click_at $((MAIN_CX + HELP_X)) $((MAIN_CY + HELP_Y))
    poll "$WAIT_S" sway_menu_is_open || fail "$how: a click on ヘルプ opened no menu"
    pointer move $((MAIN_CX + HELP_ITEM_X)) $((MAIN_CY + HELP_ITEM_Y))
    if [[ $how == click ]]; then
        pointer press
        pointer release
    else
        wtype -k Return
    fi
    poll "$WAIT_S" sway_two_windows "ゾルベル" ||
        fail "$how on バージョン情報, reached in one motion, showed no box"
    sway_windows | grep "^ゾルベル|.*|floating|" >/dev/null || fail "$how: the version box is not floating"
    wtype -k Return
    poll "$WAIT_S" sway_one_window "ゾルベル" || fail "Enter did not close the version box"
    say "$how on バージョン情報, reached in one motion, opened the version box, floating; Enter closed it"
}

# START! as sway shows it: a point of it that is not the playfield's background.
sway_start_shown() {
    sway_shot probe
    [[ $(pixel_of "$WORK/probe.png" $((MAIN_CX + START_PROBE_X)) $((MAIN_CY + MENU_BAR_H + START_PROBE_Y))) != "$BACKGROUND" ]]
}

sway_result() {
    click_at $((MAIN_CX + START_X)) $((MAIN_CY + MENU_BAR_H + START_Y))
    poll "$RESULT_WAIT_S" sway_window_is_there "結果報告" || fail "no result dialog came by itself on sway"
    local layout rect x y w h
    IFS='|' read -r _ _ layout rect <<<"$SWAY_WINDOW"
    read -r x y w h <<<"$rect"
    [[ $layout == floating ]] || fail "the result dialog is $layout, not floating"
    within_a_pixel "$((x + w / 2))" $((SCREEN_W / 2)) ||
        fail "the result dialog (${w}x${h} at $x,$y) is not in the middle of the screen"
    sway_shot sway-result
    save_shot sway-result
    wtype -k Escape
    stays sway_window_is_there "結果報告" || fail "Esc closed the result dialog on sway"
    wtype -k Return
    poll "$WAIT_S" sway_no_window "結果報告" || fail "Enter did not close the result dialog on sway"
    poll "$WAIT_S" sway_start_shown || fail "START! is not back after the result on sway"
    say "result: came by itself, floating, in the middle (client ${w}x${h} at $x,$y); Esc kept it, Enter closed it"
}

check_sway() {
    start_sway
    sway_launch_game
    [[ $SHELL_KIND == xdg_shell ]] || fail "on sway the game started as a $SHELL_KIND client, not natively"
    say "main window: \"ゾルベル\", a native Wayland window, $LAYOUT (client at $MAIN_CX,$MAIN_CY)"
    sway_version_box click
    sway_version_box Enter
    sway_result
    swaymsg -q '[title="^ゾルベル$"] kill'
    expect_exit_0 "sway's close" "$WORK/sway-game.log"
}

main() {
    read_game_arguments "$@"
    check_tools
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-wayland.XXXXXX")
    local started=$SECONDS
    draw_result_references
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    [[ ${ZORBEL_WAYLAND_ONLY:-} == sway ]] || check_mutter
    check_sway
    say "passed in $((SECONDS - started))s"
}

main "$@"
