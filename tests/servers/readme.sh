#!/usr/bin/env bash
# The README gives a site owner the same server lines and log columns that the
# server tests run with, so that following it gives a log the program reads.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
readme="$repo/README.md"
for line in \
  "    accesslog.format = \"$lighttpd_log_format\"" \
  "    LogFormat \"$apache_log_format\" w3c" \
  "    $w3c_fields"; do
  grep -qxF -- "$line" "$readme" || fail "the README lacks the line: $line"
done
grep -qF 'deploy/quorvane.cfg' "$readme" || fail "the README does not name the sample settings file"
echo "the README holds the lines the server tests use"
