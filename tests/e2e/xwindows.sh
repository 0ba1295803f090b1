# shellcheck shell=bash
# What the X server says of the game's windows, for the checks that run it under a window
# manager (wm.sh under openbox, wayland.sh under mutter's XWayland, kwin.sh under KWin's
# Xwayland): windows by name, their properties, their outer frames and the actions they
# allow, the screen's pixels and the menus that have dropped down; and for a compositor
# nested in an outer X server (OUTER), its screen and input there and the playfield on it.
# Source it after lib.sh (poll, say, fail); it reads SCREEN_W, SCREEN_H and WAIT_S of the
# script that sources it. It names the game's own layout once for them all.

# The game's layout, in its pixels: the playfield and START! on it; the menu bar's ヘルプ(H)
# and a point inside the menu it drops down (its one item, バージョン情報(A)), in the main
# window's client pixels.
# shellcheck disable=SC2034  # read by the scripts that source this file
readonly PLAYFIELD_W=500 PLAYFIELD_HEIGHT=356
# shellcheck disable=SC2034
readonly START_X=237 START_Y=108 # the middle of START!, in playfield pixels
# A point of START! up and left of its middle: a compositor draws the pointer on the
# screen, and the pointer clicked the middle, pointing up and left.
readonly START_PROBE_X=210 START_PROBE_Y=100
readonly BACKGROUND=c8ffff
# shellcheck disable=SC2034
readonly HELP_X=118 HELP_Y=9 HELP_ITEM_X=160 HELP_ITEM_Y=30

# The ids of the visible windows with exactly this name. mutter from 44 on draws the frames
# in a client of its own (mutter-x11-frames), whose frame windows carry their client's title:
# a window that names the window it frames (_MUTTER_FRAME_FOR) is not the game's.
windows_named() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        xprop -id "$id" -notype _MUTTER_FRAME_FOR 2>/dev/null | grep -q 'window id' || echo "$id"
    done
}

# The first visible window named NAME other than the windows listed after it, once it is
# there.
NEW_WINDOW=""
new_window_is_there() {
    local name=$1 id
    shift
    for id in $(windows_named "$name"); do
        [[ " $* " == *" $id "* ]] && continue
        NEW_WINDOW=$id
        return 0
    done
    return 1
}

wait_for_new_window() {
    local seconds=$1
    shift
    NEW_WINDOW=""
    poll "$seconds" new_window_is_there "$@" || return 1
    echo "$NEW_WINDOW"
}

no_window_named() { [[ -z $(windows_named "$1") ]]; }

# One property of a window as xprop prints it, without its name: "ゾルベル", or
# "zorbel", "zorbel".
property() {
    xprop -id "$1" -notype "$2" 2>/dev/null | sed -n "s/^$2 = //p"
}

# Sets FX, FY, FW, FH to a window's outer frame and CX, CY, CW, CH to its client area, from
# the client area and the frame's extents; fails while the window manager has not framed it.
frame_of() {
    local id=$1 info extents left right top bottom
    extents=$(property "$id" _NET_FRAME_EXTENTS)
    [[ -n $extents ]] || return 1
    IFS=', ' read -r left right top bottom <<<"$extents"
    info=$(xwininfo -id "$id") || return 1
    local cx cy cw ch
    cx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    cy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    cw=$(sed -n 's/^ *Width: *//p' <<<"$info")
    ch=$(sed -n 's/^ *Height: *//p' <<<"$info")
    FX=$((cx - left)) FY=$((cy - top)) FW=$((cw + left + right)) FH=$((ch + top + bottom))
    # shellcheck disable=SC2034  # read by the scripts that source this file
    CX=$cx CY=$cy CW=$cw CH=$ch
}

within_a_pixel() { (($1 - $2 <= 1 && $2 - $1 <= 1)); }

# Whether the window's frame is at X,Y, within a pixel.
frame_is_at() {
    frame_of "$1" || return 1
    within_a_pixel "$FX" "$2" && within_a_pixel "$FY" "$3"
}

# Whether the window's frame is centred on the screen, within a pixel.
frame_is_centred() {
    frame_of "$1" || return 1
    within_a_pixel "$FX" $(((SCREEN_W - FW) / 2)) && within_a_pixel "$FY" $(((SCREEN_H - FH) / 2))
}

expect_centred() {
    local id=$1 what=$2
    poll "$WAIT_S" frame_is_centred "$id" ||
        fail "$what: frame ${FW:-?}x${FH:-?} at ${FX:-?},${FY:-?}, not centred on the ${SCREEN_W}x${SCREEN_H} screen" \
            "(centred: $(((SCREEN_W - ${FW:-0}) / 2)),$(((SCREEN_H - ${FH:-0}) / 2)))"
    say "$what: frame ${FW}x${FH} at ${FX},${FY}, centred"
}

expect_title() {
    local id=$1 title=$2 shown
    shown=$(property "$id" _NET_WM_NAME)
    [[ $shown == "\"$title\"" ]] || fail "the title bar reads $shown, not \"$title\""
}

# What the frame's buttons can do, as the window manager allows them: those named must be
# there, those after -- must not.
expect_actions() {
    local id=$1 what=$2 actions action wanted=1
    shift 2
    actions=$(property "$id" _NET_WM_ALLOWED_ACTIONS)
    for action in "$@"; do
        if [[ $action == -- ]]; then
            wanted=0
            continue
        fi
        if ((wanted)); then
            [[ $actions == *"_NET_WM_ACTION_$action"* ]] || fail "$what cannot $action ($actions)"
        else
            [[ $actions != *"_NET_WM_ACTION_$action"* ]] || fail "$what can $action ($actions)"
        fi
    done
}

pixel_of() {
    image_convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | tr 'A-F' 'a-f'
}

# A menu that has dropped down is a window of the game's own that the window manager does
# not manage (override-redirect).
popup_is_open() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^zorbel$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}

no_other_window_named() {
    ! new_window_is_there "$@"
}

# ---------------------------------------------------------------------------------------
# A compositor nested in the outer X server: its output is a window there, the size of the
# screen at 0,0, and its input comes through that server.

outer_shot() { DISPLAY=$OUTER import -window root "$WORK/$1.png"; }
outer_input() { DISPLAY=$OUTER xdotool "$@"; }

# The playfield's place on a screen picture: FIELD_X, FIELD_Y, from the bounding box of its
# background colour (START! and the texts lie inside it).
playfield_in() {
    local box w h
    box=$(image_convert "$1" -fill black +opaque "#$BACKGROUND" -trim -format '%w %h %X %Y' info: 2>/dev/null) || return 1
    read -r w h FIELD_X FIELD_Y <<<"$box"
    FIELD_X=${FIELD_X#+} FIELD_Y=${FIELD_Y#+}
    ((w == PLAYFIELD_W && h == PLAYFIELD_HEIGHT))
}

playfield_is_shown() {
    outer_shot screen
    playfield_in "$WORK/screen.png"
}

start_hidden() {
    outer_shot probe
    [[ $(pixel_of "$WORK/probe.png" "$((FIELD_X + START_PROBE_X))" "$((FIELD_Y + START_PROBE_Y))") == "$BACKGROUND" ]]
}
start_shown() { ! start_hidden; }

# ---------------------------------------------------------------------------------------
# openbox, the window manager of wm.sh and scale.sh (WM_PID, WAIT_S and WORK are theirs)

wm_is_ready() {
    local check
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    [[ -n $check ]] && xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}

# openbox with its packaged settings only: a configuration of the user's own could change
# the theme, the title bar's buttons or the placement.
start_window_manager() {
    mkdir -p "$WORK/config"
    XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    poll "$WAIT_S" wm_is_ready || fail "openbox did not come up (see $WORK/openbox.log)"
    say "openbox $(openbox --version | sed -n '1s/^Openbox //p') manages $DISPLAY"
}

# The game, openbox and the X server stopped, the work kept as the check ended (GAME_PID is
# theirs too).
stop_openbox_session() {
    stop_process "$GAME_PID"
    stop_process "$WM_PID"
    stop_process "$XVFB_PID"
    finish_work "screenshots and logs"
}
