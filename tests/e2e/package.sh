#!/usr/bin/env bash
# The check of the Debian package: builds it with CPack, has lintian check it (any error or
# warning fails), installs it with apt-get (which proves that its Depends can be met), checks
# that every file lies where the desktop looks for it and passes its validator, that the
# copyright file names a licence for every file and `man zorbel` shows the manual page, that
# hardening-check finds the program hardened, that the program without a display says so in
# one line and exits with 1, starts the installed program on a private X server, waits for
# its window, quits it through its menu, and removes the package again. Last it makes the
# package a second time from a second copy of the source, elsewhere and otherwise, on another
# kind of file system (tests/repro/deb.sh), and expects the same bytes.
#   tests/e2e/package.sh BUILD-DIR
# It installs into the machine, so it runs as root (or with sudo). Exits 0 when every check passes.
set -euo pipefail

readonly APP_ID=io.github.zorbel.Zorbel
readonly PACKAGE=zorbel
readonly PREFIX=/usr
# Debian's policy puts a game's program in /usr/games; /usr/bin/zorbel is only what a plain
# cmake --install makes under its own prefix.
readonly BINARY=$PREFIX/games/zorbel
readonly NOT_PACKAGED=$PREFIX/bin/zorbel
# What a desktop session's PATH holds on Debian, less /usr/local, where a cmake --install of
# the game might lie.
readonly DESKTOP_PATH=/usr/bin:/bin:/usr/games
readonly MANUAL_PAGE=$PREFIX/share/man/man6/zorbel.6.gz
readonly COPYRIGHT_FILE=$PREFIX/share/doc/$PACKAGE/copyright
readonly CHANGELOG_FILE=$PREFIX/share/doc/$PACKAGE/changelog.gz
readonly DEP5_FORMAT=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
readonly DESKTOP_FILE=$PREFIX/share/applications/$APP_ID.desktop
readonly METAINFO_FILE=$PREFIX/share/metainfo/$APP_ID.metainfo.xml
readonly SCALABLE_ICON=$PREFIX/share/icons/hicolor/scalable/apps/$APP_ID.svg
readonly ICON_SIZES=(16 32 48 64 128 256)
# What the program needs at run time: the Qt libraries it links and the font of its texts.
# The libraries' packages are named by each release (Debian 13's 64-bit time transition
# renamed libqt6core6 to libqt6core6t64), so they are asked of dpkg on this system: the
# packages that hold the files these names load in the built program.
readonly REQUIRED_LIBRARIES=(libQt6Widgets.so.6 libQt6Gui.so.6 libQt6DBus.so.6 libQt6Core.so.6 libstdc++.so.6)
readonly REQUIRED_UNLINKED=(fonts-ipafont-gothic)

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly SOURCE_DIR

readonly WINDOW_TITLE=ゾルベル
readonly WINDOW_WAIT_S=20
readonly DRAW_WAIT_S=10
readonly MENU_WAIT_S=10
readonly QUIT_WAIT_S=10
# Qt marks the window of an open menu with these window types.
readonly MENU_WINDOW_TYPE='_NET_WM_WINDOW_TYPE_(DROPDOWN|POPUP)_MENU'
# A pixel of the playfield below the board, from the window's bottom-left corner: the
# playfield is the window's client area below the menu bar.
readonly PROBE_X=20 PROBE_FROM_BOTTOM=100
readonly BACKGROUND=c8ffff

E2E_NAME=package
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
GAME_PID=""
INSTALLED_BY_US=0
AS_ROOT=()

cleanup() {
    stop_process "$GAME_PID"
    stop_process "$XVFB_PID"
    if [[ $INSTALLED_BY_US -eq 1 ]]; then
        "${AS_ROOT[@]}" dpkg -r "$PACKAGE" >/dev/null 2>&1 || say "could not remove $PACKAGE: run dpkg -r $PACKAGE"
    fi
    finish_work "logs"
}
trap cleanup EXIT

check_tools() {
    require_tools cpack dpkg dpkg-deb dpkg-query dpkg-parsechangelog apt-get lintian man \
        desktop-file-validate appstreamcli Xvfb xdotool xprop import "$IMAGE_CONVERT" identify hardening-check
}

# Installing needs root; sudo will do where it is at hand.
choose_root_prefix() {
    if [[ "$(id -u)" -eq 0 ]]; then
        AS_ROOT=(env)
    elif command -v sudo >/dev/null 2>&1; then
        AS_ROOT=(sudo env)
    else
        fail "installing the package needs root: run this as root or install sudo"
    fi
}

is_installed() {
    [[ "$(dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null)" == "install ok installed" ]]
}

# ---------------------------------------------------------------------------------------
# Building and installing

# Sets DEB to the package that cpack reports it made.
build_package() {
    local build_dir=$1
    [[ -f $build_dir/CPackConfig.cmake ]] || fail "$build_dir is no configured build directory"
    say "building the package in $build_dir"
    (cd "$build_dir" && cpack -G DEB) >"$WORK/cpack.log" 2>&1 || fail "cpack failed (see $WORK/cpack.log)"
    DEB=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$WORK/cpack.log" | tail -n 1)
    [[ -n $DEB && -f $DEB ]] || fail "cpack made no .deb (see $WORK/cpack.log)"
    say "made $(basename "$DEB")"
}

# The package of the file that PROGRAM loads for the library NAME.
library_package() {
    local program=$1 name=$2 path file owners
    path=$(ldd "$program" | awk -v name="$name" '$1 == name && $3 ~ /^\// { print $3 }' | head -n 1)
    [[ -n $path ]] || fail "$program does not load $name (ldd: $(ldd "$program" 2>&1 | tr '\n' ' '))"
    # dpkg may know the file under /usr/lib or under /lib (the merged /usr): found by its
    # name, it is the one whose folder is the same but for a leading /usr.
    file=$(realpath "$path")
    owners=$(dpkg -S "$(basename "$file")" 2>/dev/null | awk -F': ' -v file="${file#/usr}" '
        { path = $2; sub(/^\/usr/, "", path) } path == file { print $1 }')
    [[ -n $owners ]] || fail "no package holds $path"
    sed 's/:[^,]*//; s/,.*//' <<<"$owners" | head -n 1
}

check_control_fields() {
    local build_dir=$1 depends section package
    package=$(dpkg-deb -f "$DEB" Package)
    section=$(dpkg-deb -f "$DEB" Section)
    depends=$(dpkg-deb -f "$DEB" Depends)
    [[ $package == "$PACKAGE" ]] || fail "the package is called '$package', not $PACKAGE"
    [[ $section == games ]] || fail "the package's section is '$section', not games"
    # The package names alone, without their versions or alternatives.
    local names name library
    local -a required=("${REQUIRED_UNLINKED[@]}")
    for library in "${REQUIRED_LIBRARIES[@]}"; do
        name=$(library_package "$build_dir/zorbel" "$library") || exit 1
        required+=("$name")
    done
    names=$(tr ',|' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
    for name in "${required[@]}"; do
        grep -qxF "$name" <<<"$names" || fail "Depends lacks $name: $depends"
    done
    say "Depends: $depends"
}

# Lintian 2.122 (Debian 13) runs appstreamcli validate-tree on the package too, and reports
# AppStream 1.0's warning of the missing homepage as appstream-metadata-validation-failed.
# check_package_tree runs the same validation with only that warning taken as a note, so
# any other AppStream problem fails there; lintian's tag for it is left out where lintian
# has that tag (Debian 12's does not, and never reports it).
lintian_options() {
    if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
        echo --suppress-tags=appstream-metadata-validation-failed
    fi
}

# Debian's own check of the package. Errors and warnings fail; the information tags are
# shown, each of them is explained in docs/desktop.md.
check_lintian() {
    local status=0
    # shellcheck disable=SC2046  # no option or one word
    lintian --fail-on error,warning --display-info $(lintian_options) "$DEB" >"$WORK/lintian.log" 2>"$WORK/lintian.err" ||
        status=$?
    [[ $status -eq 0 ]] || fail "lintian (status $status): $(cat "$WORK/lintian.log" "$WORK/lintian.err")"
    if [[ -s $WORK/lintian.log ]]; then
        say "lintian passes, with these notes:"
        sed 's/^/    /' "$WORK/lintian.log"
    else
        say "lintian passes"
    fi
}

# The game has no homepage, and an address that leads nowhere would be worse than none, so
# AppStream's warning that the metainfo names none is taken as a note. AppStream 1.0
# (Debian 13) warns of it; 0.16 (Debian 12) neither warns nor knows the tag, and refuses to
# run with an override of a tag it does not know, so the override is given only where
# appstreamcli takes it (asked of the metainfo file given).
appstream_options() {
    local answer
    answer=$(appstreamcli validate --no-net --override=url-homepage-missing=info "$1" 2>&1) || true
    [[ $answer == *"not recognized"* ]] && return 0
    echo --override=url-homepage-missing=info
}

# AppStream's own check of the unpacked package: the metainfo together with the desktop
# entry and the icons it refers to.
check_package_tree() {
    dpkg-deb -x "$DEB" "$WORK/root"
    # shellcheck disable=SC2046  # no option or one word
    appstreamcli validate-tree --no-net $(appstream_options "$WORK/root$METAINFO_FILE") "$WORK/root" >"$WORK/appstream-tree.log" 2>&1 ||
        fail "appstreamcli validate-tree: $(cat "$WORK/appstream-tree.log")"
    say "the unpacked package passes appstreamcli validate-tree"
}

install_package() {
    if is_installed; then
        say "note: $PACKAGE was installed before this check; it is replaced and stays installed"
    else
        INSTALLED_BY_US=1
    fi
    "${AS_ROOT[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "$(realpath "$DEB")" >"$WORK/apt.log" 2>&1 || fail "apt-get install of the package failed (see $WORK/apt.log)"
    is_installed || fail "$PACKAGE is not installed after apt-get install"
    say "installed with apt-get"
}

# ---------------------------------------------------------------------------------------
# The installed files

check_listed() {
    grep -qx "$1" "$WORK/files.list" || fail "the package does not list $1"
    [[ -f $1 ]] || fail "$1 is missing"
}

check_icon_size() {
    local file=$1 size=$2 actual
    actual=$(identify -format '%wx%h' "$file")
    [[ $actual == "${size}x${size}" ]] || fail "$file is $actual, not ${size}x${size}"
}

check_files() {
    local file size missing
    dpkg-query -L "$PACKAGE" >"$WORK/files.list"
    for file in "$BINARY" "$DESKTOP_FILE" "$METAINFO_FILE" "$SCALABLE_ICON" "$MANUAL_PAGE" \
        "$COPYRIGHT_FILE" "$CHANGELOG_FILE"; do
        check_listed "$file"
    done
    [[ -x $BINARY ]] || fail "$BINARY is not executable"
    ! grep -qx "$NOT_PACKAGED" "$WORK/files.list" || fail "the package holds $NOT_PACKAGED besides $BINARY"
    for size in "${ICON_SIZES[@]}"; do
        file=$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
        check_listed "$file"
        check_icon_size "$file" "$size"
    done
    missing=$(ldd "$BINARY" | grep 'not found' || true)
    [[ -z $missing ]] || fail "$BINARY misses libraries: $missing"
    say "every file is in place"
}

# The copyright file is in Debian's machine-readable format; every Files paragraph names a
# licence whose text is in the file, one of them covers every file (Files: *), and the text
# of the Expat (MIT) licence is that of LICENSE.
check_copyright() {
    [[ $(head -n 1 "$COPYRIGHT_FILE") == "Format: $DEP5_FORMAT" ]] ||
        fail "$COPYRIGHT_FILE does not start with Format: $DEP5_FORMAT"
    grep -qx 'Files: \*' "$COPYRIGHT_FILE" || fail "$COPYRIGHT_FILE has no Files: * paragraph"
    local unexplained
    unexplained=$(awk -v RS= '
        /(^|\n)Files:/ { match($0, /\nLicense: [^\n]*/); used[substr($0, RSTART + 10, RLENGTH - 10)] = 1 }
        /^License: [^\n]*\n / { split($0, line, "\n"); given[substr(line[1], 10)] = 1 }
        END { for (name in used) if (!(name in given)) print name }' "$COPYRIGHT_FILE")
    [[ -z $unexplained ]] || fail "$COPYRIGHT_FILE names licences without their text: $unexplained"
    # Compared word by word: the copyright file indents the text and writes empty lines as " .".
    local licence_words copyright_words
    licence_words=$(sed -n '/^Permission is hereby granted/,$p' "$SOURCE_DIR/LICENSE" | tr -s ' \n' '  ')
    copyright_words=$(grep -v '^ \.$' "$COPYRIGHT_FILE" | tr -s ' \n' '  ')
    [[ -n $licence_words && $copyright_words == *"$licence_words"* ]] ||
        fail "$COPYRIGHT_FILE lacks the licence text of LICENSE"
    say "the copyright file names the licence of every file"
}

# The changelog is in Debian's format, and its latest entry is the version of the package.
check_changelog() {
    local version
    zcat "$CHANGELOG_FILE" >"$WORK/changelog"
    version=$(dpkg-parsechangelog -l "$WORK/changelog" -S Version 2>"$WORK/changelog.err") ||
        fail "dpkg-parsechangelog cannot read $CHANGELOG_FILE: $(cat "$WORK/changelog.err")"
    [[ $version == "$(dpkg-deb -f "$DEB" Version)" ]] ||
        fail "the changelog's latest version is $version, the package's $(dpkg-deb -f "$DEB" Version)"
    say "the changelog ends at version $version"
}

# man finds the page for the program in /usr/games, and it shows what a player needs.
check_manual_page() {
    local found heading
    found=$(PATH=$DESKTOP_PATH man -w "$PACKAGE" 2>&1) || fail "man -w $PACKAGE: $found"
    [[ $found == "$MANUAL_PAGE" ]] || fail "man -w $PACKAGE finds $found, not $MANUAL_PAGE"
    # Under a UTF-8 locale, which every Debian system has, so that its Japanese texts show.
    LC_ALL=C.UTF-8 MANWIDTH=80 man "$PACKAGE" >"$WORK/manual.txt" 2>"$WORK/manual.err" ||
        fail "man $PACKAGE: $(cat "$WORK/manual.err")"
    for heading in NAME SYNOPSIS DESCRIPTION 'HOW TO PLAY' CONTROLS OPTIONS FILES; do
        grep -qx "$heading" "$WORK/manual.txt" || fail "the manual page has no section $heading"
    done
    grep -q 'ゲーム開始(&G)' "$WORK/manual.txt" || fail "the manual page's controls lack ゲーム開始(&G)"
    grep -qF "$BINARY" "$WORK/manual.txt" || fail "the manual page's files lack $BINARY"
    say "man $PACKAGE shows $MANUAL_PAGE"
}

desktop_key() {
    sed -n "s/^$1=//p" "$DESKTOP_FILE" | head -n 1
}

check_metadata() {
    desktop-file-validate "$DESKTOP_FILE" >"$WORK/desktop-validate.log" 2>&1 ||
        fail "desktop-file-validate: $(cat "$WORK/desktop-validate.log")"
    # shellcheck disable=SC2046  # no option or one word
    appstreamcli validate --no-net $(appstream_options "$METAINFO_FILE") "$METAINFO_FILE" >"$WORK/appstream-validate.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$WORK/appstream-validate.log")"
    # The entry starts the installed program, found on the desktop's PATH, and shows the
    # installed icon; the AppStream data names the same program.
    local command
    command=$(PATH=$DESKTOP_PATH command -v "$(desktop_key Exec)") || command=""
    [[ $command == "$BINARY" ]] || fail "Exec=$(desktop_key Exec) finds '$command', not $BINARY"
    grep -q "<binary>$(basename "$BINARY")</binary>" "$METAINFO_FILE" ||
        fail "the metainfo does not provide the binary $(basename "$BINARY")"
    [[ $(desktop_key Icon) == "$APP_ID" ]] || fail "Icon= is '$(desktop_key Icon)', not $APP_ID"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO_FILE" ||
        fail "the metainfo does not launch $APP_ID.desktop"
    say "the desktop entry and the metainfo pass their validators"
}

# The installed program is built as Debian hardens its packages: hardening-check answers no
# line with "no" (a line may say "unknown": a program with no large stack frame has no stack
# clash probes to find).
# Newer hardening-checks (devscripts 2.25, Debian 13) also look for AArch64's branch protection
# (BTI and PAC) on every architecture; a program for any other has none to find, so it is
# asked only of an arm64 program, by the option that such a hardening-check offers.
hardening_options() {
    [[ $(dpkg --print-architecture) != arm64 ]] || return 0
    local help
    help=$(hardening-check --help 2>&1) || true
    [[ $help != *--nobranchprotection* ]] || echo --nobranchprotection
}

check_hardening() {
    local -a options
    mapfile -t options < <(hardening_options)
    hardening-check "${options[@]}" "$BINARY" >"$WORK/hardening.log" 2>&1 || true
    sed 's/^/    /' "$WORK/hardening.log"
    ! grep ': no' "$WORK/hardening.log" | grep -qv ' (ignored)$' ||
        fail "hardening-check finds $BINARY not hardened (above)"
    grep -q ': yes' "$WORK/hardening.log" || fail "hardening-check says nothing of $BINARY (above)"
    say "hardening-check finds nothing unhardened in $BINARY"
}

# Started where no window can be opened, the installed program says so in one line and exits
# with status 1 (tests/e2e/no_display.sh).
check_no_display() {
    bash "$SOURCE_DIR/tests/e2e/no_display.sh" "$BINARY" || fail "the installed program does not end well without a display"
}

# ---------------------------------------------------------------------------------------
# The installed program on a private X server

# Started as a desktop would: by its name on the PATH, on X11, with nothing of the test
# environment's Qt settings.
launch_installed_program() {
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR PATH="$DESKTOP_PATH" \
        "$(desktop_key Exec)" >"$WORK/game.log" 2>&1 &
    GAME_PID=$!
    WINDOW=$(timeout "$WINDOW_WAIT_S" xdotool search --sync --onlyvisible --name "^$WINDOW_TITLE\$" 2>/dev/null |
        head -n 1) || true
    [[ -n $WINDOW ]] || fail "the window $WINDOW_TITLE did not appear (see $WORK/game.log)"
    say "the window $WINDOW_TITLE is there"
}

# The desktop entry's StartupWMClass is what ties the window to its menu entry and icon.
check_window_class() {
    local wanted class
    wanted=$(desktop_key StartupWMClass)
    class=$(xprop -id "$WINDOW" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
    [[ $class == "$wanted" ]] || fail "the window's class is '$class', the desktop entry says '$wanted'"
}

# Prints the colour of the probe pixel in a photograph of the window, as six hex digits.
probe_pixel() {
    local shot=$1 height
    import -window "$WINDOW" "$shot" 2>/dev/null || return 0
    height=$(identify -format '%h' "$shot")
    image_convert "$shot" -format "%[hex:p{$PROBE_X,$((height - PROBE_FROM_BOTTOM))}]" info: | cut -c1-6 |
        tr 'A-F' 'a-f'
}

# The playfield is drawn, in its own colours, by the installed program: the window is
# photographed until it shows them, since the first paint may follow its mapping.
playfield_shows_background() {
    PROBED=$(probe_pixel "$WORK/window.png")
    [[ $PROBED == "$BACKGROUND" ]]
}

check_playfield_drawn() {
    PROBED=""
    poll "$DRAW_WAIT_S" playfield_shows_background ||
        fail "the playfield shows '$PROBED' where it is $BACKGROUND (see $WORK/window.png)"
    say "the playfield is drawn"
}

# True while a menu of the program is open: Qt shows it as a window of its own, of a menu
# window type.
menu_is_open() {
    local window
    for window in $(xdotool search --onlyvisible --class "^$(desktop_key StartupWMClass)\$" 2>/dev/null); do
        xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -Eq "$MENU_WINDOW_TYPE" && return 0
    done
    return 1
}

wait_for_menu() {
    poll "$MENU_WAIT_S" menu_is_open || fail "the menu システム(&S) did not open on Alt+S"
}

# Quits through the menu システム(&S) > 終了(&X), as a user would, and expects a clean exit.
quit_through_menu() {
    xdotool windowfocus --sync "$WINDOW" key alt+s
    wait_for_menu
    xdotool key x
    local status=0
    timeout "$QUIT_WAIT_S" tail --pid="$GAME_PID" -f /dev/null || fail "the program did not quit through its menu"
    wait "$GAME_PID" || status=$?
    GAME_PID=""
    [[ $status -eq 0 ]] || fail "the program quit with status $status (see $WORK/game.log)"
    say "quit through its menu"
}

remove_package() {
    [[ $INSTALLED_BY_US -eq 1 ]] || return 0
    "${AS_ROOT[@]}" dpkg -r "$PACKAGE" >"$WORK/remove.log" 2>&1 || fail "dpkg -r $PACKAGE failed (see $WORK/remove.log)"
    INSTALLED_BY_US=0
    [[ ! -e $BINARY && ! -e $DESKTOP_FILE && ! -e $MANUAL_PAGE ]] || fail "files are left after dpkg -r $PACKAGE"
    say "removed again"
}

# The same source makes the same package from any folder, at any time, under any user.
check_reproducible() {
    bash "$SOURCE_DIR/tests/repro/deb.sh" "$1" "$DEB" || fail "the package does not come out the same from a second build"
}

main() {
    [[ $# -eq 1 ]] || { echo "usage: $0 BUILD-DIR" >&2; exit 2; }
    local build_dir
    build_dir=$(realpath "$1")
    check_tools
    choose_root_prefix
    WORK=$(mktemp -d -t zorbel-package.XXXXXX)

    build_package "$build_dir"
    check_control_fields "$build_dir"
    check_lintian
    check_package_tree
    install_package
    check_files
    check_copyright
    check_changelog
    check_manual_page
    check_metadata
    check_hardening
    check_no_display
    start_x_server 1024x768x24
    launch_installed_program
    check_window_class
    check_playfield_drawn
    quit_through_menu
    remove_package
    check_reproducible "$build_dir"
    say "all checks passed"
}

main "$@"
