#!/usr/bin/env bash
# A report page on a log that takes seconds to scan: through lighttpd the page
# head and menu reach the browser while the program is still scanning, and the
# whole page follows. The log is 1 GiB of NUL bytes in a sparse file, which
# costs no disk and keeps the scan busy for seconds; the program runs from a
# wrapper that marks when it has ended, so the check is one of order, not of time.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
log_format=w3c
make_site "$work/cgi-bin/stats" scan.cgi "Early head"
truncate -s 1G "$logs/ex-large.log"
ended="$work/server/scan-ended"
cat >"$site_folder/stats.cgi" <<SCRIPT
#!/bin/sh
"$site_folder/scan.cgi"
touch "$ended"
SCRIPT
chmod 755 "$site_folder/stats.cgi"
# The README's line that has lighttpd pass the answer on as it comes.
lighttpd_lines='server.stream-response-body = 1' start_lighttpd "$work/www" "$work/cgi-bin"

page="$work/page"
curl -sN --max-time 120 -o "$page" "http://127.0.0.1:$port/cgi-bin/stats/stats.cgi?Action=TopN" &
client=$!
for _ in $(seq 600); do
  grep -q '</form></center>' "$page" 2>/dev/null && break
  [ -f "$ended" ] && break
  sleep 0.05
done
grep -q '</form></center>' "$page" 2>/dev/null || fail "no menu while the program ran"
[ -f "$ended" ] && fail "the menu came only when the program had ended"
grep -q '<H3>Top 20 files</H3>' "$page" && fail "the report came before the scan ended"
wait "$client" || fail "the page did not complete"
[ -f "$ended" ] || fail "the page ended before the program"
grep -q '<H3>Top 20 files</H3>' "$page" || fail "no report after the menu"
tail -n 1 "$page" | grep -q '</html>' || fail "the page is cut short"
echo "the menu came during the scan, the report after it"
