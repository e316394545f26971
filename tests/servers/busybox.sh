#!/usr/bin/env bash
# The program behind busybox httpd, over HTTP on loopback. busybox writes no
# access log, so the log holds by hand what the other servers' tests log.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
log_format=w3c
make_site "$work/www/cgi-bin/stats" stats.cgi "Through busybox"
write_traffic_log "$logs/ex-today.log"
start_busybox "$work/www"

run_scenario /cgi-bin/stats/stats.cgi "Through busybox" busybox
