#!/usr/bin/env bash
# The program behind Apache 2.4's mod_cgi under an "nph-" name: it writes its
# own status line, and Apache passes its answers on untouched. Apache writes
# the W3C log of the README's LogFormat.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
log_format=w3c
port=$(free_port)
make_site "$work/cgi-bin/stats" nph-stats.cgi "Through Apache as nph-"
start_apache "$work/www" "$work/cgi-bin" "$logs/access.log"
make_traffic
wait_for_lines "$logs/access.log" 5
server_log=$logs/access.log
run_scenario /cgi-bin/stats/nph-stats.cgi "Through Apache as nph-" "Apache with nph-"
