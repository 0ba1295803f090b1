#!/usr/bin/env bash
# Sets up a Debian 13 (trixie) or Debian 12 (bookworm) machine for testing Zorbel and runs
# every check, stopping at the first failure. The stages that catch most soonest come first: the normal build with its tests, the
# game played on a real X server (bare, and under a window manager), read as a screen reader
# reads it (AT-SPI), and played on Wayland compositors (mutter with XWayland, sway, KDE's KWin), the decimal separator
# under a German locale, the page built with emscripten and played in Chromium, then in
# Firefox and WebKit, and a fuzz run of the rules; then the same tests under
# AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer; the Debian
# package last. The page and the package are each built a second time from a second copy of
# the source, in another folder, as another user, and must come out the same, byte for byte.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
readonly ROOT=$PWD

readonly NORMAL_DIR=build
readonly ASAN_DIR=build-asan
readonly TSAN_DIR=build-tsan
readonly WEB_DIR=build-web
readonly SUPPRESSIONS="$ROOT/tests/sanitizers"
readonly E2E_SCRIPT=tests/e2e/run.sh
# The sanitized builds only run the tests: light optimisation and line tables (enough for the
# sanitizers' stack traces) build them in about half the time of -O2 -g. The normal build keeps
# -O2, where the compiler's flow-dependent warnings show up.
readonly SANITIZED_FLAGS="-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

# A suppression file is used only when it exists; it may name only frames inside system
# libraries (Qt, glib, fontconfig), never this program's code.
suppressions_option() {
    [[ -f $SUPPRESSIONS/$1 ]] && printf ':suppressions=%s' "$SUPPRESSIONS/$1"
    return 0
}
LSAN_SUPPRESSIONS=$(suppressions_option lsan.supp)
readonly LSAN_SUPPRESSIONS

readonly ASAN_ENV=(
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=${LSAN_SUPPRESSIONS#:}"
)
readonly TSAN_ENV=(
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=7$(suppressions_option tsan.supp)"
)

# shellcheck source=scripts/utf8-locale.sh
source scripts/utf8-locale.sh

TIMINGS=()
LAST_CTEST_TOTAL=""

say() { printf 'test.sh: %s\n' "$*"; }

minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# Runs one stage and records its time; the first stage that fails ends the whole run.
# Each stage is one command (or a function whose steps return on failure), since bash
# ignores set -e inside a command whose status is tested.
stage() {
    local name=$1 started=$SECONDS status=0
    shift
    say "---- $name"
    "$@" || status=$?
    local took
    took=$(minutes $((SECONDS - started)))
    if [[ $status -ne 0 ]]; then
        say "FAILED: $name (exit status $status, after $took)"
        exit 1
    fi
    say "$name took $took"
    TIMINGS+=("$(printf '%-28s %s' "$name" "$took")")
}

# GCC 12's sanitizer runtimes can fail to start on kernels that randomise more address bits
# than they expect (vm.mmap_rnd_bits above 28). Turning the randomisation off for the tests
# keeps them working there, wherever the system allows it; it hides no finding.
without_aslr() {
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        setarch "$(uname -m)" -R "$@"
    else
        "$@"
    fi
}

# ctest with its report kept, so that its closing line can be repeated at the very end. Two
# tests run at once; those that measure time are marked to run alone (tests/CMakeLists.txt).
run_ctest() {
    local dir=$1 log="$1/ctest-output.log"
    shift
    without_aslr env "$@" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j2 \
        2>&1 | tee "$log" || return 1
    LAST_CTEST_TOTAL=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -n 1)
}

run_e2e() {
    if [[ ! -f $E2E_SCRIPT ]]; then
        say "no $E2E_SCRIPT yet; nothing to run"
        return 0
    fi
    bash "$E2E_SCRIPT" "$ROOT/$NORMAL_DIR/zorbel"
}

main() {
    local started=$SECONDS
    use_utf8_locale
    stage "install test packages" bash scripts/install-deps.sh test

    stage "normal build" bash scripts/build.sh "$NORMAL_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZORBEL_SANITIZE= -DZORBEL_WERROR=ON -DZORBEL_TESTS=ON -DZORBEL_BENCH=ON
    stage "normal tests" run_ctest "$NORMAL_DIR"
    stage "end-to-end" run_e2e
    stage "window manager" bash tests/e2e/wm.sh "$ROOT/$NORMAL_DIR/zorbel"
    stage "screen scales" bash tests/e2e/scale.sh "$ROOT/$NORMAL_DIR/zorbel"
    stage "fractional scales (Wayland)" bash tests/e2e/fractional.sh "$ROOT/$NORMAL_DIR/zorbel"
    stage "screen reader (AT-SPI)" bash tests/e2e/atspi.sh "$ROOT/$NORMAL_DIR/zorbel"
    stage "Wayland (mutter, sway)" bash tests/e2e/wayland.sh "$ROOT/$NORMAL_DIR/zorbel"
    stage "KWin" bash tests/e2e/kwin.sh "$ROOT/$NORMAL_DIR/zorbel"
    stage "locale" bash tests/e2e/locale.sh "$ROOT/$NORMAL_DIR"
    stage "page build" bash web/build.sh "$WEB_DIR"
    stage "page reproducible" bash tests/repro/page.sh "$ROOT/$WEB_DIR"
    stage "page in Chromium" bash tests/web/run.sh "$ROOT/$WEB_DIR/page"
    stage "page in Firefox and WebKit" bash tests/web/engines/run.sh "$ROOT/$WEB_DIR/page"
    stage "fuzz the rules (60 s)" bash fuzz/run.sh 60

    stage "ASan+UBSan build" bash scripts/build.sh "$ASAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "$SANITIZED_FLAGS" -DZORBEL_SANITIZE=address -DZORBEL_WERROR=ON \
        -DZORBEL_TESTS=ON -DZORBEL_BENCH=OFF
    stage "ASan+UBSan tests" run_ctest "$ASAN_DIR" "${ASAN_ENV[@]}"

    stage "TSan build" bash scripts/build.sh "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "$SANITIZED_FLAGS" -DZORBEL_SANITIZE=thread -DZORBEL_WERROR=ON \
        -DZORBEL_TESTS=ON -DZORBEL_BENCH=OFF
    stage "TSan tests" run_ctest "$TSAN_DIR" "${TSAN_ENV[@]}"

    stage "package" bash tests/e2e/package.sh "$ROOT/$NORMAL_DIR"

    say "all stages passed in $(minutes $((SECONDS - started)))"
    printf '  %s\n' "${TIMINGS[@]}"
    # CI reads the test runner's closing line, so it comes last.
    echo "$LAST_CTEST_TOTAL"
}

main "$@"
