# What the end-to-end checks share: their messages, a scratch folder that is kept after a
# failure, stopping what they started, the tools they need, polling, and a private X server.
# A check sets E2E_NAME before it sources this file, makes WORK, and calls finish_work (after
# stopping its own processes) from its exit trap.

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

# Runs CHECK (a command and its arguments) until it succeeds or SECONDS seconds pass.
poll() {
    local seconds=$1 started=$SECONDS
    shift
    until "$@"; do
        ((SECONDS - started < seconds)) || return 1
        sleep "$E2E_POLL_S"
    done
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
