#!/usr/bin/env bash
# What a player downloads: every file of the built page, raw and compressed with gzip -9 (as
# a server that compresses would send it), and the compressed total against the aim.
#
#   bench/page_size.sh [PAGE_DIR]     (build-web/page by default: web/build.sh makes it)
set -euo pipefail
readonly PAGE_DIR=${1:-build-web/page}
readonly AIM_BYTES=150000 # 150 KB, counted in thousands

[ -f "$PAGE_DIR/index.html" ] || { echo "page_size: no page in $PAGE_DIR (web/build.sh builds it)" >&2; exit 1; }
printf '%-22s %9s %9s\n' file raw gzip-9
raw_total=0 gzip_total=0
while IFS= read -r file; do
    raw=$(stat -c %s "$PAGE_DIR/$file")
    packed=$(gzip -9 -c "$PAGE_DIR/$file" | wc -c)
    printf '%-22s %9d %9d\n' "$file" "$raw" "$packed"
    raw_total=$((raw_total + raw)) gzip_total=$((gzip_total + packed))
done < <(cd "$PAGE_DIR" && find . -type f -printf '%P\n' | LC_ALL=C sort)
printf '%-22s %9d %9d\n' total "$raw_total" "$gzip_total"
verdict=met
[ "$gzip_total" -le "$AIM_BYTES" ] || verdict="NOT met"
echo "gzip -9 total $(awk -v b="$gzip_total" 'BEGIN { printf "%.1f", b / 1000 }') KB, aim <= $((AIM_BYTES / 1000)) KB: $verdict"
