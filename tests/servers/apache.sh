#!/usr/bin/env bash
# The program behind Apache 2.4's mod_cgi, over HTTP on loopback, reading the
# W3C log that Apache itself writes with the README's LogFormat. Apache passes
# a response that begins with a status line only from "nph-" scripts.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
make_site "$work/cgi-bin/stats" nph-stats.cgi "Through Apache"
start_apache "$work/www" "$work/cgi-bin" "$logs/access.log"
make_traffic
wait_for_lines "$logs/access.log" 5

run_scenario /cgi-bin/stats/nph-stats.cgi "Through Apache" Apache
