#!/usr/bin/env bash
# Builds the rules fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time:
#   fuzz/run.sh [SECONDS]      (default 60)
# Exits non-zero when the fuzzer finds a crash, a broken invariant or undefined behaviour; the
# input that did it is left in build-fuzz/artifacts/. The corpus grows in build-fuzz/corpus/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly SECONDS_TO_RUN=${1:-60}
readonly BUILD_DIR=build-fuzz
readonly CORPUS=$BUILD_DIR/corpus
readonly ARTIFACTS=$BUILD_DIR/artifacts
# Inputs longer than this only repeat what shorter ones reach, ever more slowly.
readonly MAX_INPUT_BYTES=2048

if ! [[ $SECONDS_TO_RUN =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS]   (a whole number above 0)" >&2
    exit 2
fi

# Same reason as in test.sh: sanitizer runtimes can fail to start on kernels that randomise
# more address bits than they expect; turning the randomisation off hides no finding.
without_aslr() {
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        setarch "$(uname -m)" -R "$@"
    else
        "$@"
    fi
}

CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --parallel 2

mkdir -p "$CORPUS" "$ARTIFACTS"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
without_aslr "./$BUILD_DIR/rules_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_INPUT_BYTES" \
    -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$CORPUS"
