#!/usr/bin/env bash
# The check of scripts/install-deps.sh's choice of release: for a table of os-release files it
# runs the script with apt-get, dpkg-query, sudo and id replaced by stand-ins that only write
# down what they are asked, and expects each supported release's own package names, and on
# every other system one line naming the supported releases, status 1 and no apt-get at all.
# With everything installed, as a user without root, it must ask for nothing.
#   tests/deps/release_choice.sh       exits 0 when every case passes
set -euo pipefail

SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/install-deps.sh
readonly SCRIPT
WORK=$(mktemp -d -t zorbel-release-choice.XXXXXX)
readonly WORK
trap 'rm -rf "$WORK"' EXIT
FAILURES=0

fail_case() {
    echo "release_choice: FAILED: $1: $2" >&2
    FAILURES=$((FAILURES + 1))
}

# The stand-ins. dpkg-query reports installed what the stand-in apt-get installed (or, with
# FAKE_ALL_INSTALLED=1, everything); id says a user without root; sudo runs the command.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
if [ "${FAKE_ALL_INSTALLED:-0}" = 1 ]; then
    printf 'install ok installed'
    exit 0
fi
[ -f "$FAKE_DIR/installed" ] || exit 1
while read -r line; do
    [ "$line" != "$package" ] || { printf 'install ok installed'; exit 0; }
done <"$FAKE_DIR/installed"
exit 1
STUB
cat >"$WORK/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_DIR/calls"
if [[ " $* " == *" install "* ]]; then
    for argument in "$@"; do
        [[ $argument == -* || $argument == install ]] || echo "$argument" >>"$FAKE_DIR/installed"
    done
fi
STUB
cat >"$WORK/bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo $1" >>"$FAKE_DIR/calls"
exec "$@"
STUB
cat >"$WORK/bin/id" <<'STUB'
#!/usr/bin/env bash
[[ $1 == -u ]] && echo 1000
STUB
chmod +x "$WORK/bin/"*

# os-release files, as each system writes it.
BOOKWORM='PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
NAME="Debian GNU/Linux"
VERSION_ID="12"
VERSION="12 (bookworm)"
VERSION_CODENAME=bookworm
ID=debian'
TRIXIE='PRETTY_NAME="Debian GNU/Linux 13 (trixie)"
NAME="Debian GNU/Linux"
VERSION_ID="13"
VERSION="13 (trixie)"
VERSION_CODENAME=trixie
ID=debian'
TRIXIE_POINT="$TRIXIE
DEBIAN_VERSION_FULL=13.8"
BULLSEYE='PRETTY_NAME="Debian GNU/Linux 11 (bullseye)"
NAME="Debian GNU/Linux"
VERSION_ID="11"
VERSION="11 (bullseye)"
VERSION_CODENAME=bullseye
ID=debian'
SID='PRETTY_NAME="Debian GNU/Linux forky/sid"
NAME="Debian GNU/Linux"
VERSION_CODENAME=forky
ID=debian'
UBUNTU='PRETTY_NAME="Ubuntu 24.04.1 LTS"
NAME="Ubuntu"
VERSION_ID="24.04"
VERSION="24.04.1 LTS (Noble Numbat)"
VERSION_CODENAME=noble
ID=ubuntu
ID_LIKE=debian'
# Debian 13's number with another release's name: no release of ours.
MISMATCH='PRETTY_NAME="Debian GNU/Linux 13 (bookworm)"
VERSION_ID="13"
VERSION_CODENAME=bookworm
ID=debian'

# Runs the script on one os-release (NONE: no file); sets STATUS, OUT, ERR, CALLS, INSTALLED.
run_script() {
    local content=$1 mode=$2
    rm -f "$WORK/calls" "$WORK/installed" "$WORK/os-release"
    [[ $content == NONE ]] || printf '%s\n' "$content" >"$WORK/os-release"
    STATUS=0
    env PATH="$WORK/bin:$PATH" FAKE_DIR="$WORK" FAKE_ALL_INSTALLED="${FAKE_ALL_INSTALLED:-0}" \
        ZORBEL_OS_RELEASE="$WORK/os-release" bash "$SCRIPT" "$mode" >"$WORK/out" 2>"$WORK/err" || STATUS=$?
    OUT=$(cat "$WORK/out")
    ERR=$(cat "$WORK/err")
    CALLS=$(cat "$WORK/calls" 2>/dev/null || true)
    INSTALLED=$(cat "$WORK/installed" 2>/dev/null || true)
}

# A supported release: the test packages carry its own runtimes of clang, not the other's.
expect_release() {
    local name=$1 content=$2 wanted=$3 unwanted=$4
    run_script "$content" test
    [[ $STATUS -eq 0 ]] || { fail_case "$name" "status $STATUS: $ERR"; return; }
    grep -qxF "$wanted" <<<"$INSTALLED" || fail_case "$name" "$wanted was not installed: $CALLS"
    ! grep -qxF "$unwanted" <<<"$INSTALLED" || fail_case "$name" "$unwanted was installed too"
    grep -qxF qt6-base-dev <<<"$INSTALLED" || fail_case "$name" "the common packages were not installed: $CALLS"
    grep -qx 'sudo env' <<<"$CALLS" || fail_case "$name" "apt-get did not run through sudo for a user: $CALLS"
}

# Any other system: one line on stderr naming both releases, status 1, and nothing asked of
# apt-get or sudo, in every mode.
expect_refused() {
    local name=$1 content=$2 mode
    for mode in run web test; do
        run_script "$content" "$mode"
        [[ $STATUS -eq 1 ]] || fail_case "$name ($mode)" "status $STATUS, not 1"
        [[ -z $CALLS ]] || fail_case "$name ($mode)" "it went on to install: $CALLS"
        [[ -z $OUT && $(wc -l <<<"$ERR") -eq 1 ]] || fail_case "$name ($mode)" "not one line: $OUT$ERR"
        [[ $ERR == *"Debian 13 (trixie)"* && $ERR == *"Debian 12 (bookworm)"* ]] ||
            fail_case "$name ($mode)" "the line does not name the supported releases: $ERR"
    done
}

expect_release "Debian 12" "$BOOKWORM" libclang-rt-14-dev libclang-rt-19-dev
expect_release "Debian 13" "$TRIXIE" libclang-rt-19-dev libclang-rt-14-dev
expect_release "Debian 13.8" "$TRIXIE_POINT" libclang-rt-19-dev libclang-rt-14-dev
expect_refused "Debian 11" "$BULLSEYE"
expect_refused "Debian testing/unstable" "$SID"
expect_refused "Ubuntu" "$UBUNTU"
expect_refused "a release number and name that disagree" "$MISMATCH"
expect_refused "no os-release" NONE

# Everything installed: nothing run, no root asked for, status 0, on either release.
for content in "$BOOKWORM" "$TRIXIE"; do
    FAKE_ALL_INSTALLED=1 run_script "$content" test
    [[ $STATUS -eq 0 && -z $CALLS && -z $OUT$ERR ]] ||
        fail_case "all installed" "status $STATUS, calls '$CALLS', output '$OUT$ERR'"
done

[[ $FAILURES -eq 0 ]] || exit 1
echo "release_choice: all cases pass"
