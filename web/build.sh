#!/usr/bin/env bash
# Builds the page with Debian's emscripten: web/build.sh [BUILD_DIR] (build-web by default)
# leaves the static files of the page in BUILD_DIR/page/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
readonly BUILD_DIR=${1:-build-web}

# Debian's emscripten runs its JavaScript optimiser on Debian's own node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S web -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR"
echo "the page: $(cd "$BUILD_DIR" && pwd)/page/"
