# What the benchmark scripts share. Sourced with the script's own arguments:
#   build_bench BUILD_DIR DATA_DIR TARGET...
# sets source_dir, build_dir (BUILD_DIR, default build-bench, configured and
# built here, RelWithDebInfo, as an absolute path so that links into it do not
# depend on the current folder) and data_dir (DATA_DIR, default
# /tmp/quorvane-bench, where the generated logs are kept; never committed),
# and builds the targets named.
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build_bench() {
    build_dir="${1:-$source_dir/build-bench}"
    data_dir="${2:-/tmp/quorvane-bench}"
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target "$@" > /dev/null
    build_dir="$(cd "$build_dir" && pwd)"
}

# measure NAME COMMAND...: runs the command three times and prints the fastest
# wall seconds and the peak RSS, in columns under measure_header's; $work is
# the script's scratch folder.
measure_header() { printf '%-36s %9s %11s\n' run seconds "peak RSS"; }
measure() {
    local name=$1 best="" peak=0
    shift
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
        read -r seconds rss < "$work/time"
        if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc -l)" = 1 ]; then best=$seconds; fi
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    printf '%-36s %9s %8d MB\n' "$name" "$best" $((peak / 1024))
}
