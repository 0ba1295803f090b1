# shellcheck shell=bash
# What the checks of reproducible builds share: a second copy of the source in another
# folder, a build in it that differs from the first in everything that must not matter
# (folder, user, umask, time zone, locale, clock), and the comparison of the two outputs,
# byte for byte, naming the first file that differs and showing diffoscope's account of it.
# The second build sees a clock some years ahead (faketime), so that a date of the build that
# reached a file would show even when both builds run on the same day.
# A check sets E2E_NAME and sources tests/e2e/lib.sh before this file, and makes WORK.

REPRO_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly REPRO_SOURCE_DIR
# The second build runs as this user when the check runs as root (every Debian system has it).
readonly REPRO_USER=nobody
readonly REPRO_UMASK=077
readonly REPRO_TZ=Pacific/Kiritimati
readonly REPRO_LOCALE=C
readonly REPRO_CLOCK_AHEAD=+1001d
# How much of diffoscope's report is shown; the whole of it stays in the scratch folder.
readonly DIFFOSCOPE_SHOWN_LINES=60
readonly DIFFOSCOPE_TIMEOUT_S=300

repro_require_tools() {
    require_tools cmp diffoscope tar faketime
}

# True when the source is the top of a git checkout of its own.
source_is_checkout() {
    local top
    top=$(git -C "$REPRO_SOURCE_DIR" rev-parse --show-toplevel 2>/dev/null) || return 1
    [[ $(realpath "$top") == "$(realpath "$REPRO_SOURCE_DIR")" ]]
}

# The working tree as the first build saw it: every tracked file as it is now (changed or
# not) and every file git does not ignore, less the files deleted since the commit.
copy_working_tree() {
    local dest=$1 file
    local -A deleted=()
    while IFS= read -r -d '' file; do
        deleted[$file]=1
        rm -f "$dest/$file"
    done < <(git -C "$REPRO_SOURCE_DIR" ls-files -z --deleted)
    while IFS= read -r -d '' file; do
        [[ -n ${deleted[$file]:-} ]] || printf '%s\0' "$file"
    done < <(git -C "$REPRO_SOURCE_DIR" ls-files -z --cached --others --exclude-standard) |
        tar -C "$REPRO_SOURCE_DIR" --null -T - -cf - | tar -C "$dest" -xf -
}

# Makes DEST a second copy of the source. A git checkout is cloned (so that the package takes
# its times from the same commit) and given the working tree's own files; anything else is
# copied without its build folders.
make_second_source() {
    local dest=$1
    if source_is_checkout; then
        git clone --quiet --no-hardlinks "$REPRO_SOURCE_DIR" "$dest" || return 1
        git -C "$dest" checkout --quiet --detach "$(git -C "$REPRO_SOURCE_DIR" rev-parse HEAD)" || return 1
        copy_working_tree "$dest" || return 1
    else
        mkdir -p "$dest"
        tar -C "$REPRO_SOURCE_DIR" --exclude='./build*' --exclude=./.rootfs -cf - . | tar -C "$dest" -xf -
    fi
}

# Whether the second build can run as another user: as root, with runuser at hand.
can_switch_user() {
    [[ $(id -u) -eq 0 ]] && command -v runuser >/dev/null 2>&1 && id "$REPRO_USER" >/dev/null 2>&1
}

# Makes SECOND, the folder of the second build, in the scratch folder: a copy of the source
# deeper down than the first (at SECOND_SOURCE), and a home; the build folder goes beside the
# copy, not inside it as the first one is. All of it belongs to the user the build runs as.
prepare_second_folder() {
    SECOND=$WORK/second
    SECOND_SOURCE=$SECOND/another/place/zorbel
    mkdir -p "$SECOND/home" "$(dirname "$SECOND_SOURCE")"
    (umask "$REPRO_UMASK" && make_second_source "$SECOND_SOURCE") || fail "could not copy the source to $SECOND_SOURCE"
    if can_switch_user; then
        chmod go+x "$WORK"
        chown -R "$REPRO_USER:$(id -gn "$REPRO_USER")" "$SECOND"
        say "the second build: in $SECOND as $REPRO_USER, $(second_conditions)"
    else
        say "the second build: in $SECOND as $(id -un) (another user needs root), $(second_conditions)"
    fi
}

second_conditions() {
    printf 'umask %s, TZ=%s, LC_ALL=%s, the clock %s ahead' "$REPRO_UMASK" "$REPRO_TZ" "$REPRO_LOCALE" "$REPRO_CLOCK_AHEAD"
}

# Runs a command the way the second build runs: as the other user where possible, with a
# clean environment, another umask, time zone, locale and clock, its home in SECOND, and in
# SECOND too, since the other user may not reach the folder this runs from (/root): CMake's
# child processes fail where they cannot find their working folder.
as_second_builder() {
    local -a run_as=()
    can_switch_user && run_as=(runuser -u "$REPRO_USER" --)
    # shellcheck disable=SC2016 # the inner shell expands them, from its own arguments
    "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$SECOND/home" TZ="$REPRO_TZ" \
        LC_ALL="$REPRO_LOCALE" faketime -f "$REPRO_CLOCK_AHEAD" \
        bash -c 'umask "$1"; cd "$2" || exit; shift 2; exec "$@"' bash "$REPRO_UMASK" "$SECOND" "$@"
}

# Shows diffoscope's account of how FIRST and SECOND differ, and keeps all of it in the
# scratch folder.
explain_difference() {
    local first=$1 second=$2 report="$WORK/diffoscope.txt"
    say "diffoscope $first $second:"
    timeout "$DIFFOSCOPE_TIMEOUT_S" diffoscope --text "$report" "$first" "$second" >/dev/null 2>&1 || true
    head -n "$DIFFOSCOPE_SHOWN_LINES" "$report" | cut -c1-200 | sed 's/^/    /'
    local inner
    inner=$(grep -oE '── \./[^ ]+' "$report" | sed 's/^── //' | awk '!seen[$0]++' | paste -sd' ' -) || true
    [[ -z $inner ]] || say "the files inside that differ: $inner"
    say "the whole report: $report"
}

# Where two files part, as cmp says it: "byte 172, line 5" or "EOF on ... after byte 9".
first_difference() {
    cmp "$1" "$2" 2>&1 | head -n 1 | sed -E 's/^.* differ: //; s/^cmp: //'
}

# Everything in a folder, one a line, sorted: its kind (f file, d folder, l link) and name
# with any hash of content in it left out (zorbel.0123456789.js: zorbel.js), a tab, and its
# name. Two builds whose contents differ name such a file differently; this pairs them.
paired_listing() {
    (cd "$1" && find . -mindepth 1 -printf '%y %P\n') |
        sed -E 'h; s/\.[0-9a-f]{8,}\././g; G; s/\n[a-z] /\t/' | LC_ALL=C sort
}

# Compares two files or two folders byte for byte. Fails on the first difference, naming
# the file and explaining it with diffoscope.
compare_outputs() {
    local first=$1 second=$2
    if [[ -f $first ]]; then
        cmp -s "$first" "$second" && return 0
        explain_difference "$first" "$second"
        fail "$(basename "$first") differs between the two builds ($(first_difference "$first" "$second"))"
    fi
    paired_listing "$first" >"$WORK/first.list"
    paired_listing "$second" >"$WORK/second.list"
    if ! diff <(cut -f1 "$WORK/first.list") <(cut -f1 "$WORK/second.list") >"$WORK/listing.diff"; then
        sed 's/^/    /' "$WORK/listing.diff"
        fail "the two builds hold other files (above: < only in the first, > only in the second)"
    fi
    # The files named by their content first: a difference in one of them also shows in the
    # files that name it, and the first file named is where it starts.
    compare_paired_files "$first" "$second" content-named
    compare_paired_files "$first" "$second" others
}

# Compares the files of two folders paired by paired_listing, those whose names carry a hash
# of their content or the others, as WHICH says.
compare_paired_files() {
    local first=$1 second=$2 which=$3 key first_name second_name kind
    while IFS=$'\t' read -r key first_name second_name; do
        [[ $key == f\ * ]] || continue
        kind=others
        [[ $key == "f $first_name" ]] || kind=content-named
        [[ $kind == "$which" ]] || continue
        cmp -s "$first/$first_name" "$second/$second_name" && continue
        explain_difference "$first/$first_name" "$second/$second_name"
        fail "$first_name differs between the two builds ($(first_difference "$first/$first_name" "$second/$second_name"))"
    done < <(paste "$WORK/first.list" <(cut -f2 "$WORK/second.list"))
}
