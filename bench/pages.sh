#!/usr/bin/env bash
# Times every report page of the CGI program on the generated 1 GiB log of 30
# days, the pages as quorvane-report lists the catalogue's reports: each page is one request run as a web server runs it (a guest, the
# program path next to its settings file), and the script prints the fastest
# wall time of three runs, the peak resident memory and the size of the page.
# The detailed referers pages run with 512 file tables, the most there are.
#
# Usage: bench/pages.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# DATA_DIR to /tmp/quorvane-bench, where the log is generated once and kept
# (the same one bench/run.sh uses); it is never committed.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source "$(dirname "$0")/common.bash"
build_bench "${1:-}" "${2:-}" quorvane-loggen quorvane_cgi quorvane-report

log="$data_dir/1g/ex.log"
mkdir -p "$data_dir/1g"
[ -s "$log" ] || "$build_dir/quorvane-loggen" --single="$log" --size=1G --days=30 --urls=20000 --clients=100000

work="$(mktemp -d /tmp/quorvane-pages-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The settings file lies next to the program path, so the program is called
# through a link in the work folder.
ln -s "$build_dir/quorvane.cgi" "$work/stats.cgi"
cat > "$work/stats.cfg" <<EOF
[LOG]
File=$data_dir/1g/*.log
[Settings]
IgnoreUrl=/cgi-bin/
Referers_Items=512
Referers_SubItems=10
[FileType]
Html_Pages=.asp;.htm;.html
Images=.gif;.jpg;.png
EOF

cat "$log" > /dev/null  # into the page cache, so every page reads it alike
echo "== $(stat -c %s "$log") bytes, $(wc -l < "$log") lines"
printf '%-18s %9s %11s %11s %7s\n' page seconds "peak RSS" "page bytes" rows

# One request; leaves the wall seconds and the peak RSS in kB in $work/time.
request() {  # ACTION
    env -i QUERY_STRING="Action=$1" SERVER_NAME=www.example.com SCRIPT_NAME=/cgi-bin/stats.cgi TZ=UTC \
        /usr/bin/time -f '%e %M' -o "$work/time" "$work/stats.cgi" > "$work/page"
}

for action in $("$build_dir/quorvane-report" --settings "$work/stats.cfg" --list-reports); do
    best="" peak=0
    for _ in 1 2 3; do
        request "$action"
        read -r seconds rss < "$work/time"
        if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc -l)" = 1 ]; then best=$seconds; fi
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    rows=$(grep -o '<tr><td width="[0-9]*%" align' "$work/page" | wc -l)
    printf '%-18s %9s %8d MB %11d %7d\n' "$action" "$best" $((peak / 1024)) "$(stat -c %s "$work/page")" "$rows"
done
