#!/usr/bin/env bash
# The program behind busybox httpd, over HTTP on loopback.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
mkdir -p "$work/www/cgi-bin"
cp "$1" "$work/www/cgi-bin/stats.cgi"
printf '[HTML]\nPageTitle=Through busybox\n' >"$work/www/cgi-bin/stats.cfg"
start_busybox "$work/www"

fetch "/cgi-bin/stats.cgi?Action=Delete"
expect_page "Through busybox"
grep -q 'action="/cgi-bin/stats.cgi"' "$work/body" || fail "the form does not call the script again"
echo "busybox httpd served the page"
