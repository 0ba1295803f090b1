#!/usr/bin/env bash
# The page in Debian's two other engines: tests/web/engines/run.sh PAGE_DIR (the folder that
# web/build.sh leaves, BUILD_DIR/page/). Firefox ESR over WebDriver BiDi (puppeteer-core, at
# the version in tests/web/package-lock.json) and WebKitGTK's MiniBrowser under
# WebKitWebDriver, on a private X server (Xvfb). Serves the page on a free port with
# web/serve.mjs, runs the engines' tests one after the other, prints the table of their
# figures and exits non-zero when a test fails.
set -euo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly WEB_TESTS=$(cd "$HERE/.." && pwd)
readonly ROOT=$(cd "$HERE/../../.." && pwd)
readonly WAIT_S=10
readonly ENGINE_LIMIT_S=300

if [[ $# -ne 1 || ! -f $1/index.html ]]; then
    echo "usage: $0 PAGE_DIR   (a built page, e.g. build-web/page after web/build.sh)" >&2
    exit 2
fi
PAGE_DIR=$(cd "$1" && pwd)
readonly PAGE_DIR

for tool in firefox-esr WebKitWebDriver Xvfb; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

# The drivers, installed afresh only when the lockfile differs from the one installed last
# (the same stamp as the Chromium tests' run.sh).
readonly STAMP=$WEB_TESTS/node_modules/.zorbel-lock-sha256
lock_sum=$(sha256sum "$WEB_TESTS/package-lock.json" | cut -d' ' -f1)
if [[ ! -f $STAMP || $(<"$STAMP") != "$lock_sum" ]]; then
    (cd "$WEB_TESTS" && npm ci --no-audit --no-fund)
    echo "$lock_sum" >"$STAMP"
fi

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

# A private X server for WebKit; it names its display once it listens.
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for ((i = 0; i < WAIT_S * 10; ++i)); do
    [[ -s $WORK/display ]] && break
    sleep 0.1
done
[[ -s $WORK/display ]] || { echo "run.sh: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$WORK/display")"
export DISPLAY

# The page's server; its first line names its address.
mkfifo "$WORK/server-out"
node "$ROOT/web/serve.mjs" "$PAGE_DIR" 0 >"$WORK/server-out" 2>"$WORK/server-err" &
PIDS+=($!)
exec {server_out}<"$WORK/server-out"
line=""
if ! IFS= read -r -t "$WAIT_S" line <&"$server_out" || [[ ! $line =~ (http://127\.0\.0\.1:[0-9]+/) ]]; then
    echo "run.sh: the page's server did not start: ${line:-no address}" >&2
    cat "$WORK/server-err" >&2
    exit 1
fi
readonly URL=${BASH_REMATCH[1]}
echo "the page at $URL, WebKit on $DISPLAY"

# Which browsers these are: each as it names itself, and the Debian package it came in.
package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not from a package"; }
echo "browsers: $(firefox-esr --version 2>/dev/null) (firefox-esr $(package_version firefox-esr));" \
    "WebKitGTK (libwebkit2gtk-4.1-0 $(package_version libwebkit2gtk-4.1-0), webkit2gtk-driver $(package_version webkit2gtk-driver))"

mkdir "$WORK/figures"
export ZORBEL_PAGE_URL=$URL ZORBEL_PAGE_DIR=$PAGE_DIR ZORBEL_FIGURES_DIR=$WORK/figures
# The engines one after the other, each file a process of its own: side by side, on a
# machine of two cores, the two browsers' games would each get too little of it.
started=$SECONDS
failed=()
for test_file in "$HERE"/*.test.mjs; do
    name=$(basename "$test_file" .test.mjs)
    # A stuck browser must never hold the whole check: each engine's file has this long.
    if timeout --kill-after=10 "$ENGINE_LIMIT_S" node "$test_file" >"$WORK/$name.log" 2>&1; then
        echo "== $name passed"
    else
        failed+=("$name")
        echo "== $name FAILED"
    fi
    cat "$WORK/$name.log"
done
echo "== the engines took $((SECONDS - started)) s"
node "$HERE/table.mjs" "$WORK/figures" || true
if ((${#failed[@]})); then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
echo "all engine tests passed"
