#!/usr/bin/env bash
# Start-up and memory of the real program under Xvfb, measured from outside (the program has
# no flags and reads no environment for this):
#   1. the time from process start to the main window mapped, and to its first frame painted
#      (the green bar seen in the window's pixels), the median of RUNS starts;
#   2. the peak resident memory over one whole 15-second game: started with Enter, left to run
#      to the result dialog, the dialog closed with Enter and the window closed from its menu.
# The reference in the same run: one round trip to the X server (an XSync of the probe) beside
# the time to the window, and the time to the window beside the time to the first frame.
#
#   bench/startup_bench.sh [ZORBEL_BINARY] [RUNS]     (default build-bench/zorbel, 10 runs)
#
# Prints table rows "| startup | ... |" like the other benchmarks.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly ZORBEL=${1:-build-bench/zorbel}
readonly RUNS=${2:-10}
readonly GAME_SECONDS=15
readonly BAR_GREEN="16 200 32"

[[ -x $ZORBEL ]] || { echo "startup_bench: no program at $ZORBEL (build it first)" >&2; exit 2; }
for tool in Xvfb xdotool cc; do
    command -v "$tool" >/dev/null || { echo "startup_bench: $tool is missing" >&2; exit 2; }
done

WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
    [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The probe starts the program itself, so that "process start" is its own fork, and then polls
# the X server every half millisecond: first for a mapped top-level window of the playfield's
# size, then for a pixel of the bar's green inside it.
cat >"$WORK/probe.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* A viewable child of the root at least as large as the playfield: the main window. */
static Window find_main_window(Display *d)
{
    Window root_ret, parent, *children = NULL, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width >= 500 &&
            a.height >= 356)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

/* Whether the bar's green shows in column 250 of the window, rows 150 to 280 (the menu bar's
   height is not known here, the bar lies 160 to 199 below it). */
static int bar_painted(Display *d, Window w, int r, int g, int b)
{
    XImage *img = XGetImage(d, w, 250, 150, 1, 130, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int seen = 0;
    for (int y = 0; y < 130 && !seen; ++y) {
        unsigned long p = XGetPixel(img, 0, y);
        seen = (int)((p >> 16) & 0xff) == r && (int)((p >> 8) & 0xff) == g && (int)(p & 0xff) == b;
    }
    XDestroyImage(img);
    return seen;
}

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    Display *d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    double sync_start = now_ms();
    XSync(d, False);
    double sync_ms = now_ms() - sync_start;
    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        execl(argv[1], argv[1], (char *)NULL);
        _exit(127);
    }
    Window w = 0;
    double mapped = -1, painted = -1;
    while (now_ms() - start < 20000 && painted < 0) {
        if (!w && (w = find_main_window(d)))
            mapped = now_ms() - start;
        if (w && bar_painted(d, w, atoi(argv[2]), atoi(argv[3]), atoi(argv[4])))
            painted = now_ms() - start;
        usleep(500);
    }
    printf("%.2f %.2f %.3f\n", mapped, painted, sync_ms);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    return painted < 0;
}
EOF
cc -O2 -o "$WORK/probe" "$WORK/probe.c" -lX11 || { echo "startup_bench: cannot build the X probe (libx11-dev?)" >&2; exit 2; }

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
    echo "startup_bench: no Xvfb display could be started" >&2
    exit 2
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start_xvfb
unset QT_QPA_PLATFORM
mkdir -m 700 "$WORK/xdg"
export XDG_RUNTIME_DIR="$WORK/xdg"

: >"$WORK/starts"
for _ in $(seq "$RUNS"); do
    # shellcheck disable=SC2086  # the colour is three words on purpose
    "$WORK/probe" "$ZORBEL" $BAR_GREEN >>"$WORK/starts" || { echo "startup_bench: no frame seen" >&2; exit 1; }
done
MAPPED=$(awk '{ print $1 }' "$WORK/starts" | median)
PAINTED=$(awk '{ print $2 }' "$WORK/starts" | median)
PAINTED_MAX=$(awk '{ print $2 }' "$WORK/starts" | sort -g | tail -n 1)
SYNC=$(awk '{ print $3 }' "$WORK/starts" | median)

# One whole game under /usr/bin/time for the peak resident set.
visible_windows() { xdotool search --onlyvisible --class zorbel 2>/dev/null || true; }
/usr/bin/time -v -o "$WORK/time.txt" "$ZORBEL" &
TIME_PID=$!
MAIN=""
for _ in $(seq 200); do
    MAIN=$(visible_windows | head -n 1)
    [[ -n $MAIN ]] && break
    sleep 0.05
done
[[ -n $MAIN ]] || { echo "startup_bench: the main window never showed" >&2; exit 1; }
ZORBEL_PID=$(xdotool getwindowpid "$MAIN")
xdotool windowfocus --sync "$MAIN" key Return
sleep $((GAME_SECONDS + 1))
DIALOG=$(visible_windows | grep -vx "$MAIN" | head -n 1 || true)
DIALOG_SEEN=no
if [[ -n $DIALOG ]]; then
    DIALOG_SEEN=yes
    xdotool windowfocus --sync "$DIALOG" key Return
    sleep 0.5
fi
xdotool windowfocus --sync "$MAIN" key alt+s
sleep 0.3
xdotool key x
for _ in $(seq 100); do
    kill -0 "$TIME_PID" 2>/dev/null || break
    sleep 0.05
done
CLOSED=yes
if kill -0 "$TIME_PID" 2>/dev/null; then
    CLOSED="no (killed)"
    kill -TERM "$ZORBEL_PID" 2>/dev/null || true
fi
wait "$TIME_PID" || true
PEAK_KB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time.txt")

printf '| startup | process start to main window mapped (median of %d) | %s ms | one X round trip %s ms | - | - | - |\n' \
    "$RUNS" "$MAPPED" "$SYNC"
printf '| startup | process start to first frame painted (median of %d, max %s ms) | %s ms | window mapped at %s ms | %s | - | - |\n' \
    "$RUNS" "$PAINTED_MAX" "$PAINTED" "$MAPPED" "$(awk -v p="$PAINTED" -v m="$MAPPED" 'BEGIN { printf "%.2f", p / m }')"
printf '| startup | peak resident memory, one whole game (dialog seen: %s, closed by its menu: %s) | %s MiB | - | - | - | - |\n' \
    "$DIALOG_SEEN" "$CLOSED" "$(awk -v k="$PEAK_KB" 'BEGIN { printf "%.1f", k / 1024 }')"
