#!/usr/bin/env bash
# The program behind Apache 2.4's mod_cgi, over HTTP on loopback. Apache passes
# a response that begins with a status line only from "nph-" scripts.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
port=$(free_port)
mkdir -p "$work/www/cgi-bin"
cp "$1" "$work/www/cgi-bin/nph-stats.cgi"
printf '[HTML]\nPageTitle=Through Apache\n' >"$work/www/cgi-bin/nph-stats.cfg"
chmod -R a+rX "$work"
start_apache "$work/www"

fetch "/cgi-bin/nph-stats.cgi?Action=Delete"
expect_page "Through Apache"
grep -q 'action="/cgi-bin/nph-stats.cgi"' "$work/body" || fail "the form does not call the script again"
echo "Apache served the page"
