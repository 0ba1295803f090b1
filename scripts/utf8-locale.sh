# shellcheck shell=bash
# Sourced by run.sh and test.sh: makes sure the game runs under a UTF-8 locale.
# Qt needs one for the Japanese window title and texts to reach the X server intact (under the
# C locale the title goes out as Latin-1 and tools that look the window up by name miss it).
# A fresh minimal Debian sets no locale at all; C.UTF-8 is always there.
use_utf8_locale() {
    local charmap
    charmap=$(locale charmap 2>/dev/null || true)
    [[ $charmap == UTF-8 ]] && return 0
    unset LC_ALL LC_CTYPE
    export LANG=C.UTF-8
}
