#!/usr/bin/env bash
# The program behind nginx and fcgiwrap, over HTTP on loopback, reading the
# W3C log that nginx writes with the README's log_format.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
log_format=w3c
port=$(free_port)
make_site "$work/cgi-bin/stats" stats.cgi "Through nginx in W3C"
start_nginx "$work/www" "$work/cgi-bin" "$logs/access.log"
make_traffic
wait_for_lines "$logs/access.log" 5
server_log=$logs/access.log
run_scenario /cgi-bin/stats/stats.cgi "Through nginx in W3C" "nginx (W3C log)"
