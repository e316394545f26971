#!/usr/bin/env bash
# Sends GUESSES password logins with a wrong password at once against one
# settings file whose admin password is stored as a hash (as quorvane-passwd
# makes it), each a CGI process as a web server starts it, and prints the peak
# of their resident memory summed over all processes alive at the same moment
# (sampled), the wall time until the last answer, and how many answers said
# "wrong" (a password was checked) and how many "busy" (none was).
#
# Usage: bench/guesses.sh [BUILD_DIR] [GUESSES]
#
# BUILD_DIR defaults to build-bench (configured and built here, RelWithDebInfo);
# an existing build folder of another revision is used as it stands. GUESSES
# defaults to 48.
set -euo pipefail
source "$(dirname "$0")/../scripts/help.bash"

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$source_dir/build-bench}"
guesses="${2:-48}"

if [ ! -x "$build_dir/quorvane.cgi" ]; then
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target quorvane_cgi quorvane-passwd > /dev/null
fi
build_dir="$(cd "$build_dir" && pwd)"

work="$(mktemp -d /tmp/quorvane-guesses-XXXXXX)"
trap 'rm -rf "$work"' EXIT
ln -s "$build_dir/quorvane.cgi" "$work/stats.cgi"
hash="$(printf 'the real one\n' | "$build_dir/quorvane-passwd")"
printf '[Authentificate]\nAdminLogin=boss\nAdminPassword=%s\n' "$hash" > "$work/stats.cfg"

body="Action=TopN&Login=boss&Password=guess"
start_ns=$(date +%s%N)
pids=()
for i in $(seq 1 "$guesses"); do
    printf '%s' "$body" | env -i CONTENT_LENGTH=${#body} QUERY_STRING= SCRIPT_NAME=/cgi-bin/stats.cgi \
        REMOTE_ADDR=192.0.2.$((i % 250 + 1)) "$work/stats.cgi" > "$work/answer-$i" 2>> "$work/errors" &
    pids+=($!)
done

# Sum VmRSS over the processes alive at each sample; keep the largest sum.
peak_kib=0
while :; do
    sum=0
    alive=0
    for pid in "${pids[@]}"; do
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$rss" ] && { sum=$((sum + rss)); alive=$((alive + 1)); }
    done
    [ "$sum" -gt "$peak_kib" ] && peak_kib=$sum
    [ "$alive" = 0 ] && break
done
wait
elapsed_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))

wrong=$(cat "$work"/answer-* | grep -c "Wrong login or password." || true)
busy=$(cat "$work"/answer-* | grep -c "Too many logins at once" || true)
logged=$(grep -c 'failed login' "$work/errors" || true)
printf 'guesses: %d at once; peak memory summed %d MiB; all answered in %d ms; %d wrong, %d busy, %d failed-login lines\n' \
    "$guesses" $((peak_kib / 1024)) "$elapsed_ms" "$wrong" "$busy" "$logged"
