#!/usr/bin/env bash
# The playfield at the screen scales players run their desktops at, under a real X server and
# window manager (Xvfb with openbox), the scale given to Qt as QT_SCALE_FACTOR: at each of 1,
# 1.5 and 2 the game's window is its size times the scale in device pixels, the bar and the
# board keep their exact colours in whole device pixels, and the scoreboard is drawn at the
# screen's resolution (at 1, exactly the frame the game always showed). The pictures are
# read off the X server and checked by zorbel_scale_check (tests/e2e/scale_check.cpp).
#   tests/e2e/scale.sh PATH-TO-ZORBEL [SCREENSHOT-DIR]
set -euo pipefail

readonly SCREEN_W=1600 SCREEN_H=1200
readonly SCALES=(1 1.5 2)
readonly WAIT_S=10

E2E_NAME=scale
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/xwindows.sh
source "$(dirname "${BASH_SOURCE[0]}")/xwindows.sh"
GAME_PID=""
WM_PID=""
trap stop_openbox_session EXIT

# The playfield in device pixels: the bottom of the client area, ceil(size x scale).
device_pixels() { awk -v n="$1" -v s="$2" 'BEGIN { d = n * s; printf "%d", (d == int(d)) ? d : int(d) + 1 }'; }

playfield_drawn() {
    import -window root "$WORK/probe.png"
    [[ $(pixel_of "$WORK/probe.png" "$((FIELD_X + 2))" "$((FIELD_Y + FIELD_H - 2))") == "$BACKGROUND" ]]
}

check_scale() {
    local scale=$1 name main field_w
    name="scale-${scale/./_}"
    QT_SCALE_FACTOR=$scale "$GAME" >"$WORK/$name.log" 2>&1 &
    GAME_PID=$!
    main=$(wait_for_new_window "$WAIT_S" "ゾルベル") || fail "at $scale: no main window (see $WORK/$name.log)"
    poll "$WAIT_S" frame_of "$main" || fail "at $scale: the window manager did not frame the main window"
    field_w=$(device_pixels "$PLAYFIELD_W" "$scale")
    FIELD_H=$(device_pixels "$PLAYFIELD_HEIGHT" "$scale")
    ((CW == field_w && CH > FIELD_H)) ||
        fail "at $scale: the client area is ${CW}x${CH} device pixels, not ${field_w} wide above a playfield ${FIELD_H} high"
    FIELD_X=$CX FIELD_Y=$((CY + CH - FIELD_H))
    poll "$WAIT_S" playfield_drawn || fail "at $scale: the playfield was not drawn"
    import -window root "$WORK/$name-screen.png"
    image_convert "$WORK/$name-screen.png" -crop "${field_w}x${FIELD_H}+${FIELD_X}+${FIELD_Y}" +repage "$WORK/$name.png"
    save_shot "$name"
    local report
    report=$(QT_QPA_PLATFORM=xcb "$CHECK_TOOL" "$WORK/$name.png" "$scale" 2>&1) ||
        fail "at $scale: $(tr '\n' ';' <<<"$report")"
    say "at $scale: window ${CW}x${CH} device pixels; $(sed -n '2,4p' <<<"$report" | tr '\n' ' ')"
    stop_process "$GAME_PID"
    GAME_PID=""
    poll "$WAIT_S" no_window_named "ゾルベル" || fail "at $scale: the main window stayed after the game ended"
}

main() {
    read_game_arguments "$@"
    require_tools Xvfb openbox xdotool xprop xwininfo import "$IMAGE_CONVERT"
    CHECK_TOOL=${ZORBEL_SCALE_CHECK:-$(dirname "$GAME")/tests/e2e/zorbel_scale_check}
    [[ -x $CHECK_TOOL ]] || fail "no $CHECK_TOOL (build the tests)"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-scale.XXXXXX")
    local started=$SECONDS scale
    start_x_server "${SCREEN_W}x${SCREEN_H}x24"
    start_window_manager
    unset QT_QPA_PLATFORM QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    for scale in "${SCALES[@]}"; do
        check_scale "$scale"
    done
    say "passed in $((SECONDS - started))s"
}

main "$@"
