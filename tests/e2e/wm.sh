#!/usr/bin/env bash
# The check of ゾルベル under a real window manager: starts Xvfb with openbox, runs the game
# and reads through the X server what a player sees: every title as the window manager
# shows it (_NET_WM_NAME) and the window class, the main window and the result dialog
# centred as whole framed windows (_NET_FRAME_EXTENTS), the dialog's fixed dialog frame,
# the end of a game while a menu is open (the result waits for the menu to close, the
# playfield goes on meanwhile), the dialog moved by its title bar and reopened there in the
# next game, and the window's close button ending the program with exit code 0.
#   tests/e2e/wm.sh PATH-TO-ZORBEL [SCREENSHOT-DIR]
# With SCREENSHOT-DIR, pictures of the framed windows are saved there.
set -euo pipefail

readonly SCREEN_W=1280 SCREEN_H=800

readonly TIME_CROP_LEFT=390 TIME_CROP_TOP=8 TIME_CROP_W=110 TIME_CROP_H=30
readonly DIALOG_W=313 DIALOG_H=102
readonly GAME_S=15
readonly DRAG_X=-200 DRAG_Y=-150 # how far the player drags the result dialog

readonly WAIT_S=10
readonly RESULT_WAIT_S=25

# Close buttons sit at the right end of openbox's title bar, this far in from the frame's
# top-right corner.
readonly CLOSE_BUTTON_IN=10

# The Motif hints' function bits that a dialog frame must not ask for.
readonly MWM_FUNC_MINIMIZE=0x8 MWM_FUNC_MAXIMIZE=0x10

E2E_NAME=wm
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/xwindows.sh
source "$(dirname "${BASH_SOURCE[0]}")/xwindows.sh"
GAME_PID=""
WM_PID=""
trap stop_openbox_session EXIT

check_tools() {
    require_tools Xvfb openbox xdpyinfo xdotool xprop xwininfo import "$IMAGE_CONVERT"
}

# ---------------------------------------------------------------------------------------
# The X server and the window manager

# A window manager is ready once it names itself on the root window (EWMH).
# ---------------------------------------------------------------------------------------
# Windows and their properties

expect_class() {
    local shown
    shown=$(property "$1" WM_CLASS)
    [[ $shown == '"zorbel", "zorbel"' ]] || fail "window class $shown, not \"zorbel\", \"zorbel\""
}

close_button_of() {
    frame_of "$1" || fail "window $1 has no frame"
    echo "$((FX + FW - CLOSE_BUTTON_IN)) $((FY + CLOSE_BUTTON_IN))"
}

# ---------------------------------------------------------------------------------------
# The playfield

screen_pixel() {
    import -window root "$WORK/probe.png"
    pixel_of "$WORK/probe.png" "$1" "$2"
}

start_button_hidden() { [[ $(screen_pixel "$START_SX" "$START_SY") == "$BACKGROUND" ]]; }
start_button_shown() { ! start_button_hidden; }

time_text_picture() {
    import -window root "$WORK/root.png"
    image_convert "$WORK/root.png" -crop "${TIME_CROP_W}x${TIME_CROP_H}+$((FIELD_X + TIME_CROP_LEFT))+$((FIELD_Y + TIME_CROP_TOP))" \
        +repage "$1"
}

time_text_changed() {
    time_text_picture "$WORK/time-now.png"
    ! cmp -s "$WORK/time-before.png" "$WORK/time-now.png"
}

save_root() {
    import -window root "$WORK/$1.png"
    save_shot "$1"
}

# ---------------------------------------------------------------------------------------
# The steps

launch_game() {
    "$GAME" >"$WORK/game.log" 2>&1 &
    GAME_PID=$!
    MAIN=$(wait_for_new_window "$WAIT_S" "ゾルベル") || fail "the main window ゾルベル did not appear (see $WORK/game.log)"
    poll "$WAIT_S" frame_of "$MAIN" || fail "the window manager did not frame the main window"
    FIELD_X=$CX FIELD_Y=$((CY + CH - PLAYFIELD_HEIGHT))
    START_SX=$((FIELD_X + START_X)) START_SY=$((FIELD_Y + START_Y))
    poll "$WAIT_S" start_button_shown || fail "START! is not shown at program start"
}

# Clicks the main window's close button and expects the program to end with exit code 0.
close_main_window_expecting_exit_0() {
    local when=$1 x y
    read -r x y < <(close_button_of "$MAIN")
    xdotool mousemove "$x" "$y" click 1
    expect_exit_0 "$when: the close button"
}

check_main_window() {
    expect_title "$MAIN" "ゾルベル"
    expect_class "$MAIN"
    expect_centred "$MAIN" "main window"
    expect_actions "$MAIN" "the main window's frame" CLOSE MINIMIZE MAXIMIZE_HORZ RESIZE
    say "main window: title \"ゾルベル\", class zorbel, a sizeable frame"
}

popup_is_closed() { ! popup_is_open; }

check_version_box() {
    xdotool windowfocus --sync "$MAIN" key alt+h
    poll "$WAIT_S" popup_is_open || fail "alt+h opened no menu"
    xdotool key a
    local box
    box=$(wait_for_new_window "$WAIT_S" "ゾルベル" "$MAIN") || fail "バージョン情報 showed no box"
    expect_title "$box" "ゾルベル"
    xdotool windowfocus --sync "$box" key Return
    poll "$WAIT_S" no_other_window_named "ゾルベル" "$MAIN" || fail "Enter did not close the version box"
    say "version box: title \"ゾルベル\""
}

start_game() {
    xdotool mousemove "$START_SX" "$START_SY" click 1
    poll "$WAIT_S" start_button_hidden || fail "START! is still shown after clicking it"
    GAME_STARTED=$SECONDS
}

# Until the game's 15 seconds are over with a second to spare, the menu stays open and no
# result comes.
menu_holds_the_result() {
    no_window_named "結果報告" || fail "the result dialog opened while the menu was open"
    popup_is_open || fail "the menu closed by itself"
    ((SECONDS - GAME_STARTED > GAME_S + 1))
}

end_game_with_the_menu_open() {
    start_game
    xdotool windowfocus --sync "$MAIN" key alt+s
    poll "$WAIT_S" popup_is_open || fail "alt+s opened no menu"
    time_text_picture "$WORK/time-before.png"
    poll 3 time_text_changed || fail "the playfield stood still while the menu was open"
    say "the playfield goes on while the menu is open"
    poll $((GAME_S + 5)) menu_holds_the_result || fail "the game did not end"
    save_root "menu-past-the-limit"
    xdotool key Escape
    DIALOG=$(wait_for_new_window "$WAIT_S" "結果報告") || fail "no result dialog after the menu closed"
    popup_is_closed || fail "the result dialog opened over the menu"
    say "the limit passed under the open menu; the result came when the menu closed"
}

check_dialog_frame() {
    expect_title "$DIALOG" "結果報告"
    expect_class "$DIALOG"
    expect_centred "$DIALOG" "result dialog"
    # MAXIMIZE stands for both of MAXIMIZE_HORZ and MAXIMIZE_VERT.
    expect_actions "$DIALOG" "the result dialog" CLOSE MOVE -- RESIZE MAXIMIZE
    local hints functions
    [[ $(xprop -id "$DIALOG" WM_NORMAL_HINTS) == *"minimum size: $DIALOG_W by $DIALOG_H"*"maximum size: $DIALOG_W by $DIALOG_H"* ]] ||
        fail "the result dialog's size is not fixed at ${DIALOG_W}x${DIALOG_H}"
    # What the program asks of every window manager: no minimise and no maximise function.
    # (openbox keeps its own minimise button on every dialog whatever it is asked.)
    hints=$(property "$DIALOG" _MOTIF_WM_HINTS)
    IFS=', ' read -r _ functions _ <<<"$hints"
    ((functions != 0 && (functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE)) == 0)) ||
        fail "the result dialog asks for minimise or maximise (_MOTIF_WM_HINTS $hints)"
    say "result dialog: title \"結果報告\", a fixed frame that can be moved and closed, not resized or maximised"
}

# Drags the dialog by its title bar, as a player does, and closes it with Enter.
move_dialog_and_close_it() {
    frame_of "$DIALOG"
    local x=$((FX + FW / 2)) y=$((FY + CLOSE_BUTTON_IN)) i steps=8
    MOVED_X=$((FX + DRAG_X)) MOVED_Y=$((FY + DRAG_Y))
    local -a moves=()
    for i in $(seq 1 "$steps"); do
        moves+=(mousemove $((x + DRAG_X * i / steps)) $((y + DRAG_Y * i / steps)) sleep 0.02)
    done
    xdotool mousemove "$x" "$y" mousedown 1 "${moves[@]}" mouseup 1
    poll "$WAIT_S" frame_is_at "$DIALOG" "$MOVED_X" "$MOVED_Y" ||
        fail "dragging the title bar left the dialog at ${FX},${FY}, not ${MOVED_X},${MOVED_Y}"
    save_root "dialog-moved"
    xdotool windowfocus --sync "$DIALOG" key Return
    poll "$WAIT_S" no_window_named "結果報告" || fail "Enter did not close the result dialog"
    poll "$WAIT_S" start_button_shown || fail "START! is not back after the result"
    say "the dialog dragged to ${MOVED_X},${MOVED_Y} and closed"
}

# The next game's dialog opens where the last one was left. The main window's close button
# does nothing under it (the main window takes no input while the result is shown); its own
# close button closes it, and the program goes on.
second_game_under_the_moved_dialog() {
    start_game
    DIALOG=$(wait_for_new_window "$RESULT_WAIT_S" "結果報告") || fail "no result dialog in the second game"
    poll "$WAIT_S" frame_is_at "$DIALOG" "$MOVED_X" "$MOVED_Y" ||
        fail "the second dialog opened at ${FX},${FY}, not where the first was left (${MOVED_X},${MOVED_Y})"
    say "the second game's dialog opened where the first was left"
    local x y
    read -r x y < <(close_button_of "$MAIN")
    xdotool mousemove "$x" "$y" click 1
    read -r x y < <(close_button_of "$DIALOG")
    xdotool mousemove "$x" "$y" click 1
    poll "$WAIT_S" no_window_named "結果報告" || fail "the dialog's close button did not close it"
    poll "$WAIT_S" start_button_shown || fail "START! is not back after the dialog's close button"
    kill -0 "$GAME_PID" 2>/dev/null || fail "the main window's close button under the result dialog ended the program"
    say "under the dialog the main window's close button does nothing; the dialog's own closes it"
}

main() {
    read_game_arguments "$@"
    check_tools
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-wm.XXXXXX")
    local started=$SECONDS
    start_x_server "${SCREEN_W}x${SCREEN_H}x24"
    start_window_manager
    unset QT_QPA_PLATFORM # the game opens its windows on the X server

    launch_game
    check_main_window
    check_version_box
    end_game_with_the_menu_open
    check_dialog_frame
    save_root "result-framed"
    move_dialog_and_close_it
    second_game_under_the_moved_dialog
    close_main_window_expecting_exit_0 "at rest"

    launch_game
    start_game
    close_main_window_expecting_exit_0 "during a game"
    say "passed in $((SECONDS - started))s"
}

main "$@"
