#!/usr/bin/env bash
# The program behind Apache 2.4's mod_cgi, over HTTP on loopback, reading the
# combined log that Apache writes with Debian's own lines, rotated as logrotate
# leaves it. The program answers in the CGI form, so Apache sends its own
# status line and logs the bytes of the program's pages.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
make_site "$work/cgi-bin/stats" stats.cgi "Through Apache"
start_apache "$work/www" "$work/cgi-bin" "$logs/access.log"
make_traffic
wait_for_lines "$logs/access.log" 5
last_step="the page whose bytes the log holds"
fetch /cgi-bin/stats/stats.cgi
expect_page "Through Apache"
extra_requests=1
wait_for_lines "$logs/access.log" 6
# Debian's combined format logs %O, the bytes sent with the head (and the
# chunks' framing): at least the head and the body curl received.
logged=$(awk '$7 == "/cgi-bin/stats/stats.cgi" { print $10 }' "$logs/access.log")
received=$(($(stat -c %s "$work/headers") + $(stat -c %s "$work/body")))
[ "$logged" -ge "$received" ] 2>/dev/null ||
  fail "Apache logged ${logged:-no} bytes for an answer of $received"
rotate_log "$logs/access.log"
run_scenario /cgi-bin/stats/stats.cgi "Through Apache" Apache
