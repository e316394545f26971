#!/usr/bin/env bash
# The program behind Apache 2.4's mod_cgi, over HTTP on loopback, reading the
# W3C log that Apache itself writes with the README's LogFormat. The program
# answers in the CGI form, so Apache sends its own status line and logs the
# bytes of the program's pages.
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
wait_for_lines "$logs/access.log" 6
logged=$(awk '$7 == "/cgi-bin/stats/stats.cgi" { print $10 }' "$logs/access.log")
[ "$logged" = "$(stat -c %s "$work/body")" ] ||
  fail "Apache logged $logged bytes for a page of $(stat -c %s "$work/body")"

run_scenario /cgi-bin/stats/stats.cgi "Through Apache" Apache
