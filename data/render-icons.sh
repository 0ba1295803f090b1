#!/usr/bin/env bash
# Renders the scalable icon into the fixed sizes that the hicolor theme looks for. The PNGs
# are kept in the repository, so that building and installing need no SVG renderer; run this
# again after a change to the SVG (it needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

readonly ID=io.github.zorbel.Zorbel
readonly SIZES=(16 32 48 64 128 256)

command -v rsvg-convert >/dev/null 2>&1 ||
    { echo "render-icons: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }

for size in "${SIZES[@]}"; do
    mkdir -p "icons/${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "icons/${size}x${size}/$ID.png" "$ID.svg"
done
