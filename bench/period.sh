#!/usr/bin/env bash
# What a one-day period saves on rotated logs: the Brief page over 30 daily
# files (about 300 MiB, generated once), plain and gzipped (-6, as logrotate
# does), without a period, with the period of one day in the middle, and, as
# the floor, without a period over that day's file alone. Each figure is the
# fastest wall time of three runs, with the peak resident memory.
#
# Usage: bench/period.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# DATA_DIR to /tmp/quorvane-bench, where the logs are generated once and kept.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source "$(dirname "$0")/common.bash"
build_bench "${1:-}" "${2:-}" quorvane-loggen quorvane_cgi

logs="$data_dir/period"
day=2026-11-15
mkdir -p "$logs/plain" "$logs/packed" "$logs/one"
[ -s "$logs/plain/ex261130.log" ] ||
    "$build_dir/quorvane-loggen" --out="$logs/plain" --size=300M --days=30 --urls=20000 --clients=100000 > /dev/null
for file in "$logs"/plain/*.log; do
    [ -s "$logs/packed/${file##*/}.gz" ] || gzip -6 -c "$file" > "$logs/packed/${file##*/}.gz"
done
ln -sf "$logs/plain/ex261115.log" "$logs/one/ex261115.log"

work="$(mktemp -d /tmp/quorvane-period-XXXXXX)"
trap 'rm -rf "$work"' EXIT
for kind in plain packed one; do
    mkdir "$work/$kind"
    ln -s "$build_dir/quorvane.cgi" "$work/$kind/stats.cgi"
    printf '[LOG]\nFile=%s/%s/ex*\n[Settings]\nIgnoreUrl=/cgi-bin/\n' "$logs" "$kind" > "$work/$kind/stats.cfg"
done
cat "$logs"/plain/* "$logs"/packed/* > /dev/null  # into the page cache
echo "== 30 files, $(du -sb "$logs/plain" | cut -f1) bytes, $(du -sb "$logs/packed" | cut -f1) bytes gzipped"
measure_header

page() {  # KIND QUERY
    env -i QUERY_STRING="Action=Brief$2" SCRIPT_NAME=/cgi-bin/stats.cgi TZ=UTC "$work/$1/stats.cgi"
}
export -f page
export work
for kind in plain packed; do
    measure "Brief, $kind, no period" bash -c "page $kind ''"
    measure "Brief, $kind, $day" bash -c "page $kind '&From=$day&To=$day'"
done
measure "Brief, the day's plain file alone" bash -c "page one ''"
