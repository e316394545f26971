#!/usr/bin/env bash
# Prints the speed goals in one run: every report page of the CGI program (a
# guest request run as a web server runs it) against `wc -l` on the same
# generated log, per page and per pass over the log, for a 100 MiB and a 1 GiB
# log (and 4 GiB with --4g) to see the cost grow; all nine pages together
# against one full Analog run (ALL ON) when `analog` is installed; a request
# on a 100-line log against /bin/true; and the peak resident memory.
# Every figure is the fastest of three runs; the load of the machine is
# printed before and after. Each log is run with one scan thread and with one
# per online core (Settings:Threads), and the pages of the two must be the
# same but for the time the foot tells.
#
# Usage: bench/goals.sh [--4g] [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# DATA_DIR to /tmp/quorvane-bench, where the logs are generated once and kept
# (the ones bench/run.sh and bench/pages.sh use); they are never committed.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

sizes="100m 1g"
if [ "${1:-}" = --4g ]; then
    sizes="100m 1g 4g"
    shift
fi
source "$(dirname "$0")/common.bash"
build_bench "${1:-}" "${2:-}" quorvane-loggen quorvane_cgi

work="$(mktemp -d /tmp/quorvane-goals-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Pages in menu order, with how many passes over the logs each makes.
pages="Brief:1 Unique:1 Hourly:1 TopN:1 SCode:1 RFR_1_Html_Pages:1 RFR_2_Html_Pages:1 RFR_1_Images:1 RFR_2_Images:1"

# site FOLDER MASK [THREADS]: the program as FOLDER/stats.cgi, its settings file
# reading MASK with THREADS scan threads (default 1); the detailed referers
# pages with 512 file tables, the most there are.
site() {
    mkdir -p "$1"
    ln -sf "$build_dir/quorvane.cgi" "$1/stats.cgi"
    cat > "$1/stats.cfg" <<EOF
[LOG]
File=$2
[Settings]
Threads=${3:-1}
IgnoreUrl=/cgi-bin/
Referers_Items=512
Referers_SubItems=10
[FileType]
Html_Pages=.asp;.htm;.html
Images=.gif;.jpg;.png
EOF
}

# fastest COMMAND...: runs it three times, output thrown away; leaves the
# fastest wall seconds in $seconds (to the millisecond; GNU time gives only
# hundredths) and the largest peak RSS (kB) in $peak_kb.
fastest() {
    seconds="" peak_kb=0
    local took rss start end
    for _ in 1 2 3; do
        start=$(date +%s%N)
        /usr/bin/time -f '%M' -o "$work/time" "$@" > /dev/null 2> /dev/null
        end=$(date +%s%N)
        took=$(printf '%d.%03d' $(((end - start) / 1000000000)) $(((end - start) / 1000000 % 1000)))
        read -r rss < "$work/time"
        if [ -z "$seconds" ] || [ "$(echo "$took < $seconds" | bc -l)" = 1 ]; then seconds=$took; fi
        if [ "$rss" -gt "$peak_kb" ]; then peak_kb=$rss; fi
    done
}

request() {  # FOLDER ACTION: the command of one request
    echo env -i QUERY_STRING="Action=$2" SERVER_NAME=www.example.com SCRIPT_NAME=/cgi-bin/stats.cgi TZ=UTC \
        "$1/stats.cgi"
}

ratio() { echo "scale=3; $1 / $2" | bc -l | sed 's/^\./0./'; }
min_of() { printf '%s\n' "$@" | sort -g | head -n 1; }
max_of() { printf '%s\n' "$@" | sort -g | tail -n 1; }

cores=$(nproc)
echo "load before: $(uptime)"
echo "threads: 1 and $cores ($cores cores online)"
declare -A page_seconds summary_whole summary_pass summary_peak summary_total summary_analog
for size in $sizes; do
    log="$data_dir/$size/ex.log"
    mkdir -p "$data_dir/$size"
    [ -s "$log" ] || "$build_dir/quorvane-loggen" --single="$log" --size="${size^^}" --days=30 --urls=20000 \
        --clients=100000 > /dev/null
    cat "$log" > /dev/null  # into the page cache, as for every run below
    fastest wc -l "$log"
    wc_seconds=$seconds
    echo
    echo "== $size log: $(stat -c %s "$log") bytes, $(wc -l < "$log") lines; wc -l $wc_seconds s"
    for threads in 1 "$cores"; do
        site "$work/$size-$threads" "$data_dir/$size/*.log" "$threads"
        echo "-- $threads thread(s)"
        printf '%-18s %8s %7s %9s %9s %9s\n' page seconds passes "vs wc -l" "per pass" "peak MB"
        total=0 whole=() per_pass=() peaks=()
        for entry in $pages; do
            action=${entry%:*} passes=${entry#*:}
            fastest $(request "$work/$size-$threads" "$action")
            page_seconds[$size,$threads,$action]=$seconds
            total=$(echo "$total + $seconds" | bc -l | sed 's/^\./0./')
            whole+=("$(ratio "$wc_seconds" "$seconds")")
            per_pass+=("$(ratio "$wc_seconds * $passes" "$seconds")")
            peaks+=($((peak_kb / 1024)))
            printf '%-18s %8s %7s %8sx %8sx %9s\n' "$action" "$seconds" "$passes" "${whole[-1]}" "${per_pass[-1]}" \
                "${peaks[-1]}"
            if [ "$threads" != 1 ]; then
                # The foot tells the time taken; everything else must match.
                $(request "$work/$size-1" "$action") | grep -v ' seconds</font>' > "$work/one.html"
                $(request "$work/$size-$threads" "$action") | grep -v ' seconds</font>' > "$work/many.html"
                cmp -s "$work/one.html" "$work/many.html" || echo "  $action: the page differs from one thread's"
            fi
        done
        echo "all nine pages: $total s"
        summary_whole[$size,$threads]="$(min_of "${whole[@]}")-$(max_of "${whole[@]}")x"
        summary_pass[$size,$threads]="$(min_of "${per_pass[@]}")-$(max_of "${per_pass[@]}")x"
        summary_peak[$size,$threads]="$(max_of "${peaks[@]}") MB"
        summary_total[$size,$threads]=$total
    done
    if command -v analog > /dev/null; then
        # Analog reads the W3C columns as it is told; the log's own #Fields line
        # would have it expect quoted agents and referers.
        cat > "$work/analog.cfg" <<EOF
LOGFORMAT (%Y-%m-%d%w%h:%n:%j%w%S%w%u%w%j%w%j%w%r%w%j%w%c%w%b%w%j%w%j%w%j%w%v%w%B%w%f)
LOGFILE $log
OUTFILE $work/analog.html
ALL ON
HOSTNAME "www.example.com"
EOF
        fastest analog -G +g"$work/analog.cfg"
        summary_analog[$size]="$(ratio "$seconds" "${summary_total[$size,$cores]}")x faster (Analog $seconds s)"
        echo "Analog, ALL ON: $seconds s, peak $((peak_kb / 1024)) MB"
    else
        summary_analog[$size]="no analog installed"
    fi
done

previous=""
for size in $sizes; do
    if [ -n "$previous" ]; then
        echo
        echo "== growth $previous -> $size (page seconds, $size / $previous, $cores threads)"
        for entry in $pages; do
            action=${entry%:*}
            printf '%-18s %8sx\n' "$action" \
                "$(ratio "${page_seconds[$size,$cores,$action]}" "${page_seconds[$previous,$cores,$action]}")"
        done
    fi
    previous=$size
done

# A small request: 200 in a row against 200 runs of /bin/true, each loop in
# one shell, so that the two carry the same cost of starting a process.
mkdir -p "$work/small"
"$build_dir/quorvane-loggen" --single="$work/small/ex.log" --lines=100 --days=3 > /dev/null
site "$work/small" "$work/small/*.log" "$cores"
cat > "$work/loop.sh" <<'EOF'
i=0; while [ $i -lt 200 ]; do "$1" > /dev/null; i=$((i + 1)); done
EOF
small_env=(env -i PATH=/usr/bin:/bin QUERY_STRING=Action=TopN SCRIPT_NAME=/cgi-bin/stats.cgi TZ=UTC)
fastest "${small_env[@]}" sh "$work/loop.sh" "$work/small/stats.cgi"
small_seconds=$seconds
fastest "${small_env[@]}" sh "$work/loop.sh" /bin/true
true_seconds=$seconds
small="$(ratio "$small_seconds" "$true_seconds")x ($small_seconds s against $true_seconds s for 200)"

big=${sizes##* }
echo
echo "== goals ($big log unless named)"
printf '| %-62s | %-34s | %s |\n' figure measured goal
printf '| %-62s | %-34s | %s |\n' "each report page vs wc -l ($cores threads)" "${summary_whole[$big,$cores]}" ">= 1.0x"
printf '| %-62s | %-34s | %s |\n' "the same with one thread, per pass" "${summary_pass[$big,1]}" ">= 0.30x"
for size in $sizes; do
    printf '| %-62s | %-34s | %s |\n' "all nine pages together vs one full Analog run, $size" "${summary_analog[$size]}" \
        ">= 8x faster"
done
printf '| %-62s | %-34s | %s |\n' "small request (100-line log) vs /bin/true" "$small" "<= 1.6x"
printf '| %-62s | %-34s | %s |\n' "peak RSS, any page, 1 thread" "${summary_peak[$big,1]}" "< 100 MB"
printf '| %-62s | %-34s | %s |\n' "peak RSS, any page, $cores threads" "${summary_peak[$big,$cores]}" \
    "< $((100 + 8 * cores)) MB"
echo "load after: $(uptime)"
