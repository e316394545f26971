#!/usr/bin/env bash
# Measures the scanning engine on generated W3C logs: writes a 1 GiB log of 30
# days (and a 100 MiB one of the same shape, to see the cost grow linearly),
# times `wc -l` on each as the reference reading speed, then runs every
# report's scan passes, each in a process of its own as a page would be, and
# prints their throughput, sort times and peak memory.
#
# Usage: bench/run.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# DATA_DIR to /tmp/quorvane-bench. The logs are generated once and kept there;
# they are never committed.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source "$(dirname "$0")/common.bash"
build_bench "${1:-}" "${2:-}" quorvane-loggen quorvane-bench-scan_bench

mkdir -p "$data_dir/1g" "$data_dir/100m"
generate() {  # FILE SIZE
    [ -s "$1" ] || "$build_dir/quorvane-loggen" --single="$1" --size="$2" --days=30 --urls=20000 --clients=100000
}
generate "$data_dir/1g/ex.log" 1G
generate "$data_dir/100m/ex.log" 100M

# Seconds of the fastest of three runs of a command.
fastest() {
    local best=""
    for _ in 1 2 3; do
        local start end took
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
    done
    printf '%.3f' "$best"
}

for size in 100m 1g; do
    log="$data_dir/$size/ex.log"
    bytes=$(stat -c %s "$log")
    cat "$log" > /dev/null  # into the page cache, as for wc below
    wc_seconds=$(fastest wc -l "$log")
    echo "== $size log: $bytes bytes, $(wc -l < "$log") lines"
    echo "wc -l: $wc_seconds s, $(echo "$bytes / $wc_seconds / 1000000" | bc) MB/s"
    printf '%-22s %8s %9s %10s %9s %9s\n' pass rows "scan s" MB/s "sort s" "peak MB"
    for pass in "brief" "unique visitors" "hourly" "top files" "top referers" "status codes" \
                "referers to pages" "referers, detailed"; do
        "$build_dir/quorvane-bench-scan_bench" "$log" 3 "$pass"
    done
    echo
done
