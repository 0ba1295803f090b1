# shellcheck shell=bash
# What the X server says of the game's windows, for the checks that run it under a window
# manager (wm.sh under openbox, wayland.sh under mutter's XWayland): windows by name, their
# properties, their outer frames, the screen's pixels and the menus that have dropped down.
# Source it after lib.sh (poll, say, fail); it reads SCREEN_W, SCREEN_H and WAIT_S of the
# script that sources it.

# The ids of the visible windows with exactly this name.
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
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

pixel_of() {
    convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | tr 'A-F' 'a-f'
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
