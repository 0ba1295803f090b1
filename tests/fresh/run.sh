#!/usr/bin/env bash
# Tries the README's commands as a new user would, on a fresh minimal Debian: makes a new
# `debootstrap --variant=minbase` root of the release, enters it with chroot, puts this
# checkout in it (its commit, with the working tree's own files laid over) and runs there
#   test   ./test.sh, to its end (the default)
#   run    xvfb-run ./run.sh, until the game's window shows on that X server
#   web    ./run.sh --web PORT, until the page is served
# in the order given, timing each step, and names the browsers and compositors found inside.
#   tests/fresh/run.sh bookworm|trixie [--security] [--user] [--root DIR] [--no-cache] [test|run|web]...
# --security  the release's security and updates suites as well as its main suite
# --user      as a user with sudo (made inside) rather than as root
# --root DIR  where the root is made (default /var/tmp/zorbel-fresh/RELEASE[-security][-user]);
#             it is emptied at the start of each run, and left after it for its logs
# --no-cache  everything from the network; by default the pristine debootstrap base and the
#             downloaded .deb files are kept outside the root, in /var/cache/zorbel-fresh
#             (ZORBEL_FRESH_CACHE), which changes nothing of what is tested: the base is made
#             again whenever the release's main suite has changed (a point release), and apt
#             takes a kept .deb only when its checksum is the one its index gives.
# It runs as root on the machine (debootstrap, chroot, mount) and is not a stage of test.sh:
# it takes about as long as test.sh itself, plus the downloads.
set -euo pipefail

readonly MIRROR=http://deb.debian.org/debian
readonly SECURITY_MIRROR=http://deb.debian.org/debian-security
readonly INSIDE_SOURCE=zorbel
readonly USER_NAME=player
readonly WINDOW_TITLE=ゾルベル
# How long each run command may take to show its window or serve its page: a fresh root
# installs and builds first.
readonly RUN_WAIT_S=1800
# What the closing lines name, where the root has it.
readonly REPORTED_PACKAGES=(chromium firefox-esr libwebkit2gtk-4.1-0 mutter sway kwin-wayland
    xwayland openbox libqt6core6 libqt6core6t64 emscripten nodejs esbuild gcc clang)

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly SOURCE_DIR
E2E_NAME=fresh
# shellcheck source=tests/e2e/lib.sh
source "$SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/repro/lib.sh
source "$SOURCE_DIR/tests/repro/lib.sh"

MOUNTS=()
RUN_PID=""
STARTED=$SECONDS
TIMES=()

usage() {
    sed -n 's/^#   \(tests\/fresh.*\)/usage: \1/p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# Runs one step and says how long it took; a failed step ends the run.
step() {
    local name=$1 started=$SECONDS status=0
    shift
    say "---- $name"
    "$@" || status=$?
    local took
    took=$(minutes $((SECONDS - started)))
    TIMES+=("$(printf '%-34s %s%s' "$name" "$took" "$([[ $status -eq 0 ]] || echo "  FAILED ($status)")")")
    if [[ $status -ne 0 ]]; then
        say "FAILED: $name (status $status, after $took)"
        exit 1
    fi
    say "$name took $took"
}

# The mounts under the root, deepest first.
mounts_under() {
    awk -v root="$1" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

unmount_all() {
    local mount
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}" 2>/dev/null || true
    done
    MOUNTS=()
    # Whatever a program inside mounted on top of ours goes too.
    [[ -n ${ROOT:-} ]] || return 0
    for mount in $(mounts_under "$ROOT"); do
        umount -l "$mount" 2>/dev/null || true
    done
    [[ -z $(mounts_under "$ROOT") ]] || say "could not unmount: $(mounts_under "$ROOT" | tr '\n' ' ')"
}

cleanup() {
    local status=$?
    [[ -z $RUN_PID ]] || stop_run_command
    [[ ! -x $ROOT/usr/bin/dpkg-query ]] || report_versions
    unmount_all
    say "steps:"
    printf '  %s\n' "${TIMES[@]}" >&2
    say "$([[ $status -eq 0 ]] && echo passed || echo failed) after $(minutes $((SECONDS - STARTED))); the root stays in $ROOT"
}

add_mount() {
    local target=$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    MOUNTS+=("$target")
}

# ---------------------------------------------------------------------------------------
# The root

# A short name for the state of the release's main suite: its Release file's date, which
# changes with each point release.
suite_stamp() {
    curl -fsS --max-time 60 "$MIRROR/dists/$RELEASE/InRelease" | sed -n 's/^Date: //p' | head -n 1 |
        sha256sum | cut -c1-16
}

# A new debootstrap, or the pristine copy of the last one of the same state of the suite.
make_base() {
    rm -rf --one-file-system "$ROOT"
    mkdir -p "$ROOT"
    if [[ -z $CACHE ]]; then
        debootstrap --variant=minbase "$RELEASE" "$ROOT" "$MIRROR" >"$LOG_DIR/debootstrap.log" 2>&1 ||
            fail "debootstrap failed (see $LOG_DIR/debootstrap.log)"
        return 0
    fi
    local stamp tarball
    stamp=$(suite_stamp) || fail "cannot read $MIRROR/dists/$RELEASE/InRelease"
    tarball=$CACHE/$RELEASE-minbase-$stamp.tar
    if [[ ! -f $tarball ]]; then
        mkdir -p "$CACHE/$RELEASE-debootstrap"
        debootstrap --variant=minbase --cache-dir="$CACHE/$RELEASE-debootstrap" "$RELEASE" "$ROOT" "$MIRROR" \
            >"$LOG_DIR/debootstrap.log" 2>&1 || fail "debootstrap failed (see $LOG_DIR/debootstrap.log)"
        tar -C "$ROOT" --numeric-owner -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
        say "kept the pristine base as $tarball"
    else
        tar -C "$ROOT" --numeric-owner -xpf "$tarball"
        say "the pristine base from $tarball"
    fi
}

write_sources() {
    {
        echo "deb $MIRROR $RELEASE main"
        if [[ $SECURITY -eq 1 ]]; then
            echo "deb $MIRROR $RELEASE-updates main"
            echo "deb $SECURITY_MIRROR $RELEASE-security main"
        fi
    } >"$ROOT/etc/apt/sources.list"
    rm -f "$ROOT"/etc/apt/sources.list.d/*
    sed 's/^/    /' "$ROOT/etc/apt/sources.list"
}

# What a program inside needs of the machine: its kernel's file systems, a /tmp and a
# /dev/shm of its own, the name server, and the CA that this machine's network is reached
# through (npm checks it; NODE_EXTRA_CA_CERTS names it inside).
enter_prepare() {
    add_mount "$ROOT/proc" -t proc proc
    add_mount "$ROOT/sys" -t sysfs sysfs
    add_mount "$ROOT/dev" --bind /dev
    add_mount "$ROOT/dev/pts" --bind /dev/pts
    add_mount "$ROOT/dev/shm" -t tmpfs -o mode=1777 tmpfs
    add_mount "$ROOT/tmp" -t tmpfs -o mode=1777 tmpfs
    if [[ -n $CACHE ]]; then
        # One folder for each root, so that roots made side by side take no lock of another's.
        mkdir -p "$CACHE/$(basename "$ROOT")-archives/partial"
        add_mount "$ROOT/var/cache/apt/archives" --bind "$CACHE/$(basename "$ROOT")-archives"
    fi
    cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
    mkdir -p "$(dirname "$ROOT/$INSIDE_CA")"
    cp -L "${NODE_EXTRA_CA_CERTS:-/etc/ssl/certs/ca-certificates.crt}" "$ROOT/$INSIDE_CA"
}

# Runs a command line inside, as the new user would type it in a login shell in the source.
inside() {
    local -a env=(env -i TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        NODE_EXTRA_CA_CERTS="/$INSIDE_CA")
    if [[ $AS_USER -eq 1 ]]; then
        chroot "$ROOT" "${env[@]}" HOME="/home/$USER_NAME" USER="$USER_NAME" \
            runuser -u "$USER_NAME" -- bash -c "cd ~/$INSIDE_SOURCE && $1"
    else
        chroot "$ROOT" "${env[@]}" HOME=/root USER=root bash -c "cd ~/$INSIDE_SOURCE && $1"
    fi
}

# As root inside, not in the source.
inside_root() {
    chroot "$ROOT" env -i TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash -c "$1"
}

# A user of the kind a desktop machine has: a home, a shell, and sudo, without a password
# prompt (nobody is there to type it).
make_user() {
    inside_root "apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends sudo" \
        >"$LOG_DIR/sudo.log" 2>&1 || fail "could not install sudo (see $LOG_DIR/sudo.log)"
    inside_root "useradd -m -s /bin/bash $USER_NAME && echo '$USER_NAME ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/$USER_NAME"
}

put_source() {
    local home=$ROOT/root
    [[ $AS_USER -eq 0 ]] || home=$ROOT/home/$USER_NAME
    make_second_source "$home/$INSIDE_SOURCE" || fail "could not copy the source"
    [[ $AS_USER -eq 0 ]] || chroot "$ROOT" chown -R "$USER_NAME:$USER_NAME" "/home/$USER_NAME/$INSIDE_SOURCE"
    say "$(git -C "$SOURCE_DIR" rev-parse --short HEAD) with the working tree's files, in ${home#"$ROOT"}/$INSIDE_SOURCE"
}

# ---------------------------------------------------------------------------------------
# The README's commands

# Started in a session of their own, so that all they start can be ended together.
start_run_command() {
    setsid bash -c "$(declare -f inside); $(declare -p ROOT AS_USER USER_NAME INSIDE_SOURCE INSIDE_CA); inside \"\$1\"" \
        _ "$1" >"$2" 2>&1 &
    RUN_PID=$!
}

stop_run_command() {
    kill -TERM -- "-$RUN_PID" 2>/dev/null || true
    local waited=0
    while kill -0 -- "-$RUN_PID" 2>/dev/null && ((waited < 20)); do
        sleep 0.5
        waited=$((waited + 1))
    done
    kill -KILL -- "-$RUN_PID" 2>/dev/null || true
    wait "$RUN_PID" 2>/dev/null || true
    RUN_PID=""
}

run_command_alive() { kill -0 "$RUN_PID" 2>/dev/null; }

# A display number that nothing here uses: the root's /tmp is its own, but X's abstract
# sockets are the machine's.
free_display() {
    local n
    for ((n = 140; n < 400; n++)); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
        grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix && continue
        echo "$n"
        return 0
    done
    return 1
}

free_port() {
    local port
    for ((port = 18080; port < 18400; port++)); do
        ss -Hltn "sport = :$port" 2>/dev/null | grep -q . || { echo "$port"; return 0; }
    done
    return 1
}

# The game's window on the X server that xvfb-run started inside, asked from here through
# its abstract socket, with the cookie xvfb-run wrote inside.
window_shown() {
    run_command_alive || fail "xvfb-run ./run.sh ended before the window showed: $(tail -n 5 "$LOG_DIR/run.log")"
    local auth
    auth=$(find "$ROOT/tmp" -maxdepth 2 -name Xauthority 2>/dev/null | head -n 1)
    [[ -n $auth ]] || return 1
    WINDOW=$(DISPLAY=:$DISPLAY_NUMBER XAUTHORITY=$auth xdotool search --onlyvisible --name "^$WINDOW_TITLE\$" 2>/dev/null | head -n 1)
    [[ -n $WINDOW ]] || return 1
    DISPLAY=:$DISPLAY_NUMBER XAUTHORITY=$auth xwininfo -id "$WINDOW" >"$LOG_DIR/window.txt" 2>&1
}

# As the README says: with no desktop, xvfb-run, which a minimal system must install first.
run_desktop() {
    DISPLAY_NUMBER=$(free_display) || fail "no free X display number"
    local prefix=""
    [[ $AS_USER -eq 0 ]] || prefix="sudo "
    inside "${prefix}apt-get -q update && ${prefix}env DEBIAN_FRONTEND=noninteractive apt-get -q install -y xvfb xauth" \
        >"$LOG_DIR/xvfb-install.log" 2>&1 || fail "apt-get install xvfb xauth failed (see $LOG_DIR/xvfb-install.log)"
    start_run_command "xvfb-run -n $DISPLAY_NUMBER ./run.sh" "$LOG_DIR/run.log"
    poll "$RUN_WAIT_S" window_shown || fail "no window $WINDOW_TITLE after $RUN_WAIT_S s (see $LOG_DIR/run.log)"
    say "the window $WINDOW_TITLE shows: $(sed -n 's/^ *Width: /width /p; s/^ *Height: /height /p' "$LOG_DIR/window.txt" | tr '\n' ' ')"
    stop_run_command
}

page_served() {
    run_command_alive || fail "./run.sh --web ended before it served the page: $(tail -n 5 "$LOG_DIR/web.log")"
    curl -fsS --max-time 10 "http://127.0.0.1:$PORT/" -o "$LOG_DIR/index.html" 2>/dev/null &&
        grep -q "<title>$WINDOW_TITLE" "$LOG_DIR/index.html"
}

run_web() {
    PORT=$(free_port) || fail "no free port"
    start_run_command "./run.sh --web $PORT" "$LOG_DIR/web.log"
    poll "$RUN_WAIT_S" page_served || fail "no page on port $PORT after $RUN_WAIT_S s (see $LOG_DIR/web.log)"
    say "the page is served on http://127.0.0.1:$PORT/ ($(wc -c <"$LOG_DIR/index.html") bytes of index.html)"
    stop_run_command
}

run_tests() {
    local status=0
    inside ./test.sh 2>&1 | tee "$LOG_DIR/test.log" || status=$?
    return "$status"
}

report_versions() {
    local package version
    say "found inside:"
    for package in "${REPORTED_PACKAGES[@]}"; do
        # shellcheck disable=SC2016  # dpkg-query's own fields
        version=$(chroot "$ROOT" dpkg-query -W -f='${Status} ${Version}' "$package" 2>/dev/null |
            sed -n 's/^install ok installed //p') || true
        [[ -z $version ]] || printf '  %-22s %s\n' "$package" "$version" >&2
    done
    return 0
}

main() {
    RELEASE=""
    SECURITY=0
    AS_USER=0
    ROOT=""
    CACHE=${ZORBEL_FRESH_CACHE:-/var/cache/zorbel-fresh}
    local -a what=()
    while [[ $# -gt 0 ]]; do
        case $1 in
            bookworm | trixie) [[ -z $RELEASE ]] || usage; RELEASE=$1 ;;
            --security) SECURITY=1 ;;
            --user) AS_USER=1 ;;
            --root) [[ $# -ge 2 ]] || usage; ROOT=$2; shift ;;
            --no-cache) CACHE="" ;;
            test | run | web) what+=("$1") ;;
            *) usage ;;
        esac
        shift
    done
    [[ -n $RELEASE ]] || usage
    [[ ${#what[@]} -gt 0 ]] || what=(test)
    [[ $(id -u) -eq 0 ]] || fail "this makes and enters a root with debootstrap, mount and chroot: run it as root"
    require_tools debootstrap chroot mount umount flock curl xdotool xwininfo setsid ss git tar
    [[ -n $ROOT ]] || ROOT=/var/tmp/zorbel-fresh/$RELEASE$([[ $SECURITY -eq 0 ]] || echo -security)$([[ $AS_USER -eq 0 ]] || echo -user)
    mkdir -p "$(dirname "$ROOT")"
    ROOT=$(realpath -m "$ROOT")
    readonly RELEASE SECURITY AS_USER ROOT CACHE
    readonly INSIDE_CA=usr/local/share/ca-certificates-extra/host.crt

    # One run at a time on a root: a second would empty it under the first.
    exec {lock}>"$ROOT.lock"
    flock -n "$lock" || fail "another run is using $ROOT"
    [[ -z $(mounts_under "$ROOT") ]] ||
        fail "something is mounted under $ROOT ($(mounts_under "$ROOT" | tr '\n' ' ')); unmount it first"
    LOG_DIR=$ROOT.logs
    rm -rf "$LOG_DIR"
    mkdir -p "$LOG_DIR"
    trap cleanup EXIT
    # A signal ends the run through the same cleanup (bash runs the EXIT trap only on exit).
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    say "$RELEASE, $([[ $SECURITY -eq 1 ]] && echo "with its security and updates suites" || echo "its main suite alone"), $([[ $AS_USER -eq 1 ]] && echo "as a user with sudo" || echo "as root"), in $ROOT: ${what[*]}"

    step "debootstrap (minbase)" make_base
    write_sources
    step "enter" enter_prepare
    [[ $AS_USER -eq 0 ]] || step "a user with sudo" make_user
    step "the source" put_source
    local item
    for item in "${what[@]}"; do
        case $item in
            run) step "xvfb-run ./run.sh (window shown)" run_desktop ;;
            web) step "./run.sh --web (page served)" run_web ;;
            test) step "./test.sh" run_tests ;;
        esac
    done
}

main "$@"
