#!/usr/bin/env bash
# CPU time of the real program under Xvfb, from /proc/PID/stat (utime + stime): over 10 s with
# no game running, and over one whole 15-second game (started with Enter, to the result
# dialog). An idle program must sleep: close to zero, no busy loop. The reference in the same
# run: the X server's own CPU time over the same spans.
#
#   bench/idle_cpu_bench.sh [ZORBEL_BINARY]     (default build-bench/zorbel)
#
# Prints table rows "| idle cpu | ... |" like the other benchmarks.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly ZORBEL=${1:-build-bench/zorbel}
readonly IDLE_SECONDS=10
readonly GAME_SECONDS=15
readonly SETTLE_SECONDS=1
# Idle: at most this share of one core counts as asleep (a few wake-ups a second).
readonly IDLE_GOAL_PERCENT=0.5

[[ -x $ZORBEL ]] || { echo "idle_cpu_bench: no program at $ZORBEL (build it first)" >&2; exit 2; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "idle_cpu_bench: $tool is missing" >&2; exit 2; }
done

WORK=$(mktemp -d)
XVFB_PID=""
ZORBEL_PID=""
cleanup() {
    [[ -n $ZORBEL_PID ]] && kill "$ZORBEL_PID" 2>/dev/null || true
    [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

start_xvfb() {
    local display
    for display in $(seq 90 120); do
        [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] && continue
        Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$display"
        for _ in $(seq 100); do
            xdotool getmouselocation >/dev/null 2>&1 && return 0
            sleep 0.05
        done
        kill "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    done
    echo "idle_cpu_bench: no Xvfb display could be started" >&2
    exit 2
}

# utime + stime of a process, in milliseconds. The command name in field 2 may hold spaces,
# so the fields are counted after its closing parenthesis.
cpu_ms() {
    local stat ticks
    stat=$(<"/proc/$1/stat")
    ticks=$(getconf CLK_TCK)
    awk -v s="${stat##*) }" -v t="$ticks" 'BEGIN { split(s, f, " "); printf "%.0f", (f[12] + f[13]) * 1000 / t }'
}

row() { # name, program ms, server ms, seconds, goal, verdict
    printf '| idle cpu | %s | %s ms CPU (%s%% of a core) | Xvfb %s ms | - | %s | %s |\n' "$1" "$2" \
        "$(awk -v c="$2" -v s="$4" 'BEGIN { printf "%.2f", c / (s * 10) }')" "$3" "$5" "$6"
}

start_xvfb
unset QT_QPA_PLATFORM
mkdir -m 700 "$WORK/xdg"
export XDG_RUNTIME_DIR="$WORK/xdg"

"$ZORBEL" &
ZORBEL_PID=$!
MAIN=""
for _ in $(seq 200); do
    MAIN=$(xdotool search --onlyvisible --class zorbel 2>/dev/null | head -n 1 || true)
    [[ -n $MAIN ]] && break
    sleep 0.05
done
[[ -n $MAIN ]] || { echo "idle_cpu_bench: the main window never showed" >&2; exit 1; }
sleep "$SETTLE_SECONDS"

IDLE_START=$(cpu_ms "$ZORBEL_PID")
SERVER_START=$(cpu_ms "$XVFB_PID")
sleep "$IDLE_SECONDS"
IDLE_MS=$(($(cpu_ms "$ZORBEL_PID") - IDLE_START))
SERVER_IDLE_MS=$(($(cpu_ms "$XVFB_PID") - SERVER_START))

GAME_START=$(cpu_ms "$ZORBEL_PID")
SERVER_START=$(cpu_ms "$XVFB_PID")
xdotool windowfocus --sync "$MAIN" key Return
sleep "$GAME_SECONDS"
sleep 0.5 # past the limit: the result dialog is up
GAME_MS=$(($(cpu_ms "$ZORBEL_PID") - GAME_START))
SERVER_GAME_MS=$(($(cpu_ms "$XVFB_PID") - SERVER_START))
DIALOG=$(xdotool search --onlyvisible --class zorbel 2>/dev/null | grep -vx "$MAIN" | head -n 1 || true)

IDLE_PERCENT=$(awk -v c="$IDLE_MS" -v s="$IDLE_SECONDS" 'BEGIN { printf "%.2f", c / (s * 10) }')
IDLE_VERDICT=$(awk -v p="$IDLE_PERCENT" -v g="$IDLE_GOAL_PERCENT" 'BEGIN { print (p <= g) ? "met" : "NOT met" }')
row "no game, ${IDLE_SECONDS} s" "$IDLE_MS" "$SERVER_IDLE_MS" "$IDLE_SECONDS" "<= ${IDLE_GOAL_PERCENT}% of a core" \
    "$IDLE_VERDICT"
row "one ${GAME_SECONDS} s game (result dialog seen: $([[ -n $DIALOG ]] && echo yes || echo no))" "$GAME_MS" \
    "$SERVER_GAME_MS" "$GAME_SECONDS" "-" "-"

if [[ -n $DIALOG ]]; then
    xdotool windowfocus --sync "$DIALOG" key Return
    sleep 0.3
fi
xdotool windowfocus --sync "$MAIN" key alt+s
sleep 0.3
xdotool key x
for _ in $(seq 100); do
    kill -0 "$ZORBEL_PID" 2>/dev/null || break
    sleep 0.05
done
if kill -0 "$ZORBEL_PID" 2>/dev/null; then
    echo "idle_cpu_bench: the window did not close from its menu" >&2
    exit 1
fi
wait "$ZORBEL_PID" || true
ZORBEL_PID=""
