#!/usr/bin/env bash
# The check of the decimal separator under a locale that writes a comma: with
# LC_NUMERIC=de_DE.UTF-8 the scoreboard's time reads "3,46", not "3.46".
#   tests/e2e/locale.sh BUILD-DIR
# The German locale is compiled with localedef into a scratch folder and found there through
# LOCPATH, so the machine's own locales are left as they are and no root is needed (only the
# locale sources of the Debian package `locales`). The test program then runs its locale tests
# in that environment: they format the time through the program's own DecimalSeparator() and
# the game's FormatElapsed(), draw a frame of the playfield and compare its time text with the expected
# one. The same tests run once more under the C locale, where the separator is a full stop.
set -euo pipefail

readonly LOCALE_SOURCE=/usr/share/i18n/locales/de_DE
readonly GERMAN=de_DE.UTF-8
readonly TEST_FILTER='LocaleNumbers.*:LocaleFrame.*:DecimalSeparator.*:*Scoreboard*'
# The tests that must have run and passed: the separator the locale names and that it is
# read once, and the frame.
readonly REQUIRED_TESTS=(LocaleNumbers.SeparatorIsTheOneTheLocaleNames
    LocaleNumbers.SeparatorIsReadOnce
    LocaleFrame.ScoreboardShowsTheTimeWithTheUsersSeparator)

say() { printf 'locale: %s\n' "$*"; }
fail() {
    printf 'locale: FAILED: %s\n' "$*" >&2
    KEEP_WORK=1
    exit 1
}

WORK=""
KEEP_WORK=0
cleanup() {
    [[ -n $WORK ]] || return 0
    if [[ $KEEP_WORK -eq 1 ]]; then
        say "logs kept in $WORK"
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT

make_german_locale() {
    command -v localedef >/dev/null 2>&1 || fail "localedef is missing (package libc-bin)"
    [[ -f $LOCALE_SOURCE ]] || fail "$LOCALE_SOURCE is missing (scripts/install-deps.sh test installs locales)"
    mkdir -p "$WORK/locales"
    # A path with a slash makes localedef write a folder there instead of into the system's archive.
    localedef -i de_DE -f UTF-8 "$WORK/locales/$GERMAN" >"$WORK/localedef.log" 2>&1 ||
        fail "localedef could not build $GERMAN (see $WORK/localedef.log)"
    local point
    point=$(LOCPATH="$WORK/locales" LC_ALL=$GERMAN locale decimal_point 2>"$WORK/locale.log")
    [[ $point == "," ]] || fail "the built $GERMAN writes '$point' before decimals, not a comma"
    say "built $GERMAN in a scratch folder"
}

# Runs the locale tests with LC_NUMERIC=$1 and expects the separator $2 in the frame.
run_tests_under() {
    local numeric=$1 separator=$2 log="$WORK/tests-$1.log"
    env -u LC_ALL -u LANGUAGE LANG=C.UTF-8 LC_NUMERIC="$numeric" LOCPATH="$WORK/locales" \
        QT_QPA_PLATFORM=offscreen ZORBEL_EXPECT_DECIMAL_SEPARATOR="$separator" \
        "$TESTS" --gtest_filter="$TEST_FILTER" >"$log" 2>&1 ||
        fail "the locale tests failed under LC_NUMERIC=$numeric (see $log)"
    local test
    for test in "${REQUIRED_TESTS[@]}"; do
        grep -qF "[       OK ] $test (" "$log" || fail "$test did not pass under LC_NUMERIC=$numeric (see $log)"
    done
    ! grep -q '^\[  SKIPPED \]' "$log" || fail "a locale test was skipped under LC_NUMERIC=$numeric (see $log)"
    say "LC_NUMERIC=$numeric: the time reads 3${separator}46"
}

main() {
    [[ $# -eq 1 ]] || { echo "usage: $0 BUILD-DIR" >&2; exit 2; }
    TESTS=$(realpath "$1")/tests/zorbel_tests
    [[ -x $TESTS ]] || fail "$TESTS is missing: build the tests first"
    WORK=$(mktemp -d -t zorbel-locale.XXXXXX)

    make_german_locale
    run_tests_under "$GERMAN" ","
    run_tests_under C "."
    say "all checks passed"
}

main "$@"
