#!/usr/bin/env bash
# What a player downloads: every file of the built page, raw, compressed with gzip -9 and as
# the build's .br beside it (as a server sends it), and the gzip total against the aim (the
# .gz and .br files themselves are not counted as files of their own).
#
#   bench/page_size.sh [PAGE_DIR]     (build-web/page by default: web/build.sh makes it)
set -euo pipefail
readonly PAGE_DIR=${1:-build-web/page}
readonly AIM_BYTES=150000 # 150 KB, counted in thousands

[ -f "$PAGE_DIR/index.html" ] || { echo "page_size: no page in $PAGE_DIR (web/build.sh builds it)" >&2; exit 1; }
printf '%-38s %9s %9s %9s\n' file raw gzip-9 br
raw_total=0 gzip_total=0 br_total=0
while IFS= read -r file; do
    raw=$(stat -c %s "$PAGE_DIR/$file")
    packed=$(gzip -9 -c "$PAGE_DIR/$file" | wc -c)
    # The build's own .br beside the file, as a server sends it; the file itself where the
    # build writes none (the images, compressed already).
    br=$raw
    [ -f "$PAGE_DIR/$file.br" ] && br=$(stat -c %s "$PAGE_DIR/$file.br")
    printf '%-38s %9d %9d %9d\n' "$file" "$raw" "$packed" "$br"
    raw_total=$((raw_total + raw)) gzip_total=$((gzip_total + packed)) br_total=$((br_total + br))
done < <(cd "$PAGE_DIR" && find . -type f ! -name '*.gz' ! -name '*.br' -printf '%P\n' | LC_ALL=C sort)
printf '%-38s %9d %9d %9d\n' total "$raw_total" "$gzip_total" "$br_total"
verdict=met
[ "$gzip_total" -le "$AIM_BYTES" ] || verdict="NOT met"
echo "gzip -9 total $(awk -v b="$gzip_total" 'BEGIN { printf "%.1f", b / 1000 }') KB, aim <= $((AIM_BYTES / 1000)) KB: $verdict"
