#!/usr/bin/env bash
# Installs the Debian packages that Zorbel needs, and only the ones that are missing.
#   scripts/install-deps.sh run    what building and playing the game needs
#   scripts/install-deps.sh web    what building and serving the page needs
#   scripts/install-deps.sh test   all of that, plus what the test suite and its sanitizer builds need
# When everything is there it installs nothing, so it needs neither root nor the network.
# It knows Debian 13 (trixie) and Debian 12 (bookworm), and takes each release's own package
# names, chosen by what /etc/os-release says the system is; on any other system it says so
# and exits with 1 before it installs anything.
set -euo pipefail

# Building and running: the compiler, the build tools, Qt 6 Widgets (its CMake files also need
# the OpenGL and Vulkan headers, which qt6-base-dev brings), and a font with Japanese glyphs for
# the menus, the scoreboard and the result dialog. qt6-wayland lets the game open on a Wayland
# desktop that has no X server; the X11 (xcb) and offscreen platform plugins ship in libqt6gui6.
# libxcb1-dev and pkgconf: the game reads the frame an X11 window manager gives its windows
# straight from the X server (src/desktops/X11Frame.cpp), through libxcb, which Qt's X11
# plugin uses already; CMake finds it with pkg-config. libwayland-dev: on a Wayland desktop the
# game asks the compositor for its screens' scale before Qt starts, through libwayland-client,
# which Qt's Wayland plugin uses already (src/desktops/WaylandOutputScale.cpp).
RUN_PACKAGES=(
    g++
    cmake
    ninja-build
    qt6-base-dev
    qt6-wayland
    libxcb1-dev
    libwayland-dev
    pkgconf
    fonts-ipafont-gothic
)

# The page: Debian's emscripten (with its clang, binaryen and node), which also serves the
# page (web/serve.mjs); esbuild bundles and minifies the page's modules into one script
# (web/pack.mjs), Debian's own build of it, so that the page builds without the npm registry.
WEB_PACKAGES=(
    cmake
    ninja-build
    emscripten
    nodejs
    esbuild
)

# Testing: GoogleTest; a headless X server with the tools to drive and photograph the window for
# the end-to-end checks; clang with its sanitizer and fuzzer runtimes and the LLVM tools; and the
# locale data for tests that run under another locale; the validators of the desktop entry and
# the AppStream data, and dpkg-dev and file for the package's library dependencies (CPack's
# Debian generator runs both); lintian, Debian's check of the package, and man-db, which reads
# the installed manual page; Chromium, in which the page is tested, and npm, which installs
# the page tests' driver (tests/web/package-lock.json); openbox, a light window manager that frames windows and sets
# _NET_FRAME_EXTENTS, for the check of titles, frames and placement under a window manager.
# The Wayland checks (tests/e2e/wayland.sh, tests/e2e/kwin.sh) play the game on Debian's own
# compositors, each package for one reason, written beside it.
TEST_PACKAGES=(
    "${RUN_PACKAGES[@]}"
    "${WEB_PACKAGES[@]}"
    libgtest-dev
    xvfb
    xauth
    xdotool
    x11-utils
    openbox
    imagemagick
    clang
    llvm
    locales
    desktop-file-utils
    appstream
    dpkg-dev
    file
    lintian
    man-db
    chromium
    npm
    mutter    # GNOME's compositor, nested in Xvfb, as GNOME runs it (with XWayland)
    xwayland  # the X server mutter and sway give their programs
    dbus-daemon # dbus-run-session: mutter needs a session bus to start
    sway      # a wlroots compositor beside it, on its headless backend
    wtype     # the keyboard for sway (a virtual keyboard client); wlpointer.py is its pointer
    grim      # pictures of sway's screen (wlr screencopy)
    python3   # tests/e2e/wlpointer.py, the pointer for sway (a virtual pointer client), and reading sway's window tree
    kwin-wayland      # KDE Plasma's compositor (tests/e2e/kwin.sh), nested in Xvfb and on its virtual backend
    kwin-style-breeze # Breeze, the frames KWin draws by default in Plasma
    libgl1-mesa-dri   # Mesa's software OpenGL (llvmpipe): KWin's OpenGL scene on its virtual backend
    dbus-bin          # dbus-send: KWin's scripts, loaded and run over the session bus; asks the session bus whether the accessibility bus is up (tests/e2e/atspi.sh)
    python3-dbus      # tests/e2e/kwinshot.py: KWin's ScreenShot2 hands its picture over a pipe (a D-Bus file descriptor)
    diffoscope-minimal # tests/repro/: says where two builds that should be the same differ, down inside the .deb and its archives (about 2 MB besides what file and cmake bring)
    faketime  # tests/repro/: the second build sees a clock years ahead, so that a date of the build in a file shows
    devscripts # hardening-check: the package stage checks that the installed program is built as Debian hardens its packages
    # The screen reader's check (tests/e2e/atspi.sh) reads the game over AT-SPI, as a screen
    # reader does, on an accessibility bus of its own:
    at-spi2-core    # at-spi-bus-launcher and the registry: the accessibility bus itself
    python3-pyatspi # the AT-SPI client library for Python (brings gir1.2-atspi-2.0 and python3-gi), which Orca itself uses
    firefox-esr         # the page in Gecko (tests/web/engines/), driven over WebDriver BiDi
    webkit2gtk-driver   # WebKitWebDriver, which drives WebKitGTK's MiniBrowser: the page in WebKit, Safari's engine
    libwebkit2gtk-4.1-0 # WebKitGTK itself, which ships MiniBrowser (in its multiarch folder, webkit2gtk-4.1/)
)

# What differs between the releases, by the release's code name: the sanitizer and fuzzer
# runtimes come with the release's own clang (14 on Debian 12, 19 on Debian 13).
release_test_packages() {
    case $1 in
        bookworm) echo libclang-rt-14-dev ;;
        trixie) echo libclang-rt-19-dev ;;
    esac
}

readonly SUPPORTED="the releases supported are Debian 13 (trixie) and Debian 12 (bookworm)"

fail() {
    echo "install-deps: $*" >&2
    exit 1
}

# One field of os-release, its quotes taken off. The file is read, not sourced: it only
# describes the system.
os_release_field() {
    sed -n "s/^$1=//p" "$2" | tail -n 1 | sed -e 's/^"\(.*\)"$/\1/' -e "s/^'\\(.*\\)'\$/\\1/"
}

# Prints the code name of the Debian release this system is, or fails naming the releases
# this script knows. Debian's os-release gives the major version alone in VERSION_ID (a
# point release such as 13.8 is in DEBIAN_VERSION_FULL); testing and unstable give none.
# ZORBEL_OS_RELEASE names another file to read, for the check of this choice.
debian_release() {
    local file=${ZORBEL_OS_RELEASE:-/etc/os-release}
    [[ -r $file ]] || fail "$file is missing, so the system does not say what it is; $SUPPORTED"
    local id version codename name release
    id=$(os_release_field ID "$file")
    version=$(os_release_field VERSION_ID "$file")
    codename=$(os_release_field VERSION_CODENAME "$file")
    name=$(os_release_field PRETTY_NAME "$file")
    case "$id:$version" in
        debian:12) release=bookworm ;;
        debian:13) release=trixie ;;
        *) fail "this system is ${name:-${id:-unnamed} ${version}}; $SUPPORTED" ;;
    esac
    [[ -z $codename || $codename == "$release" ]] ||
        fail "this system says it is Debian $version but names it $codename, not $release; $SUPPORTED"
    echo "$release"
}

# npm also comes inside other builds of Node.js (NodeSource's nodejs package provides it), so
# its command counts as the package.
is_installed() {
    [[ $1 == npm ]] && command -v npm >/dev/null 2>&1 && return 0
    [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

missing_packages() {
    local package
    for package in "$@"; do
        is_installed "$package" || echo "$package"
    done
}

# Prints the command prefix that runs apt-get with root rights, or fails saying why it cannot.
root_prefix() {
    if [[ "$(id -u)" -eq 0 ]]; then
        return 0
    fi
    if command -v sudo >/dev/null 2>&1; then
        echo sudo
        return 0
    fi
    fail "missing packages: $*. Run this as root, or install sudo, or install them yourself:" \
        "apt-get install --no-install-recommends $*"
}

install_packages() {
    local prefix
    prefix="$(root_prefix "$@")" || exit 1
    echo "install-deps: installing $*"
    # Another apt run (an unattended upgrade, a parallel build) may hold the lock for a while.
    local -a apt_options=(-q -o DPkg::Lock::Timeout=600)
    # shellcheck disable=SC2086  # the prefix is empty or the single word sudo
    $prefix env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" update ||
        fail "apt-get update failed"
    # shellcheck disable=SC2086
    $prefix env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y --no-install-recommends "$@" ||
        fail "apt-get install failed for: $*"
}

main() {
    local -a wanted
    case "${1:-}" in
        run | web | test) ;;
        *) fail "usage: $0 run|web|test" ;;
    esac
    local release
    release=$(debian_release) || exit 1
    case $1 in
        run) wanted=("${RUN_PACKAGES[@]}") ;;
        web) wanted=("${WEB_PACKAGES[@]}") ;;
        test) mapfile -t wanted < <(printf '%s\n' "${TEST_PACKAGES[@]}"; release_test_packages "$release") ;;
    esac
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        fail "this needs dpkg and apt-get; $SUPPORTED"
    fi

    local -a missing
    mapfile -t missing < <(missing_packages "${wanted[@]}")
    if [[ ${#missing[@]} -eq 0 ]]; then
        return 0
    fi
    install_packages "${missing[@]}"
    mapfile -t missing < <(missing_packages "${wanted[@]}")
    [[ ${#missing[@]} -eq 0 ]] || fail "still missing after apt-get install: ${missing[*]}"
}

main "$@"
