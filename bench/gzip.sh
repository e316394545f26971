#!/usr/bin/env bash
# What reading a compressed log costs: the Brief page on a generated 256 MiB
# log of 30 days, plain and gzipped (-6, as logrotate does), beside zcat | wc -l
# on the same .gz, which is zlib's own inflate and a line count. Each figure is
# the fastest wall time of three runs, with the peak resident memory.
#
# Usage: bench/gzip.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# DATA_DIR to /tmp/quorvane-bench, where the logs are generated once and kept.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source "$(dirname "$0")/common.bash"
build_bench "${1:-}" "${2:-}" quorvane-loggen quorvane_cgi

plain="$data_dir/gz/plain/access.log"
packed="$data_dir/gz/packed/access.log.1.gz"
mkdir -p "$data_dir/gz/plain" "$data_dir/gz/packed"
[ -s "$plain" ] || "$build_dir/quorvane-loggen" --single="$plain" --size=256M --days=30 --urls=20000 --clients=100000
[ -s "$packed" ] || gzip -6 -c "$plain" > "$packed"

work="$(mktemp -d /tmp/quorvane-gzip-XXXXXX)"
trap 'rm -rf "$work"' EXIT
for kind in plain packed; do
    mkdir "$work/$kind"
    ln -s "$build_dir/quorvane.cgi" "$work/$kind/stats.cgi"
    printf '[LOG]\nFile=%s/gz/%s/access.log*\n[Settings]\nIgnoreUrl=/cgi-bin/\n' "$data_dir" "$kind" \
        > "$work/$kind/stats.cfg"
done
cat "$plain" "$packed" > /dev/null  # into the page cache
echo "== $(stat -c %s "$plain") bytes, $(stat -c %s "$packed") bytes gzipped"
measure_header

page() {  # KIND
    env -i QUERY_STRING=Action=Brief SERVER_NAME=www.example.com SCRIPT_NAME=/cgi-bin/stats.cgi TZ=UTC \
        "$work/$1/stats.cgi"
}
export -f page
export work
measure "zcat | wc -l" sh -c "zcat '$packed' | wc -l"
measure "Brief, plain log" bash -c 'page plain'
measure "Brief, gzipped log" bash -c 'page packed'
