#!/usr/bin/env bash
# Sets up a Debian 13 (trixie) or Debian 12 (bookworm) machine for Zorbel (ゾルベル), builds the game and starts it:
#   ./run.sh               the desktop program
#   ./run.sh --web [PORT]  the page, served on http://127.0.0.1:PORT/ (8080 unless given)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

readonly BUILD_DIR=build-run
readonly WEB_BUILD_DIR=build-web

usage() {
    echo "usage: $0 [--web [PORT]]" >&2
    exit 2
}

run_desktop() {
    # Without a display there is nothing to play on, so say so before spending minutes on a build.
    bash scripts/check-display.sh
    # shellcheck source=scripts/utf8-locale.sh
    source scripts/utf8-locale.sh
    use_utf8_locale
    bash scripts/install-deps.sh run
    bash scripts/build.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DZORBEL_TESTS=OFF -DZORBEL_BENCH=OFF -DZORBEL_SANITIZE= -DZORBEL_WERROR=OFF
    exec "./$BUILD_DIR/zorbel"
}

# The page is a folder of static files; the server is only for this machine (127.0.0.1).
run_web() {
    local port=$1
    [[ $port =~ ^[0-9]+$ ]] && ((port >= 1 && port <= 65535)) || usage
    bash scripts/install-deps.sh web
    bash web/build.sh "$WEB_BUILD_DIR"
    exec node web/serve.mjs "$WEB_BUILD_DIR/page" "$port"
}

case "${1:-}" in
    "") [[ $# -eq 0 ]] || usage; run_desktop ;;
    --web) [[ $# -le 2 ]] || usage; run_web "${2:-8080}" ;;
    *) usage ;;
esac
