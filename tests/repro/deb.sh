#!/usr/bin/env bash
# The check that the Debian package is reproducible: makes it a second time from a second
# copy of the source in another folder, with its build folder elsewhere, as another user,
# under another umask, time zone and locale, some minutes after the first, with the first
# build's options, and compares the two packages byte for byte; on a difference it names the
# file and shows diffoscope's account of it.
#   tests/repro/deb.sh BUILD-DIR DEB
# BUILD-DIR is the configured build folder the package DEB was made from (by cpack -G DEB).
set -euo pipefail

E2E_NAME=reproducible-package
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
# shellcheck source=tests/repro/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap 'finish_work "the second build"' EXIT

# What the package holds that is built (the rest is copied from the source or configured):
# the program, and the manual page and the changelog compressed.
readonly PACKAGE_TARGETS=(zorbel zorbel_compressed_docs)
readonly BUILD_JOBS=2

# The first build's build type, compiler and linker flags and the project's own options, as
# cmake arguments, one a line.
first_build_options() {
    sed -n -E 's/^((ZORBEL_[A-Z0-9_]+|CMAKE_BUILD_TYPE|CMAKE_CXX_FLAGS[A-Z_]*|CMAKE_EXE_LINKER_FLAGS[A-Z_]*):(BOOL|STRING)=.*)$/-D\1/p' "$1"
}

# Prints the package that cpack reports it made, from its log.
made_package() {
    sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$1" | tail -n 1
}

build_second_package() {
    local build_dir=$1 second_build=$SECOND/build options
    mapfile -t options < <(first_build_options "$build_dir/CMakeCache.txt")
    as_second_builder cmake -S "$SECOND_SOURCE" -B "$second_build" -G Ninja "${options[@]}" \
        >"$WORK/configure.log" 2>&1 || fail "configuring the second build failed (see $WORK/configure.log)"
    as_second_builder cmake --build "$second_build" --parallel "$BUILD_JOBS" --target "${PACKAGE_TARGETS[@]}" \
        >"$WORK/build.log" 2>&1 || fail "the second build failed (see $WORK/build.log)"
    # shellcheck disable=SC2016 # the inner shell expands it, from its own argument
    as_second_builder bash -c 'cd "$1" && cpack -G DEB' bash "$second_build" \
        >"$WORK/cpack.log" 2>&1 || fail "the second cpack failed (see $WORK/cpack.log)"
    SECOND_DEB=$(made_package "$WORK/cpack.log")
    [[ -n $SECOND_DEB && -f $SECOND_DEB ]] || fail "the second cpack made no .deb (see $WORK/cpack.log)"
    say "made $SECOND_DEB; $(sed -n 's/^-- //p' "$WORK/cpack.log" | grep -E "package's times|^Installed-Size" | paste -sd';' - || true)"
}

# The second build's tree is staged on another kind of file system than the first one's (a
# tmpfs beside a disk's, or the other way round), where a size read from the file system would
# show: the scratch folder goes to /dev/shm when it is a tmpfs with room and the first build
# is not on one, and to TMPDIR (or /tmp) otherwise. ZORBEL_REPRO_SCRATCH names the folder to
# use instead.
readonly TMPFS_ROOM_KIB=$((2 * 1024 * 1024))

file_system_of() { stat -f -c %T "$1"; }

scratch_parent() {
    local build_dir=$1 shm=/dev/shm
    if [[ -n ${ZORBEL_REPRO_SCRATCH:-} ]]; then
        echo "$ZORBEL_REPRO_SCRATCH"
    elif [[ $(file_system_of "$build_dir") != tmpfs && -d $shm && -w $shm && $(file_system_of "$shm") == tmpfs ]] &&
        (($(df -k --output=avail "$shm" | tail -n 1) >= TMPFS_ROOM_KIB)); then
        echo "$shm"
    else
        echo "${TMPDIR:-/tmp}"
    fi
}

main() {
    [[ $# -eq 2 ]] || { echo "usage: $0 BUILD-DIR DEB" >&2; exit 2; }
    local build_dir deb
    build_dir=$(realpath "$1")
    deb=$(realpath "$2")
    [[ -f $build_dir/CMakeCache.txt ]] || fail "$build_dir is no configured build folder"
    [[ -f $deb ]] || fail "no package $deb"
    repro_require_tools
    require_tools cmake cpack ninja
    WORK=$(mktemp -d "$(scratch_parent "$build_dir")/zorbel-repro-deb.XXXXXX")
    say "the first build on $(file_system_of "$build_dir") ($build_dir), the second on $(file_system_of "$WORK") ($WORK)"

    prepare_second_folder
    build_second_package "$build_dir"
    compare_outputs "$deb" "$SECOND_DEB"
    say "the two packages are identical: $(sha256sum "$deb" | cut -d' ' -f1)"
}

main "$@"
