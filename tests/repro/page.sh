#!/usr/bin/env bash
# The check that the page is reproducible: builds it a second time (web/build.sh) from a
# second copy of the source in another folder, with its build folder elsewhere, as another
# user, under another umask, time zone and locale, and compares the two pages file by file,
# byte for byte, the compressed copies included; on a difference it names the file and shows
# diffoscope's account of it.
#   tests/repro/page.sh WEB-BUILD-DIR
# WEB-BUILD-DIR is the folder web/build.sh built the page into (the page is its page/).
set -euo pipefail

E2E_NAME=reproducible-page
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
# shellcheck source=tests/repro/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap 'finish_work "the second build"' EXIT

build_second_page() {
    as_second_builder bash "$SECOND_SOURCE/web/build.sh" "$SECOND/build-web" >"$WORK/build.log" 2>&1 ||
        fail "the second page build failed (see $WORK/build.log)"
    [[ -d $SECOND/build-web/page ]] || fail "the second page build made no page (see $WORK/build.log)"
    say "built the page again in $SECOND/build-web/page"
}

main() {
    [[ $# -eq 1 ]] || { echo "usage: $0 WEB-BUILD-DIR" >&2; exit 2; }
    local page
    page=$(realpath "$1")/page
    [[ -d $page ]] || fail "no page in $page (web/build.sh builds it)"
    repro_require_tools
    WORK=$(mktemp -d -t zorbel-repro-page.XXXXXX)

    prepare_second_folder
    build_second_page
    compare_outputs "$page" "$SECOND/build-web/page"
    say "the two pages are identical: $(find "$page" -type f | wc -l) files," \
        "sha256 of their sums $(cd "$page" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)"
}

main "$@"
