#!/usr/bin/env bash
# The program behind nginx and fcgiwrap, over HTTP on loopback, reading the
# combined log that nginx writes by default, rotated as logrotate leaves it.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
make_site "$work/cgi-bin/stats" stats.cgi "Through nginx"
start_nginx "$work/www" "$work/cgi-bin" "$logs/access.log"
make_traffic
wait_for_lines "$logs/access.log" 5
rotate_log "$logs/access.log"
run_scenario /cgi-bin/stats/stats.cgi "Through nginx" nginx
