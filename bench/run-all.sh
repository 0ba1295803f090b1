#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release) if needed and runs them all, printing one
# table. Every row sets its measure beside a reference taken in the same run, since this
# machine is noisy: compare the ratios rather than the raw times.
#
#   bench/run-all.sh                 (about two and a half minutes: the timer runs 15 s three times)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly BUILD_DIR=build-bench
readonly BENCH_DIR=$BUILD_DIR/bench
readonly TIMER_SECONDS=15

# Warnings are not errors here: GCC 12 at -O3 warns falsely (-Wrestrict) in a test's std::string
# code, and the normal build already holds the code to zero warnings at -O2.
mkdir -p "$BUILD_DIR"
bash scripts/build.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DZORBEL_SANITIZE= -DZORBEL_TESTS=ON \
    -DZORBEL_BENCH=ON -DZORBEL_WERROR=OFF >"$BUILD_DIR/build.log" 2>&1 ||
    { echo "run-all: the build failed; see $BUILD_DIR/build.log" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

ROWS=()
collect() { # runs one benchmark and keeps its table rows
    local output
    output=$("$@" 2>/dev/null) || { echo "run-all: $* failed" >&2; exit 1; }
    mapfile -t -O "${#ROWS[@]}" ROWS < <(grep '^| ' <<<"$output")
}

# The timer benchmark prints a table of its own; its rows are turned into this table's.
timer_rows() {
    "$BENCH_DIR/timer_bench" --seconds "$TIMER_SECONDS" 2>/dev/null | awk '
        /^timeSetEvent \+ period 1/        { mm = $0 }
        /^QTimer Qt::PreciseTimer/         { qt = $0 }
        /^Under load: /                    { busy = $3 }
        /^loaded timeSetEvent rt/          { rt = $0 }
        /^loaded timeSetEvent default/     { def = $0 }
        /^loaded clock_nanosleep/          { bare = $0 }
        /^real-time priority for the timer thread: / { sub(/^real-time priority for the timer thread: /, ""); prio = $0 }
        /^aim, p99 under load/             { met = ($0 ~ /NOT met$/) ? "NOT met" : "met"; match($0, /<= [0-9.]+ ms/); aim = substr($0, RSTART, RLENGTH) }
        function tail(line, n,   f, c) { c = split(line, f, " "); return f[c - n] }
        END {
            printf "| timer | 33 ms tick lateness, timeSetEvent (median / p99 / max / drift ms) | %s / %s / %s / %s | QTimer precise: %s / %s / %s / %s | - | - | - |\n",
                tail(mm, 3), tail(mm, 2), tail(mm, 1), tail(mm, 0), tail(qt, 3), tail(qt, 2), tail(qt, 1), tail(qt, 0)
            printf "| timer | under load (%s busy threads), timeSetEvent at real-time priority, %s (median / p99 / max ms) | %s / %s / %s | same, priority refused: %s / %s / %s; bare clock_nanosleep: %s / %s / %s | - | p99 %s | %s |\n",
                busy, prio, tail(rt, 3), tail(rt, 2), tail(rt, 1), tail(def, 3), tail(def, 2), tail(def, 1),
                tail(bare, 3), tail(bare, 2), tail(bare, 1), aim, met
        }'
}

collect "$BENCH_DIR/frame_bench"
collect "$BENCH_DIR/alloc_bench"
collect "$BENCH_DIR/endgame_bench"
collect "$BENCH_DIR/input_bench"
collect timer_rows
collect env -u QT_QPA_PLATFORM bash bench/startup_bench.sh "$BUILD_DIR/zorbel"
collect env -u QT_QPA_PLATFORM bash bench/idle_cpu_bench.sh "$BUILD_DIR/zorbel"

echo "Zorbel benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| bench | measure | value | reference (same run) | ratio | goal | result |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
