#!/usr/bin/env bash
# What shipping costs: quorvane-ship sends a generated 1 GiB log of 30 days
# once to a clickhouse-server started on loopback for the run (a fresh table
# each time), beside wc -l on the same file; lines per second of each. The
# server runs as in tests/clickhouse/server.bash.
#
# Usage: bench/ship.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# DATA_DIR to /tmp/quorvane-bench, where the log is generated once and kept.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source "$(dirname "$0")/common.bash"
build_bench "${1:-}" "${2:-}" quorvane-loggen quorvane-ship
log="$data_dir/ship/access.log"
mkdir -p "$data_dir/ship"
[ -s "$log" ] || "$build_dir/quorvane-loggen" --single="$log" --size=1G --days=30 --urls=20000 --clients=100000

work="$(mktemp -d /tmp/quorvane-ship-XXXXXX)"
source "$source_dir/tests/clickhouse/server.bash"
startClickHouse "$work/ch"
trap 'stopClickHouse; rm -rf "$work"' EXIT
printf '[LOG]\nFile=%s\n[ClickHouse]\nUrl=%s\nUser=%s\nPassword=%s\nServer=bench\n' \
    "$log" "$CH_URL" "$CH_USER" "$CH_PASSWORD" > "$work/stats.cfg"
cat "$log" > /dev/null  # into the page cache
lines=$(wc -l < "$log")
echo "== $(stat -c %s "$log") bytes, $lines lines"

seconds() { local start end; start=$(date +%s.%N); "$@" > /dev/null; end=$(date +%s.%N); echo "$end - $start" | bc -l; }
count=$(seconds wc -l "$log")
ship=$(seconds "$build_dir/quorvane-ship" --settings "$work/stats.cfg")
rows=$(chQuery "SELECT count() FROM access_log")
printf '%-16s %9.2f s %12.0f lines/s\n' "wc -l" "$count" "$(echo "$lines / $count" | bc -l)"
printf '%-16s %9.2f s %12.0f lines/s  (%s rows in the table)\n' quorvane-ship "$ship" \
    "$(echo "$rows / $ship" | bc -l)" "$rows"
