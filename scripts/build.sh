#!/usr/bin/env bash
# Configures one build directory with Ninja and builds it on both cores:
#   scripts/build.sh DIR [CMAKE_ARGUMENT...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly BUILD_JOBS=2

# A cache written by another generator or for another source tree makes cmake refuse to
# configure; such a directory is ours to throw away, so start it afresh instead.
reset_stale_cache() {
    local dir=$1 cache="$1/CMakeCache.txt"
    [[ -f $cache ]] || return 0
    if grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" &&
        grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$cache"; then
        return 0
    fi
    echo "build.sh: $dir was configured elsewhere or with another generator; configuring it afresh"
    rm -rf "$cache" "$dir/CMakeFiles"
}

main() {
    [[ $# -ge 1 ]] || { echo "usage: $0 DIR [CMAKE_ARGUMENT...]" >&2; exit 2; }
    local dir=$1
    shift
    reset_stale_cache "$dir"
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$BUILD_JOBS"
}

main "$@"
