#!/usr/bin/env bash
# The cost of one frame of the page in WebAssembly against the same C++ built natively, in one
# run: builds bench/page_frame_bench.cpp natively at -O2 (the desktop program's default build,
# RelWithDebInfo) and with emscripten at the page's flags (Release) where missing, then runs
# them in turn, natively and in headless Chromium, each composing only what changed and each
# composing every frame whole (--whole), three times over, so that a change in the machine's
# load touches all alike. Prints the medians, the WebAssembly's ratio to native against the
# aim, and each build's changed composition against its whole one. All four must end on the
# same frame.
#
#   bench/page_frame_bench.sh [BUILD_DIR]     (build-page-bench by default; about a minute)
#
# NATIVE_BUILD_TYPE=Release sets the WebAssembly beside a native -O3 build instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD_DIR=${1:-build-page-bench}
readonly NATIVE_BUILD_TYPE=${NATIVE_BUILD_TYPE:-RelWithDebInfo}
readonly NATIVE_DIR=$BUILD_DIR/native-$NATIVE_BUILD_TYPE
readonly WASM_DIR=$BUILD_DIR/wasm
readonly PASSES=3
readonly AIM=2.0

# Debian's emscripten runs its JavaScript optimiser on Debian's own node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
[ -d tests/web/node_modules/playwright-core ] || (cd tests/web && npm ci --no-audit --no-fund >/dev/null)
[ -f "$NATIVE_DIR/build.ninja" ] ||
    cmake -S web -B "$NATIVE_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$NATIVE_BUILD_TYPE" -DZORBEL_PAGE_BENCH=ON >/dev/null
[ -f "$WASM_DIR/build.ninja" ] ||
    emcmake cmake -S web -B "$WASM_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORBEL_PAGE_BENCH=ON >/dev/null 2>&1
for dir in "$NATIVE_DIR" "$WASM_DIR"; do
    nice cmake --build "$dir" --target page_frame_bench >"$dir/bench.log" 2>&1 ||
        { echo "page_frame_bench: the build failed; see $dir/bench.log" >&2; exit 1; }
done

median_of() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { sed -n "s/^page frame: $1//p"; } # the rest of the bench's line that starts so
median_us() { # the median of one run's rounds, which must be there
    local us
    us=$(field 'us per frame, median ' | cut -d, -f1)
    [[ $us =~ ^[0-9.]+$ ]] || { echo "page_frame_bench: $1 printed no time" >&2; exit 1; }
    echo "$us"
}

NATIVE=() WASM=() NATIVE_WHOLE=() WASM_WHOLE=() HASHES=()
for _ in $(seq "$PASSES"); do
    for mode in changed whole; do
        flag=()
        [ "$mode" = whole ] && flag=(--whole)
        native=$("$NATIVE_DIR/bench/page_frame_bench" "${flag[@]}")
        wasm=$(node bench/page_frame_bench.mjs "$WASM_DIR/bench" "${flag[@]}")
        if [ "$mode" = whole ]; then
            NATIVE_WHOLE+=("$(median_us native <<<"$native")")
            WASM_WHOLE+=("$(median_us wasm <<<"$wasm")")
        else
            NATIVE+=("$(median_us native <<<"$native")")
            WASM+=("$(median_us wasm <<<"$wasm")")
        fi
        HASHES+=("$(field 'last frame ' <<<"$native")" "$(field 'last frame ' <<<"$wasm")")
    done
done
if [ "$(printf '%s\n' "${HASHES[@]}" | sort -u | wc -l)" -ne 1 ]; then
    echo "page_frame_bench: the builds or the compositions ended on different frames: ${HASHES[*]}" >&2
    exit 1
fi

echo "page frame, $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg): $(field '' <<<"$native" | head -1 | sed 's/, each frame composed whole//')"
echo "native ($NATIVE_BUILD_TYPE), us per frame, median of each pass: only what changed ${NATIVE[*]}; whole ${NATIVE_WHOLE[*]}"
echo "wasm ($(field 'in ' <<<"$wasm")), us per frame, median of each pass: only what changed ${WASM[*]}; whole ${WASM_WHOLE[*]}"
median() { printf '%s\n' "$@" | median_of; }
native=$(median "${NATIVE[@]}")
wasm=$(median "${WASM[@]}")
native_whole=$(median "${NATIVE_WHOLE[@]}")
wasm_whole=$(median "${WASM_WHOLE[@]}")
awk -v n="$native" -v w="$wasm" -v nw="$native_whole" -v ww="$wasm_whole" -v aim="$AIM" 'BEGIN {
    printf "only what changed: native %.1f us, wasm %.1f us a frame: ratio %.2f, aim <= %.1f: %s\n", n, w, w / n, aim, (w / n <= aim) ? "met" : "NOT met"
    printf "whole: native %.1f us, wasm %.1f us a frame: ratio %.2f\n", nw, ww, ww / nw
    printf "only what changed / whole: native %.2f, wasm %.2f\n", n / nw, w / ww }'
