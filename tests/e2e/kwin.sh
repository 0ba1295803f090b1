#!/usr/bin/env bash
# The check of ゾルベル on KDE Plasma's compositor, KWin, started as a Plasma Wayland session
# starts programs (DISPLAY and WAYLAND_DISPLAY set, XDG_CURRENT_DESKTOP=KDE,
# KDE_FULL_SESSION=true, no QT_QPA_PLATFORM) and driven by real input through the compositor:
# - KWin on its X11 windowed backend, nested in an Xvfb, with its Xwayland, at a scale of 1,
#   where the game goes through X11: the main window centred on every one of several
#   launches, its title and frame; the version box reached in one motion through the menu,
#   over the main window, its title whole as KWin shows it ("ゾルベル <2>"); a game's result
#   coming without input, centred, Esc keeping it and Enter closing it; moved by the player,
#   the next game's result where it was left; KWin's close button ending the program with 0.
# - The same KWin with the game native (QT_QPA_PLATFORM=wayland): the version box and the
#   result tied to the main window (their transient parent), the result above the main
#   window and keeping the keys after a click on the main window.
# - KWin on its virtual backend at a scale of 2, on its OpenGL scene: the game goes native
#   by itself there, the bar's pixels are exact at full resolution, and the playfield is
#   checked by zorbel_scale_check (its pixels exact, the scoreboard at the screen's resolution).
#   Where KWin has no OpenGL scene (KWin 6 on a machine with no GPU draws with QPainter, and
#   its screenshot effect needs OpenGL), the same KWin at 2 runs on its X11 windowed backend
#   instead, in an X server of the screen's size in device pixels.
# Input goes through the outer X server (xdotool), windows and pictures come from KWin
# itself: a KWin script over D-Bus lists the windows, ScreenShot2 (kwinshot.py) takes the
# pictures at the screen's full resolution (without OpenGL, the outer X server shows KWin's
# output pixel for pixel).
#   tests/e2e/kwin.sh PATH-TO-ZORBEL [SCREENSHOT-DIR]
# ZORBEL_KWIN_LAUNCHES sets how many launches must each centre the main window (10).
set -euo pipefail

readonly SCREEN_W=1280 SCREEN_H=800
readonly LAUNCHES=${ZORBEL_KWIN_LAUNCHES:-10}

readonly MENU_BAR_H=19
# The bar at the start of a game, in playfield pixels, and its colour.
readonly BAR_W=300 BAR_H=40 BAR_COLOUR=10c820 BAR_LEFT=96 BAR_TOP=160
readonly SCALE=2

readonly WAIT_S=20
readonly RESULT_WAIT_S=25 # the game lasts 15 s
readonly KEEPS_S=1        # how long the result is watched after Esc

# Breeze's close button, in from the frame's top-right corner.
readonly BREEZE_CLOSE_IN_X=18 BREEZE_CLOSE_IN_Y=18
# Where the player moves the first result: its frame's top-left corner goes here.
readonly MOVED_X=120 MOVED_Y=90
# A title's letters stand apart by less than this; a title bar's buttons stand farther off.
readonly TITLE_GAP=10

E2E_NAME=kwin
SHOT_PREFIX=kwin-
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/xwindows.sh
source "$(dirname "${BASH_SOURCE[0]}")/xwindows.sh"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly HERE
# Debian's own Python, which has python3-dbus (another python3 may come first on PATH).
readonly DEBIAN_PYTHON=/usr/bin/python3
readonly SOCKET=zorbel-kwin
GAME_PID=""
KWIN_PID=""

cleanup() {
    stop_process "$GAME_PID"
    stop_group "$KWIN_PID"
    stop_process "$XVFB_PID"
    finish_work "screenshots and logs"
}
trap cleanup EXIT

check_tools() {
    require_tools Xvfb xdpyinfo xdotool xprop xwininfo import "$IMAGE_CONVERT" kwin_wayland Xwayland dbus-run-session \
        dbus-send "$DEBIAN_PYTHON"
    "$DEBIAN_PYTHON" -c 'import dbus' 2>/dev/null || fail "python3-dbus is missing (scripts/install-deps.sh test installs it)"
    SCALE_CHECK=${ZORBEL_SCALE_CHECK:-$(dirname "$GAME")/tests/e2e/zorbel_scale_check}
    [[ -x $SCALE_CHECK ]] || fail "no $SCALE_CHECK (build the tests)"
}

# ---------------------------------------------------------------------------------------
# KWin. Debian gives kwin_wayland a file capability (cap_sys_resource) that a container
# without it refuses to start ("Operation not permitted"); a copy carries no capability and
# starts anywhere, without the higher limits it would have raised.

copy_kwin() {
    cp "$(command -v kwin_wayland)" "$WORK/kwin_wayland"
}

# KWin starts the programs named on its command line once its Wayland socket and its
# Xwayland are up; this one tells the test the displays and the session bus they get.
write_announcer() {
    cat >"$WORK/announce.sh" <<'EOF'
#!/bin/sh
echo "$DISPLAY|$DBUS_SESSION_BUS_ADDRESS" >"$XDG_RUNTIME_DIR/announced.tmp"
mv "$XDG_RUNTIME_DIR/announced.tmp" "$XDG_RUNTIME_DIR/announced"
EOF
    chmod +x "$WORK/announce.sh"
}

kwin_announced() {
    kill -0 "$KWIN_PID" 2>/dev/null || fail "KWin ended (see $KWIN_LOG)"
    [[ -s $KWIN_RUN/announced ]]
}

# A program started before KWin manages its Xwayland is placed as no window manager would:
# KWin's window manager is ready once it has named itself on the root window.
xwayland_managed() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $check == *"window id"* ]]
}

# Starts KWin with the backend arguments given; sets KWIN_RUN, KWIN_LOG and exports DISPLAY
# (its Xwayland) and DBUS_SESSION_BUS_ADDRESS (its session bus).
start_kwin() {
    local name=$1
    shift
    KWIN_RUN=$WORK/$name-run KWIN_LOG=$WORK/$name.log
    mkdir -m 700 "$KWIN_RUN"
    mkdir -p "$WORK/home" "$WORK/$name-config"
    # Permission checks off: KWin lets only the programs its desktop files name take
    # screenshots or run scripts, and the test's tools have no desktop file.
    HOME=$WORK/home XDG_CONFIG_HOME=$WORK/$name-config XDG_RUNTIME_DIR=$KWIN_RUN \
        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        setsid env -u WAYLAND_DISPLAY -u DISPLAY dbus-run-session -- "$WORK/kwin_wayland" "$@" --xwayland --no-lockscreen \
        --no-global-shortcuts --no-kactivities --socket "$SOCKET" "$WORK/announce.sh" >"$KWIN_LOG" 2>&1 &
    KWIN_PID=$!
    poll "$WAIT_S" kwin_announced || fail "KWin and its Xwayland did not come up (see $KWIN_LOG)"
    local display bus
    IFS='|' read -r display bus <"$KWIN_RUN/announced"
    export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus
    poll "$WAIT_S" xwayland_managed || fail "KWin does not manage its Xwayland $DISPLAY"
    say "$("$WORK/kwin_wayland" --version 2>/dev/null | head -n 1) ($name), Xwayland on $DISPLAY"
}

# The screen at SCALE, as each KWin takes it: KWin 5 gives the output the scale of --scale;
# KWin 6 makes of --scale only a mode that many times larger, at a scale of 1, and takes an
# output's scale from its output settings (kwinoutputconfig.json, which KWin 5 does not
# read): the scale is written there too, for the backend's one output. Arguments: the name
# given to start_kwin, the output's connector (Virtual-0, X11-0).
write_output_scale() {
    mkdir -p "$WORK/$1-config"
    cat >"$WORK/$1-config/kwinoutputconfig.json" <<EOF
[
    {"name": "outputs", "data": [{"connectorName": "$2", "scale": $SCALE}]},
    {"name": "setups", "data": [{"lidClosed": false, "outputs": [{"enabled": true, "outputIndex": 0,
        "position": {"x": 0, "y": 0}, "priority": 0}]}]}
]
EOF
}

stop_kwin() {
    stop_group "$KWIN_PID"
    KWIN_PID=""
    unset DBUS_SESSION_BUS_ADDRESS
}

kwin_call() {
    dbus-send --session --print-reply --dest=org.kde.KWin "$@"
}

# What every script starts with: the windows KWin manages, asked as its scripting API
# offers them (KWin 6 has workspace.windowList(); KWin 5 had workspace.clientList()).
readonly SCRIPT_PRELUDE='function zorbelWindows() {
    return typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
}'

# The D-Bus object of a loaded script, where KWin put it: KWin 6 under /Scripting
# (/Scripting/Script0), KWin 5 at the root (/0).
script_object() {
    if kwin_call /Scripting org.freedesktop.DBus.Introspectable.Introspect | grep -q "<node name=\"Script$1\"/>"; then
        echo "/Scripting/Script$1"
    else
        echo "/$1"
    fi
}

# Runs a KWin script whose print() lines start with "ZORBEL"; prints them, without the
# mark, once the script has said it is done.
# Scripts run in subshells too ($(...)): their count is kept in a file.
run_kwin_script() {
    local body=$1 file name id SCRIPTS_RUN
    SCRIPTS_RUN=$(($(cat "$WORK/scripts-run" 2>/dev/null || echo 0) + 1))
    echo "$SCRIPTS_RUN" >"$WORK/scripts-run"
    name=zorbel-$SCRIPTS_RUN file=$WORK/$name.js
    printf '%s\n%s\nprint("ZORBEL%d END");\n' "$SCRIPT_PRELUDE" "$body" "$SCRIPTS_RUN" >"$file"
    sed -i "s/ZORBEL|/ZORBEL$SCRIPTS_RUN|/g" "$file"
    id=$(kwin_call /Scripting org.kde.kwin.Scripting.loadScript "string:$file" "string:$name" | awk '/int32/ { print $2 }')
    [[ -n $id && $id != -1 ]] || fail "KWin did not load the script $file"
    kwin_call "$(script_object "$id")" org.kde.kwin.Script.run >/dev/null || fail "KWin did not run the script $file"
    poll "$WAIT_S" grep -aq "ZORBEL$SCRIPTS_RUN END" "$KWIN_LOG" || fail "the script $file did not finish (see $KWIN_LOG)"
    kwin_call /Scripting org.kde.kwin.Scripting.unloadScript "string:$name" >/dev/null || true
    { grep -a "ZORBEL$SCRIPTS_RUN|" "$KWIN_LOG" || true; } | sed "s/.*ZORBEL$SCRIPTS_RUN|//"
}

# The windows KWin manages, one a line: caption (as KWin shows it), window class, frame's
# x y width height, the caption of its transient parent, and whether it can be minimised,
# maximised, closed, resized, and whether it has the keys.
kwin_windows() {
    run_kwin_script '
var windows = zorbelWindows();
for (var i = 0; i < windows.length; i++) {
    var w = windows[i], g = w.frameGeometry;
    if (!w.normalWindow && !w.dialog)
        continue;
    // KWin 6 places windows at fractions of a pixel (a frame of odd width centred).
    print("ZORBEL|" + [w.caption, w.resourceClass, [g.x, g.y, g.width, g.height].map(Math.round).join(" "),
        w.transientFor ? w.transientFor.caption : "", w.minimizable, w.maximizable, w.closeable,
        w.resizeable, w.active].join("|"));
}'
}

# Not in a subshell: a script that KWin refuses ends the whole check.
KWIN_WINDOW=""
kwin_window_is_there() {
    kwin_windows >"$WORK/windows"
    KWIN_WINDOW=$(grep -m 1 "^$1|" "$WORK/windows" || true)
    [[ -n $KWIN_WINDOW ]]
}
kwin_no_window() { ! kwin_window_is_there "$1"; }

close_with_kwin() {
    run_kwin_script "
var windows = zorbelWindows();
for (var i = 0; i < windows.length; i++)
    if (windows[i].caption == \"$1\")
        windows[i].closeWindow();" >/dev/null
}

# ---------------------------------------------------------------------------------------
# The game as Plasma starts it.

launch_game() {
    env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR XDG_RUNTIME_DIR="$KWIN_RUN" WAYLAND_DISPLAY="$SOCKET" \
        XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true "$@" "$GAME" >>"$WORK/game.log" 2>&1 &
    GAME_PID=$!
}

end_game() {
    stop_process "$GAME_PID"
    GAME_PID=""
}

# The width of a title as the title bar of a frame shows it: in the title bar's picture
# (FRAME_INSET in from the frame's rounded corners), the first run of columns that differ
# from the bar's own colour, letters less than TITLE_GAP apart (the buttons stand farther
# off). Arguments: the picture, the frame's x, y and width, the title bar's height.
readonly FRAME_INSET=6
title_ink_width() {
    local shot=$1 x=$(($2 + FRAME_INSET)) y=$(($3 + FRAME_INSET)) w=$(($4 - 2 * FRAME_INSET)) h=$(($5 - 2 * FRAME_INSET))
    local bar
    bar=$(image_convert "$shot" -format "#%[hex:p{$x,$y}]" info: | cut -c1-7)
    image_convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 12% -fill black -opaque "$bar" -fill white +opaque black \
        -scale "${w}x1!" -depth 8 txt:- |
        awk -v gap="$TITLE_GAP" -F'[,:() ]+' '
            NR > 1 && $3 + 0 > 0 {
                if (first == "") first = $1
                else if ($1 - last > gap) exit
                last = $1
            }
            END { print (first == "" ? 0 : last - first + 1) }'
}

# ---------------------------------------------------------------------------------------
# Through Xwayland, at a scale of 1.

main_window_centred_at_launch() {
    local launch=$1
    launch_game
    MAIN=$(wait_for_new_window "$WAIT_S" "ゾルベル") ||
        fail "launch $launch: no main window ゾルベル on Xwayland $DISPLAY: the game did not choose X11 (see $WORK/game.log)"
    expect_centred "$MAIN" "launch $launch: main window" >/dev/null
}

check_launches() {
    local launch
    for launch in $(seq 1 "$LAUNCHES"); do
        main_window_centred_at_launch "$launch"
        ((launch == LAUNCHES)) && break
        end_game
        poll "$WAIT_S" no_window_named "ゾルベル" || fail "launch $launch: the main window stayed after the game ended"
    done
    say "main window: frame ${FW}x${FH} at $FX,$FY, centred on each of $LAUNCHES launches"
}

check_x11_main_window() {
    expect_title "$MAIN" "ゾルベル"
    expect_actions "$MAIN" "the main window" CLOSE MINIMIZE MAXIMIZE_HORZ RESIZE
    frame_of "$MAIN"
    MAIN_CX=$CX MAIN_CY=$CY MAIN_FX=$FX MAIN_FY=$FY MAIN_FW=$FW MAIN_TOP=$((CY - FY))
    FIELD_X=$CX FIELD_Y=$((CY + MENU_BAR_H))
    poll "$WAIT_S" playfield_is_shown || fail "the playfield is not on KWin's screen"
    ((FIELD_X == CX && FIELD_Y == CY + MENU_BAR_H)) ||
        fail "the playfield on screen ($FIELD_X,$FIELD_Y) is not in the window Xwayland reports ($CX,$CY)"
    save_shot screen
    say "main window: title \"ゾルベル\", a sizeable frame"
}

check_x11_version_box() {
    outer_input mousemove $((MAIN_CX + HELP_X)) $((MAIN_CY + HELP_Y)) click 1
    poll "$WAIT_S" popup_is_open || fail "a click on ヘルプ opened no menu"
    outer_input mousemove $((MAIN_CX + HELP_ITEM_X)) $((MAIN_CY + HELP_ITEM_Y)) click 1
    local box shown main_ink box_ink
    box=$(wait_for_new_window "$WAIT_S" "ゾルベル" "$MAIN") ||
        fail "a click on バージョン情報, reached in one motion, showed no box"
    expect_title "$box" "ゾルベル"
    expect_actions "$box" "the version box" CLOSE MOVE -- MAXIMIZE_HORZ RESIZE
    poll "$WAIT_S" version_box_is_there || fail "KWin shows no version box over the main window: $(kwin_windows | tr '\n' ';')"
    shown=$(property "$box" _NET_WM_VISIBLE_NAME)
    [[ -z $shown || $shown == "\"$VERSION_BOX\"" ]] ||
        fail "KWin names the version box $VERSION_BOX, and its title $shown to other programs"
    poll "$WAIT_S" frame_of "$box" || fail "the version box has no frame"
    ((FX >= MAIN_FX && FX + FW <= MAIN_FX + MAIN_FW)) ||
        fail "the version box (${FX},${FY} ${FW}x${FH}) is not over the main window"
    outer_shot version-box
    save_shot version-box
    main_ink=$(title_ink_width "$WORK/version-box.png" "$MAIN_FX" "$MAIN_FY" "$MAIN_FW" "$MAIN_TOP")
    box_ink=$(title_ink_width "$WORK/version-box.png" "$FX" "$FY" "$FW" "$((CY - FY))")
    # The same letters, and " <2>" after them where KWin adds it: wider than the main
    # window's title by more than a gap between letters; without it as wide, within a pixel.
    # A title cut to "ゾル…" is narrower either way.
    if ((BOX_NUMBERED)); then
        ((main_ink > 0 && box_ink > main_ink + TITLE_GAP))
    else
        ((main_ink > 0)) && within_a_pixel "$box_ink" "$main_ink"
    fi || fail "the version box's title \"$VERSION_BOX\" is cut: ${box_ink} pixels wide, the main window's \"ゾルベル\" ${main_ink}"
    outer_input key Return
    poll "$WAIT_S" no_other_window_named "ゾルベル" "$MAIN" || fail "Enter did not close the version box"
    say "version box: reached in one motion, over the main window, title shown whole as \"$VERSION_BOX\" ($box_ink pixels, the main window's $main_ink); Enter closed it"
}

start_a_game() {
    outer_input mousemove $((FIELD_X + START_X)) $((FIELD_Y + START_Y)) click 1
    poll "$WAIT_S" start_hidden || fail "START! is still shown after clicking it"
}

# The result moved as the player would move it, by the window manager: KWin moves its
# frame (a KWin script), and the program learns of it only as it learns of a drag.
move_result() {
    run_kwin_script "
var windows = zorbelWindows();
for (var i = 0; i < windows.length; i++)
    if (windows[i].caption == \"結果報告\") {
        var g = windows[i].frameGeometry;
        windows[i].frameGeometry = {x: $MOVED_X, y: $MOVED_Y, width: g.width, height: g.height};
    }" >/dev/null
    poll "$WAIT_S" frame_is_at "$DIALOG" "$MOVED_X" "$MOVED_Y" ||
        fail "the result could not be moved to $MOVED_X,$MOVED_Y (its frame is at $FX,$FY)"
}

check_x11_results() {
    start_a_game
    say "a game started"
    DIALOG=$(wait_for_new_window "$RESULT_WAIT_S" "結果報告") || fail "no result dialog came by itself"
    expect_title "$DIALOG" "結果報告"
    expect_centred "$DIALOG" "result dialog"
    # KWin offers minimise on every dialog, whatever the program asks: its policy.
    expect_actions "$DIALOG" "the result dialog" CLOSE MOVE -- MAXIMIZE_HORZ RESIZE
    outer_shot result
    save_shot result
    outer_input key Escape
    stays new_window_is_there "結果報告" || fail "Esc closed the result dialog"
    move_result
    outer_input key Return
    poll "$WAIT_S" no_window_named "結果報告" || fail "Enter did not close the result dialog"
    poll "$WAIT_S" start_shown || fail "START! is not back after the result"
    say "result: came by itself, centred, a close button; Esc kept it; moved to $MOVED_X,$MOVED_Y; Enter closed it"

    start_a_game
    DIALOG=$(wait_for_new_window "$RESULT_WAIT_S" "結果報告") || fail "no result dialog came after the second game"
    poll "$WAIT_S" frame_is_at "$DIALOG" "$MOVED_X" "$MOVED_Y" ||
        fail "the second result opened at $FX,$FY, not where the first was left ($MOVED_X,$MOVED_Y)"
    outer_input key Return
    poll "$WAIT_S" no_window_named "結果報告" || fail "Enter did not close the second result"
    say "result: the next game's opened where the last was left"
}

check_x11() {
    check_launches
    check_x11_main_window
    check_x11_version_box
    check_x11_results
    outer_input mousemove $((MAIN_FX + MAIN_FW - BREEZE_CLOSE_IN_X)) $((MAIN_FY + BREEZE_CLOSE_IN_Y)) click 1
    expect_exit_0 "KWin's close button"
}

# ---------------------------------------------------------------------------------------
# Natively, at a scale of 1: the dialogs' parent.

# Sets WX WY WW WH to the frame of the window named in KWIN_WINDOW.
window_frame() {
    local frame
    IFS='|' read -r _ _ frame _ <<<"$KWIN_WINDOW"
    read -r WX WY WW WH <<<"$frame"
}

expect_transient_of_main() {
    local what=$1 parent
    IFS='|' read -r _ _ _ parent _ <<<"$KWIN_WINDOW"
    [[ $parent == "ゾルベル" ]] || fail "natively, $what names no main window as its parent (KWin: \"$parent\")"
}

native_main_window() {
    launch_game QT_QPA_PLATFORM=wayland
    poll "$WAIT_S" kwin_window_is_there "ゾルベル" || fail "natively, no main window ゾルベル (see $WORK/game.log)"
    local class
    IFS='|' read -r _ class _ <<<"$KWIN_WINDOW"
    [[ $class == io.github.zorbel.Zorbel ]] || fail "natively, the main window's class is $class"
    window_frame
    if ! within_a_pixel "$WX" $(((SCREEN_W - WW) / 2)) || ! within_a_pixel "$WY" $(((SCREEN_H - WH) / 2)); then
        fail "natively, KWin did not centre the main window (${WW}x${WH} at $WX,$WY)"
    fi
    MAIN_WX=$WX MAIN_WW=$WW
    poll "$WAIT_S" playfield_is_shown || fail "natively, no playfield on KWin's screen"
    say "natively: main window centred by KWin, ${WW}x${WH} at $WX,$WY"
}

# A native menu is no X window: it is open once its item covers the playfield.
native_menu_is_open() {
    outer_shot menu
    [[ $(pixel_of "$WORK/menu.png" $((CLIENT_X + HELP_ITEM_X)) $((CLIENT_Y + HELP_ITEM_Y))) != "$BACKGROUND" ]]
}

native_version_box() {
    CLIENT_X=$FIELD_X CLIENT_Y=$((FIELD_Y - MENU_BAR_H))
    outer_input mousemove $((CLIENT_X + HELP_X)) $((CLIENT_Y + HELP_Y)) click 1
    poll "$WAIT_S" native_menu_is_open || fail "natively, a click on ヘルプ opened no menu"
    outer_input mousemove $((CLIENT_X + HELP_ITEM_X)) $((CLIENT_Y + HELP_ITEM_Y)) click 1
    poll "$WAIT_S" version_box_is_there || fail "natively, バージョン情報 showed no box tied to the main window: $(kwin_windows | tr '\n' ';')"
    window_frame
    ((WX >= MAIN_WX && WX + WW <= MAIN_WX + MAIN_WW)) || fail "natively, the version box is not over the main window"
    poll "$WAIT_S" version_box_has_the_keys || fail "natively, the version box does not have the keys: $(kwin_windows)"
    outer_input key Return
    poll "$WAIT_S" no_version_box || fail "natively, Enter did not close the version box"
    say "natively: the version box tied to the main window, over it; Enter closed it"
}

# The version box as KWin lists it (KWIN_WINDOW), the caption KWin gives it (VERSION_BOX)
# and whether KWin numbered it (BOX_NUMBERED): a window titled ゾルベル whose transient parent
# is the main window. KWin 5 numbers a second window of a caption already shown ("ゾルベル <2>",
# with a left-to-right mark after it); KWin 6 leaves the caption as it is.
readonly LEFT_TO_RIGHT_MARK=$'\342\200\216'
VERSION_BOX=""
BOX_NUMBERED=0
version_box_is_there() {
    kwin_windows >"$WORK/windows"
    local line caption parent
    KWIN_WINDOW="" VERSION_BOX="" BOX_NUMBERED=0
    while IFS= read -r line; do
        IFS='|' read -r caption _ _ parent _ <<<"$line"
        caption=${caption//"$LEFT_TO_RIGHT_MARK"/}
        [[ $parent == "ゾルベル" && ($caption == "ゾルベル" || $caption == "ゾルベル <2>") ]] || continue
        KWIN_WINDOW=$line VERSION_BOX=${line%%|*}
        [[ $caption == "ゾルベル <2>" ]] && BOX_NUMBERED=1
        return 0
    done <"$WORK/windows"
    return 1
}
version_box_has_the_keys() { version_box_is_there && [[ ${KWIN_WINDOW##*|} == true ]]; }
no_version_box() { ! version_box_is_there; }

window_has_the_keys() {
    kwin_window_is_there "$1" || return 1
    [[ ${KWIN_WINDOW##*|} == true ]]
}

# The dialog's middle shows the dialog, not the main window's playfield.
result_on_top() {
    outer_shot native-result
    [[ $(pixel_of "$WORK/native-result.png" $((WX + WW / 2)) $((WY + WH - 8))) != "$BACKGROUND" ]]
}

native_result() {
    start_a_game
    poll "$RESULT_WAIT_S" kwin_window_is_there "結果報告" || fail "natively, no result dialog came by itself"
    expect_transient_of_main "the result dialog"
    window_frame
    poll "$WAIT_S" result_on_top || fail "natively, the result is not on the screen"
    # A click on the main window, beside the dialog.
    outer_input mousemove $((FIELD_X + 20)) $((FIELD_Y + PLAYFIELD_HEIGHT - 20)) click 1
    stays result_on_top || fail "natively, a click on the main window covered the result"
    poll "$WAIT_S" window_has_the_keys "結果報告" || fail "natively, a click on the main window took the keys from the result"
    save_shot native-result
    outer_input key Escape
    stays kwin_window_is_there "結果報告" || fail "natively, Esc closed the result dialog"
    outer_input key Return
    poll "$WAIT_S" kwin_no_window "結果報告" || fail "natively, Enter did not close the result"
    say "natively: the result tied to the main window, above it and with the keys after a click on the main window; Esc kept it, Enter closed it"
}

check_native() {
    native_main_window
    native_version_box
    native_result
    close_with_kwin "ゾルベル"
    expect_exit_0 "natively, KWin's close"
}

# ---------------------------------------------------------------------------------------
# At a scale of 2, on KWin's OpenGL scene.

# Whether KWin takes pictures of its screen itself: its screenshot effect needs its OpenGL
# scene (ScreenShot2 is there only with it).
kwin_takes_screenshots() {
    kwin_call /Effects org.kde.kwin.Effects.isEffectSupported string:screenshot | grep -q 'boolean true'
}

SHOTS_FROM=kwin
kwin_shot() {
    if [[ $SHOTS_FROM == outer ]]; then
        outer_shot "$1"
        return
    fi
    "$DEBIAN_PYTHON" "$HERE/kwinshot.py" "$WORK/$1.ppm" 0 0 "$SCREEN_W" "$SCREEN_H" >/dev/null &&
        image_convert "$WORK/$1.ppm" "$WORK/$1.png"
}

# KWin at SCALE, on its virtual backend where it takes its own pictures; otherwise in a
# window of an X server the screen's size in device pixels, whose pictures are KWin's.
start_scaled_kwin() {
    write_output_scale virtual Virtual-0
    start_kwin virtual --virtual --width "$SCREEN_W" --height "$SCREEN_H" --scale "$SCALE"
    kwin_takes_screenshots && return 0
    stop_kwin
    say "KWin's screenshot effect is not supported on its scene here (no OpenGL): at scale $SCALE it runs in a window of an X server instead"
    local device_w=$((SCREEN_W * SCALE)) device_h=$((SCREEN_H * SCALE)) output
    start_x_server "${device_w}x${device_h}x24"
    OUTER=$DISPLAY
    write_output_scale windowed-scaled X11-0
    start_kwin windowed-scaled --x11-display "$OUTER" --width "$SCREEN_W" --height "$SCREEN_H" --scale "$SCALE"
    output=$(DISPLAY=$OUTER xwininfo -root -tree | grep -c " ${device_w}x${device_h}+0+0 ") || true
    ((output >= 1)) || fail "at scale $SCALE KWin's output is not a ${device_w}x${device_h} window at 0,0 of $OUTER"
    SHOTS_FROM=outer
}

# The bar's pixels of its exact colour: a rectangle BAR_W by BAR_H playfield pixels at the
# screen's scale, with no blended pixel in it or left over.
bar_is_exact() {
    kwin_shot scaled || return 1
    BAR_BOX=$(image_convert "$WORK/scaled.png" -fill black +opaque "#$BAR_COLOUR" -format '%@' info: 2>/dev/null) || return 1
    BAR_PIXELS=$(image_convert "$WORK/scaled.png" -fill white -opaque "#$BAR_COLOUR" -fill black +opaque white \
        -format '%[fx:round(mean*w*h)]' info:)
    [[ $BAR_BOX == "$((BAR_W * SCALE))x$((BAR_H * SCALE))+"* && $BAR_PIXELS -eq $((BAR_W * BAR_H * SCALE * SCALE)) ]]
}

check_scaled() {
    launch_game
    poll "$WAIT_S" kwin_window_is_there "ゾルベル" || fail "at scale $SCALE, no main window ゾルベル (see $WORK/game.log)"
    local class
    IFS='|' read -r _ class _ <<<"$KWIN_WINDOW"
    [[ $class == io.github.zorbel.Zorbel ]] ||
        fail "at scale $SCALE the game did not start natively (its window's class is $class)"
    poll "$WAIT_S" bar_is_exact ||
        fail "at scale $SCALE the bar is not sharp: ${BAR_PIXELS:-?} pixels of its colour in ${BAR_BOX:-?}, not $((BAR_W * SCALE))x$((BAR_H * SCALE))"
    save_shot scaled
    check_scaled_playfield
    close_with_kwin "ゾルベル"
    expect_exit_0 "at scale $SCALE, KWin's close"
    say "at scale $SCALE: native by itself, the bar $BAR_BOX, every pixel of its colour"
}

# The whole playfield, found from the bar's place, checked at the screen's resolution by
# zorbel_scale_check (run natively on KWin, as the game, for the same fonts).
check_scaled_playfield() {
    local box_x box_y report
    IFS='+' read -r _ box_x box_y <<<"$BAR_BOX"
    image_convert "$WORK/scaled.png" -crop "$((PLAYFIELD_W * SCALE))x$((PLAYFIELD_HEIGHT * SCALE))+$((box_x - BAR_LEFT * SCALE))+$((box_y - BAR_TOP * SCALE))" \
        +repage "$WORK/scaled-playfield.png"
    save_shot scaled-playfield
    report=$(env XDG_RUNTIME_DIR="$KWIN_RUN" WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland \
        "$SCALE_CHECK" "$WORK/scaled-playfield.png" "$SCALE" 2>&1) ||
        fail "at scale $SCALE the playfield is not drawn at the screen's resolution: $(tr '\n' ';' <<<"$report")"
    say "at scale $SCALE: $(sed -n '2,4p' <<<"$report" | tr '\n' ' ')"
}

main() {
    read_game_arguments "$@"
    check_tools
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbel-kwin.XXXXXX")
    local started=$SECONDS
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    copy_kwin
    write_announcer

    start_x_server "${SCREEN_W}x${SCREEN_H}x24"
    OUTER=$DISPLAY
    start_kwin windowed --x11-display "$OUTER" --width "$SCREEN_W" --height "$SCREEN_H"
    [[ ${ZORBEL_KWIN_ONLY:-} == native ]] || check_x11
    check_native
    stop_kwin
    stop_process "$XVFB_PID"
    XVFB_PID=""

    start_scaled_kwin
    check_scaled
    stop_kwin
    stop_process "$XVFB_PID"
    XVFB_PID=""
    say "passed in $((SECONDS - started))s"
}

main "$@"
