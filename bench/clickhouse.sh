#!/usr/bin/env bash
# The reports read from ClickHouse against the same reports read from the
# files: a generated 1 GiB log of 30 days is shipped once by quorvane-ship to
# a clickhouse-server started on loopback for the run (lines per second,
# beside wc -l on the same file), then every report quorvane-report lists is
# made from ClickHouse and from the files (the scan on all cores), in turn,
# RUNS times each. The table holds the median wall seconds of each source,
# the median of the run-by-run ratios (ClickHouse / files, below 1 where
# ClickHouse is faster) and whether the two pages are the same but for the
# foot's clock; a page that differs is kept in DATA_DIR/clickhouse/diff/.
#
# Usage: bench/clickhouse.sh [BUILD_DIR] [DATA_DIR] [RUNS]
#
# BUILD_DIR defaults to build-release (configured here as Release, as the
# pages are served, and built); DATA_DIR to /tmp/quorvane-bench, where the log
# is generated once and kept (the one bench/ship.sh uses); RUNS to 5.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source "$(dirname "$0")/common.bash"
build_dir="${1:-$source_dir/build-release}"
data_dir="${2:-/tmp/quorvane-bench}"
runs="${3:-5}"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build_dir" -j"$(nproc)" --target quorvane-loggen quorvane-ship quorvane-report > /dev/null
build_dir="$(cd "$build_dir" && pwd)"

log="$data_dir/ship/access.log"
mkdir -p "$data_dir/ship"
[ -s "$log" ] || "$build_dir/quorvane-loggen" --single="$log" --size=1G --days=30 --urls=20000 --clients=100000
diffs="$data_dir/clickhouse/diff"
rm -rf "$diffs"
mkdir -p "$diffs"

work="$(mktemp -d /tmp/quorvane-clickhouse-XXXXXX)"
source "$source_dir/tests/clickhouse/server.bash"
startClickHouse "$work/ch"
# stopClickHouse's last kill fails when the server has already gone.
trap 'stopClickHouse; rm -rf "$work"' EXIT
# Threads is left out, so the files are scanned with every core online.
settingsFor() {  # settingsFor SOURCE: the settings file reading from SOURCE
    cat > "$work/$1.cfg" <<EOF
[LOG]
File=$log
Source=$1
[Settings]
IgnoreUrl=/cgi-bin/
Referers_Items=512
Referers_SubItems=10
[FileType]
Html_Pages=.asp;.htm;.html
Images=.gif;.jpg;.png
[ClickHouse]
Url=$CH_URL
User=$CH_USER
Password=$CH_PASSWORD
Server=bench
EOF
    echo "$work/$1.cfg"
}
files=$(settingsFor files)
clickhouse=$(settingsFor clickhouse)

cat "$log" > /dev/null  # into the page cache
lines=$(wc -l < "$log")
echo "== $(stat -c %s "$log") bytes, $lines lines, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

seconds() {  # seconds COMMAND...: its wall seconds, its output and failure thrown away
    local start=$EPOCHREALTIME
    "$@" > /dev/null 2>&1 || true
    echo "$EPOCHREALTIME - $start" | bc -l
}
count=$(seconds wc -l "$log")
ship=$(seconds "$build_dir/quorvane-ship" --settings "$clickhouse")
rows=$(chQuery "SELECT count() FROM access_log")
printf '%-16s %9.2f s %12.0f lines/s\n' "wc -l" "$count" "$(echo "$lines / $count" | bc -l)"
printf '%-16s %9.2f s %12.0f lines/s  (%s rows in the table)\n' quorvane-ship "$ship" \
    "$(echo "$rows / $ship" | bc -l)" "$rows"

report() {  # report SETTINGS NAME: the page on standard output
    "$build_dir/quorvane-report" --settings "$1" --report "$2" --site http://www.example.com/
}
# The foot's elapsed time and clock differ from run to run.
masked() { sed -E 's/[0-9.]+ seconds/T seconds/; s/[A-Z][a-z]+, [0-9]+, [0-9]+ - [0-9]+:[0-9]+/DATE/'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo
printf '%-24s %11s %14s %9s  %s\n' report "files s" "ClickHouse s" "CH/files" same
for name in $("$build_dir/quorvane-report" --settings "$files" --list-reports); do
    seconds report "$files" "$name" > /dev/null  # a warm-up of each
    seconds report "$clickhouse" "$name" > /dev/null
    : > "$work/a"; : > "$work/b"; : > "$work/ratio"
    for _ in $(seq "$runs"); do
        a=$(seconds report "$files" "$name")
        b=$(seconds report "$clickhouse" "$name")
        echo "$a" >> "$work/a"
        echo "$b" >> "$work/b"
        echo "$b / $a" | bc -l >> "$work/ratio"
    done
    # A page that fails is timed all the same; the column says which failed.
    same=yes
    report "$files" "$name" 2> /dev/null | masked > "$work/files.page" || same="files fail"
    report "$clickhouse" "$name" 2> /dev/null | masked > "$work/clickhouse.page" || same="CH fails"
    if ! cmp -s "$work/files.page" "$work/clickhouse.page"; then
        [ "$same" = yes ] && same=no
        diff "$work/files.page" "$work/clickhouse.page" > "$diffs/$name.diff" || true
    fi
    printf '%-24s %11.3f %14.3f %9.3f  %s\n' "$name" "$(median < "$work/a")" "$(median < "$work/b")" \
        "$(median < "$work/ratio")" "$same"
done
echo "== load $(cut -d' ' -f1-3 /proc/loadavg)"
