#!/usr/bin/env bash
# The page's end-to-end tests in Debian's Chromium: tests/web/run.sh PAGE_DIR
# (the folder that web/build.sh leaves, BUILD_DIR/page/). Installs the pinned driver when
# it is missing or its lockfile has changed, serves the page on a free port with
# web/serve.mjs, runs every *.test.mjs here against it and stops the server. Exits non-zero
# when a test fails.
set -euo pipefail

readonly HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly ROOT=$(cd "$HERE/../.." && pwd)
readonly SERVER_WAIT_S=10

if [[ $# -ne 1 || ! -f $1/index.html ]]; then
    echo "usage: $0 PAGE_DIR   (a built page, e.g. build-web/page after web/build.sh)" >&2
    exit 2
fi
PAGE_DIR=$(cd "$1" && pwd)
readonly PAGE_DIR

# The driver, installed afresh only when the lockfile differs from the one installed last.
readonly STAMP=$HERE/node_modules/.zorbel-lock-sha256
lock_sum=$(sha256sum "$HERE/package-lock.json" | cut -d' ' -f1)
if [[ ! -f $STAMP || $(<"$STAMP") != "$lock_sum" ]]; then
    (cd "$HERE" && npm ci --no-audit --no-fund)
    echo "$lock_sum" >"$STAMP"
fi

WORK=$(mktemp -d)
SERVER_PID=""
stop_server() {
    if [[ -n $SERVER_PID ]]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap stop_server EXIT

# The server's first line names its address; reading it through a pipe waits exactly as
# long as the server takes to listen.
mkfifo "$WORK/server-out"
node "$ROOT/web/serve.mjs" "$PAGE_DIR" 0 >"$WORK/server-out" 2>"$WORK/server-err" &
SERVER_PID=$!
exec {server_out}<"$WORK/server-out"
line=""
if ! IFS= read -r -t "$SERVER_WAIT_S" line <&"$server_out" || [[ ! $line =~ (http://127\.0\.0\.1:[0-9]+/) ]]; then
    echo "run.sh: the page's server did not start: ${line:-no address}" >&2
    cat "$WORK/server-err" >&2
    exit 1
fi
readonly URL=${BASH_REMATCH[1]}
echo "the page at $URL"

# Which browser this is, as it names itself, and the Debian package it came in.
echo "browser: $(chromium --version 2>/dev/null) (chromium $(dpkg-query -W -f='${Version}' chromium 2>/dev/null || echo "not from a package"))"

failed=()
for test_file in "$HERE"/*.test.mjs; do
    name=$(basename "$test_file")
    echo "== $name"
    started=$SECONDS
    if ZORBEL_PAGE_URL=$URL ZORBEL_PAGE_DIR=$PAGE_DIR node "$test_file"; then
        echo "== $name passed in $((SECONDS - started)) s"
    else
        echo "== $name FAILED after $((SECONDS - started)) s"
        failed+=("$name")
    fi
done

if ((${#failed[@]})); then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
echo "all page tests passed"
