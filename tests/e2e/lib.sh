# shellcheck shell=bash
# What the end-to-end checks share: their messages, their arguments, a scratch folder that is
# kept after a failure, stopping what they started, the tools they need, polling, the game's
# exit, the pictures they save, and a private X server.
# A check sets E2E_NAME before it sources this file, makes WORK, and calls finish_work (after
# stopping its own processes) from its exit trap. The waits on the game read GAME_PID,
# WAIT_S and KEEPS_S of the check.

say() { printf '%s: %s\n' "$E2E_NAME" "$*"; }
fail() {
    printf '%s: FAILED: %s\n' "$E2E_NAME" "$*" >&2
    KEEP_WORK=1
    exit 1
}

WORK=""
KEEP_WORK=0
XVFB_PID=""
# How often a wait looks again at what it waits for.
E2E_POLL_S=0.05

stop_process() {
    [[ -n $1 ]] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Compositors start helpers of their own (dbus-daemon, Xwayland): each is started as the
# leader of a process group, and the whole group is stopped.
stop_group() {
    [[ -n $1 ]] || return 0
    kill -TERM -- "-$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Reads a check's arguments, PATH-TO-ZORBEL [SCREENSHOT-DIR], into GAME and SHOTS_DIR (made
# here; empty without one).
read_game_arguments() {
    [[ $# -ge 1 && $# -le 2 ]] || { echo "usage: $0 PATH-TO-ZORBEL [SCREENSHOT-DIR]" >&2; exit 2; }
    [[ -x $1 ]] || fail "no game program at $1"
    # shellcheck disable=SC2034  # read by the scripts that source this file
    GAME=$(realpath "$1")
    SHOTS_DIR=""
    if [[ $# -eq 2 ]]; then
        SHOTS_DIR=$(realpath -m "$2")
        mkdir -p "$SHOTS_DIR"
    fi
}

# Keeps the picture $WORK/NAME.png in SHOTS_DIR, if there is one, with SHOT_PREFIX before
# its name.
save_shot() {
    [[ -z $SHOTS_DIR ]] || cp "$WORK/$1.png" "$SHOTS_DIR/${SHOT_PREFIX:-}$1.png"
}

# Removes the scratch folder, or after a failure keeps it and says so; $1 names its content.
finish_work() {
    [[ -n $WORK ]] || return 0
    if [[ $KEEP_WORK -eq 1 ]]; then
        say "$1 kept in $WORK"
    else
        rm -rf "$WORK"
    fi
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 ||
            fail "$tool is missing (scripts/install-deps.sh test installs it)"
    done
}

# ImageMagick's converter is `magick` in ImageMagick 7 (Debian 13), which keeps `convert` only
# as a deprecated name, and `convert` in ImageMagick 6 (Debian 12), which has no `magick`: the
# one this system has does the work (and is what the scripts require).
IMAGE_CONVERT=convert
command -v magick >/dev/null 2>&1 && IMAGE_CONVERT=magick
readonly IMAGE_CONVERT
image_convert() { "$IMAGE_CONVERT" "$@"; }

# Runs CHECK (a command and its arguments) until it succeeds or SECONDS seconds pass.
poll() {
    local seconds=$1 started=$SECONDS
    shift
    until "$@"; do
        ((SECONDS - started < seconds)) || return 1
        sleep "$E2E_POLL_S"
    done
}

# Watches for KEEPS_S seconds that CHECK stays true.
stays() {
    local started=$SECONDS
    while ((SECONDS - started < KEEPS_S)); do
        "$@" || return 1
        sleep "$E2E_POLL_S"
    done
}

game_has_ended() { ! kill -0 "$GAME_PID" 2>/dev/null; }

# Expects the game to end by itself with exit code 0 after what $1 names did; $2, the game's
# log if given, tells whether the game had to cut a teardown that hung (Qt's Wayland client).
expect_exit_0() {
    poll "$WAIT_S" game_has_ended || fail "$1 did not end the program"
    local status=0
    wait "$GAME_PID" || status=$?
    GAME_PID=""
    ((status == 0)) || fail "$1 ended the program with exit code $status"
    if [[ -n ${2:-} ]] && grep -q "held the program" "$2"; then
        say "$1 ended the program with exit code 0, once its bound had cut Qt's teardown short"
    else
        say "$1 ended the program with exit code 0"
    fi
}

x_server_reported() {
    [[ -s $WORK/display ]] || { kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start (see $WORK/xvfb.log)"; return 1; }
}

# Starts Xvfb with one screen of $1 (WIDTHxHEIGHTxDEPTH) and exports DISPLAY. Xvfb picks a
# free display itself and writes its number once it takes connections.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    poll 10 x_server_reported || fail "Xvfb did not report its display (see $WORK/xvfb.log)"
    DISPLAY=":$(head -n 1 "$WORK/display")"
    export DISPLAY
    say "Xvfb on $DISPLAY"
}
