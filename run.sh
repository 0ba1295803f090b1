#!/usr/bin/env bash
# Sets up a Debian 12 machine for Zorbel (ゾルベル), builds the game and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

readonly BUILD_DIR=build-run

# Without a display there is nothing to play on, so say so before spending minutes on a build.
bash scripts/check-display.sh
# shellcheck source=scripts/utf8-locale.sh
source scripts/utf8-locale.sh
use_utf8_locale
bash scripts/install-deps.sh run
bash scripts/build.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
    -DZORBEL_TESTS=OFF -DZORBEL_BENCH=OFF -DZORBEL_SANITIZE= -DZORBEL_WERROR=OFF
exec "./$BUILD_DIR/zorbel"
