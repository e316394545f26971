#!/usr/bin/env bash
# The program behind lighttpd's mod_cgi, over HTTP on loopback, reading the
# log that lighttpd writes by default (the one line of Debian's
# 10-accesslog.conf: its combined form, with the host name in place of the
# ident), rotated as logrotate leaves it.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
make_site "$work/cgi-bin/stats" stats.cgi "Through lighttpd"
start_lighttpd "$work/www" "$work/cgi-bin" "$logs/access.log"
make_traffic
wait_for_lines "$logs/access.log" 5
rotate_log "$logs/access.log"
run_scenario /cgi-bin/stats/stats.cgi "Through lighttpd" lighttpd
