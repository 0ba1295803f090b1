#!/usr/bin/env bash
# The end-to-end check of ゾルベル on a real X server: starts Xvfb, runs the game in it and
# plays one game through real pointer and keyboard events (xdotool): START!, two strokes that
# cut, whose frames are read off the screen one by one and checked against the chip's flight
# (zorbel_frame_watch), one that drifts too far, then waits for the result dialog, reads its
# count off a screenshot, closes it with Enter and checks that START! is back.
#   tests/e2e/run.sh PATH-TO-ZORBEL [SCREENSHOT-DIR]
# With SCREENSHOT-DIR, a picture of the game in progress (screenshot-game.png) and one of the
# result (screenshot-result.png) are saved there. Exits 0 when every check passes.
set -euo pipefail

readonly SCREEN_SIZE=1024x768x24

# The playfield and what is on it, in playfield pixels.
readonly PLAYFIELD_HEIGHT=356
readonly START_LEFT=200 START_TOP=96 START_WIDTH=75 START_HEIGHT=25
readonly BACKGROUND=c8ffff # light cyan
readonly KNIFE=ffffff
readonly BAR=10c820 # the bar and its chips

# The result dialog's label, in the dialog's client pixels.
readonly LABEL_CROP=265x24+24+16
readonly COUNTS_TO_TELL_APART=(1 2 3)
readonly EXPECTED_COUNT=2
# Normalised RMSE between the real label and the reference for its count; both are drawn by
# the same code with the same font, so they match all but exactly.
readonly MAX_LABEL_DISTANCE=0.01
readonly MAX_BUTTON_DISTANCE=0.02

readonly WINDOW_WAIT_S=10
readonly RESULT_WAIT_S=25 # the game lasts 15 s
readonly CHIP_WAIT_S=3
readonly FLIGHT_WAIT_S=5 # a chip's flight lasts 20 ticks, 660 ms

E2E_NAME=e2e
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
GAME_PID=""
WATCH_PID=""
WATCH_FD=""
WATCH_LINE=""
XDO_FD=""

cleanup() {
    stop_process "$WATCH_PID"
    stop_process "$GAME_PID"
    stop_process "$XVFB_PID"
    finish_work "screenshots and logs"
}
trap cleanup EXIT

check_tools() {
    require_tools Xvfb xdpyinfo xdotool import "$IMAGE_CONVERT" compare
}

# ---------------------------------------------------------------------------------------
# Pictures

# The colour of one pixel of a picture, as six hex digits.
pixel_of() {
    image_convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | tr 'A-F' 'a-f'
}

screen_pixel() {
    import -window root "$WORK/probe.png"
    pixel_of "$WORK/probe.png" "$1" "$2"
}

# The normalised RMSE between two pictures of the same size. (compare answers 1 when they
# differ at all, which is no failure here.)
distance() {
    { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'
}

less_than() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'
}

crop() {
    image_convert "$1" -crop "$2" +repage "$3"
}

# ---------------------------------------------------------------------------------------
# The game's windows

# The id of the one visible window with exactly this name, once it is there.
wait_for_window() {
    local name=$1 seconds=$2 id
    id=$(timeout "$seconds" xdotool search --sync --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) || true
    [[ -n $id ]] || return 1
    echo "$id"
}

window_gone() {
    ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# Sets WIN_X, WIN_Y, WIN_W, WIN_H of a window. With no window manager the client window is
# the whole window, at the place that the program gave it.
window_geometry() {
    # shellcheck disable=SC2034  # SCREEN and WINDOW are set by the eval and not needed
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
}

# Pointer positions on the playfield, in screen pixels.
at() {
    echo "$((FIELD_X + $1)) $((FIELD_Y + $2))"
}

# The xdotool commands that move the pointer in small steps from (x1, y1) to (x2, y2), as
# a hand does. A stroke goes to xdotool as one chain of commands, so that it takes as long
# as a real one rather than as long as starting a program for every step.
steps_to() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=6 i
    for i in $(seq 1 "$steps"); do
        # shellcheck disable=SC2046
        echo mousemove $(at $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))) sleep 0.01
    done
}

# Presses the button at (x1, y1) and drags it to (x2, y2), keeping it held.
press_and_drag() {
    # shellcheck disable=SC2046
    xdotool mousemove $(at "$1" "$2") mousedown 1 $(steps_to "$@")
}

# Drags the held button on from (x1, y1) to (x2, y2) and lets it go.
drag_and_release() {
    # shellcheck disable=SC2046
    xdotool $(steps_to "$@") mouseup 1
}

# ---------------------------------------------------------------------------------------
# The steps of the check

launch_game() {
    "$GAME" >"$WORK/game.log" 2>&1 &
    GAME_PID=$!
    MAIN_WINDOW=$(wait_for_window "ゾルベル" "$WINDOW_WAIT_S") ||
        fail "the main window ゾルベル did not appear (see $WORK/game.log)"
    window_geometry "$MAIN_WINDOW"
    MAIN_X=$WIN_X MAIN_Y=$WIN_Y MAIN_W=$WIN_W MAIN_H=$WIN_H
    # The window is sized so that the area below the menu bar is the playfield.
    local menu_height=$((MAIN_H - PLAYFIELD_HEIGHT))
    ((menu_height > 0 && menu_height < 80)) || fail "unexpected main window height $MAIN_H"
    FIELD_X=$MAIN_X
    FIELD_Y=$((MAIN_Y + menu_height))
    say "main window at ${MAIN_X},${MAIN_Y} ${MAIN_W}x${MAIN_H}, menu bar $menu_height pixels"

    # The menu bar ends where the playfield's background begins.
    import -window root "$WORK/before.png"
    [[ $(pixel_of "$WORK/before.png" "$((FIELD_X + 5))" "$FIELD_Y") == "$BACKGROUND" ]] ||
        fail "no playfield at the top of the client area below the menu bar"
    [[ $(pixel_of "$WORK/before.png" "$((FIELD_X + 5))" "$((FIELD_Y - 1))") != "$BACKGROUND" ]] ||
        fail "the playfield does not start right below the menu bar"
    crop "$WORK/before.png" "${START_WIDTH}x${START_HEIGHT}+$((FIELD_X + START_LEFT))+$((FIELD_Y + START_TOP))" \
        "$WORK/start-before.png"
}

start_button_centre() {
    at $((START_LEFT + START_WIDTH / 2)) $((START_TOP + START_HEIGHT / 2))
}

click_start() {
    local cx cy
    read -r cx cy < <(start_button_centre)
    [[ $(screen_pixel "$cx" "$cy") != "$BACKGROUND" ]] || fail "START! is not shown at program start"
    xdotool mousemove "$cx" "$cy" click 1
    for _ in $(seq 20); do
        [[ $(screen_pixel "$cx" "$cy") == "$BACKGROUND" ]] && return 0
        sleep 0.1
    done
    fail "START! is still shown after clicking it: no game started"
}

# The next line of the frame watcher, within $1 seconds, into WATCH_LINE; it goes to the
# watcher's log too.
next_watch_line() {
    read -r -t "$1" WATCH_LINE <&"$WATCH_FD" || return 1
    echo "$WATCH_LINE" >>"$WORK/watch.log"
}

# A stroke from above the bar (row 100) to below it (row 250), from x = $1 to $1 + 2, so that
# it cuts at $1 + 1; held there until a tick has drawn its whole knife line, rows 100 to 249
# (the watcher counts the frame's white pixels), and let go at once, so that the release's
# own frame stays up for most of a tick. The stroke goes through an xdotool that is already
# running: starting one can take longer than a tick on a busy machine.
watched_cut_stroke() {
    # shellcheck disable=SC2046
    { echo mousemove $(at "$1" 100); echo mousedown 1; steps_to "$1" 100 "$(($1 + 2))" 250; } >&"$XDO_FD"
    WATCH_LINE=""
    until [[ ${WATCH_LINE##* } == 150 ]]; do
        next_watch_line 3 || fail "no tick drew the held stroke's knife line (see $WORK/watch.err)"
    done
    echo "mouseup 1" >&"$XDO_FD"
}

# Two cuts, watched frame by frame: the watcher reads the playfield off the screen as fast as
# it can and checks each frame it catches against the chips' flight (tests/e2e/frame_watch.cpp).
# The right piece flies each time: 251 to 395 of the starting bar, then 220 to 250 while the
# first chip still flies, so that the second release's frame shows whether a tick drew the
# first chip before or after moving it.
watched_cuts() {
    mkfifo "$WORK/watch.fifo"
    "$WATCH_TOOL" "$FIELD_X" "$FIELD_Y" "$FLIGHT_WAIT_S" "$WORK/frames" 251 220 \
        >"$WORK/watch.fifo" 2>"$WORK/watch.err" &
    WATCH_PID=$!
    exec {WATCH_FD}<"$WORK/watch.fifo"
    exec {XDO_FD}> >(exec xdotool - 2>>"$WORK/xdotool.log")
    next_watch_line 10 || fail "the frame watcher read no frame (see $WORK/watch.err)"
    watched_cut_stroke 250
    watched_cut_stroke 219
    exec {XDO_FD}>&-
    while next_watch_line "$((FLIGHT_WAIT_S + 10))"; do :; done
    local status=0
    wait "$WATCH_PID" || status=$?
    WATCH_PID=""
    exec {WATCH_FD}<&-
    sed -n 's/^summary: /frames of the cuts: /p' "$WORK/watch.log" | while read -r line; do say "$line"; done
    [[ $status -eq 0 ]] || fail "the cuts' frames do not follow the flight: $(grep -v QStandardPaths "$WORK/watch.err" | head -n 3 | tr '\n' ' ')(frames in $WORK/frames, checks in $WORK/watch.log)"
}

# The first cut left the bar ending at column 250, so green right of it (below the
# scoreboard) is a piece still in flight, or the bar if it was not cut.
green_right_of_the_cut() {
    crop "$1" "249x316+$((FIELD_X + 251))+$((FIELD_Y + 40))" "$WORK/chip-area.png"
    image_convert "$WORK/chip-area.png" -fill black +opaque "#$BAR" -fill white -opaque "#$BAR" \
        -format '%[fx:round(mean*w*h)]' info:
}

chip_has_gone() {
    import -window root "$WORK/chip-gone.png"
    (($(green_right_of_the_cut "$WORK/chip-gone.png") == 0))
}

knife_line_is_shown() {
    import -window root "$WORK/game.png"
    # Row 105 is above the highest point of the chip's flight, which could hide the line.
    [[ $(pixel_of "$WORK/game.png" "$((FIELD_X + 300))" "$((FIELD_Y + 105))") == "$KNIFE" ]]
}

# Runs CHECK until it holds, for at most SECONDS; screenshots are its pace.
within() {
    local seconds=$1 started=$SECONDS
    shift
    until "$@"; do
        ((SECONDS - started < seconds)) || return 1
    done
}

# Once the chip has flown out, nothing green is left right of the cut: the bar was
# shortened there.
check_chip_has_gone() {
    within "$CHIP_WAIT_S" chip_has_gone || fail "green is still right of the cut: the bar was not shortened, or the chip never left"
}

# Holds a second stroke, takes the picture of the game once a tick has drawn its knife
# line, then lets the stroke drift 20 pixels before the release, so that it does not cut.
held_stroke_with_picture() {
    press_and_drag 300 100 301 230
    within "$CHIP_WAIT_S" knife_line_is_shown || fail "no knife line while a stroke is held"
    drag_and_release 301 230 320 250
}

# Reads the count off the dialog: its label against pictures of the same dialog drawn with
# each count; the closest must be the expected count, and close indeed.
read_result_count() {
    local dialog=$1 count best="" best_distance="" d
    import -window "$dialog" "$WORK/result-dialog.png"
    crop "$WORK/result-dialog.png" "$LABEL_CROP" "$WORK/label.png"
    for count in "${COUNTS_TO_TELL_APART[@]}"; do
        crop "$WORK/refs/result-$count.png" "$LABEL_CROP" "$WORK/label-$count.png"
        d=$(distance "$WORK/label.png" "$WORK/label-$count.png")
        [[ -n $d ]] || fail "cannot compare the label with the picture for $count"
        say "label against \"${count}切れでした！\": distance $d"
        if [[ -z $best ]] || less_than "$d" "$best_distance"; then
            best=$count best_distance=$d
        fi
    done
    [[ $best == "$EXPECTED_COUNT" ]] || fail "the result dialog reads $best, not $EXPECTED_COUNT"
    less_than "$best_distance" "$MAX_LABEL_DISTANCE" ||
        fail "the label is not quite \"${best}切れでした！\" (distance $best_distance)"
}

close_result_with_enter() {
    local dialog=$1
    timeout 3 xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key Return
    for _ in $(seq 30); do
        window_gone "結果報告" && return 0
        sleep 0.1
    done
    fail "Enter did not close the result dialog"
}

check_start_is_back() {
    local cx cy d=""
    read -r cx cy < <(start_button_centre)
    for _ in $(seq 20); do
        import -window root "$WORK/after.png"
        crop "$WORK/after.png" "${START_WIDTH}x${START_HEIGHT}+$((FIELD_X + START_LEFT))+$((FIELD_Y + START_TOP))" \
            "$WORK/start-after.png"
        d=$(distance "$WORK/start-before.png" "$WORK/start-after.png")
        if [[ $(pixel_of "$WORK/after.png" "$cx" "$cy") != "$BACKGROUND" ]] && less_than "$d" "$MAX_BUTTON_DISTANCE"; then
            return 0
        fi
        sleep 0.1
    done
    fail "START! is not back after the result (distance to the first picture: $d)"
}

# The pictures for the documentation: the main window, and the result over it.
save_pictures() {
    [[ -n $SHOTS_DIR ]] || return 0
    mkdir -p "$SHOTS_DIR"
    crop "$WORK/game.png" "${MAIN_W}x${MAIN_H}+${MAIN_X}+${MAIN_Y}" "$SHOTS_DIR/screenshot-game.png"
    local left=$((MAIN_X < RESULT_X ? MAIN_X : RESULT_X)) top=$((MAIN_Y < RESULT_Y ? MAIN_Y : RESULT_Y))
    local right=$((MAIN_X + MAIN_W > RESULT_X + RESULT_W ? MAIN_X + MAIN_W : RESULT_X + RESULT_W))
    local bottom=$((MAIN_Y + MAIN_H > RESULT_Y + RESULT_H ? MAIN_Y + MAIN_H : RESULT_Y + RESULT_H))
    crop "$WORK/result-root.png" "$((right - left))x$((bottom - top))+${left}+${top}" "$SHOTS_DIR/screenshot-result.png"
    say "pictures saved in $SHOTS_DIR"
}

main() {
    read_game_arguments "$@"
    local refs_tool=${ZORBEL_RESULT_REFS:-$(dirname "$GAME")/tests/e2e/zorbel_result_refs}
    [[ -x $refs_tool ]] || fail "no $refs_tool: build the tests first (it is built with them)"
    WATCH_TOOL=${ZORBEL_FRAME_WATCH:-$(dirname "$GAME")/tests/e2e/zorbel_frame_watch}
    [[ -x $WATCH_TOOL ]] || fail "no $WATCH_TOOL: build the tests first (it is built with them)"
    check_tools
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-e2e.XXXXXX")
    local started=$SECONDS

    QT_QPA_PLATFORM=offscreen "$refs_tool" "$WORK/refs" "${COUNTS_TO_TELL_APART[@]}" >"$WORK/refs.log" 2>&1 ||
        fail "the pictures of the result dialog could not be drawn (see $WORK/refs.log)"
    start_x_server "$SCREEN_SIZE"
    unset QT_QPA_PLATFORM # the game opens its windows on the X server
    launch_game

    click_start
    say "game started"
    watched_cuts
    held_stroke_with_picture
    check_chip_has_gone
    say "two cuts whose chips flew off frame by frame as they should, then a stroke held with its knife line shown and let drift"

    local dialog
    dialog=$(wait_for_window "結果報告" "$RESULT_WAIT_S") || fail "no result dialog within ${RESULT_WAIT_S}s"
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game is gone (see $WORK/game.log)"
    window_geometry "$dialog"
    RESULT_X=$WIN_X RESULT_Y=$WIN_Y RESULT_W=$WIN_W RESULT_H=$WIN_H
    import -window root "$WORK/result-root.png"
    read_result_count "$dialog"
    say "the result dialog reads ${EXPECTED_COUNT}切れでした！"

    close_result_with_enter "$dialog"
    check_start_is_back
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended after the result (see $WORK/game.log)"
    say "dialog closed by Enter; START! is back"
    save_pictures
    say "passed in $((SECONDS - started))s"
}

main "$@"
