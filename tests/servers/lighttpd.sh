#!/usr/bin/env bash
# The program behind lighttpd's mod_cgi, over HTTP on loopback.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
mkdir -p "$work/www"
cp "$1" "$work/www/stats.cgi"
printf '[HTML]\nPageTitle=Through lighttpd\n' >"$work/www/stats.cfg"
start_lighttpd "$work/www"

fetch "/stats.cgi?Action=Delete"
expect_page "Through lighttpd"
grep -q 'action="/stats.cgi"' "$work/body" || fail "the form does not call the script again"
echo "lighttpd served the page"
