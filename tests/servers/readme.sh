#!/usr/bin/env bash
# The README gives a site owner the same server lines and log columns that the
# server tests run with, so that following it gives a log the program reads,
# and the log mask of the sample settings file.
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
# nginx's lines with Debian's paths, each set as one block.
readme_text=$(cat "$readme")
for block in "$(nginx_cgi_lines /usr/lib /run/fcgiwrap.socket)" "$(nginx_log_lines /var/log/w3c/access.log)"; do
  indented=$(sed 's/^/    /' <<<"$block")
  [[ "$readme_text" == *"$indented"* ]] || fail "the README lacks the lines:
$indented"
done
# The default logs: Debian's lines that write them, and the settings that
# read them with the mask the tests use, each a line of its own.
unindented=$(sed 's/^ *//' "$readme")
for line in \
  "$apache_combined_line" "$(apache_combined_log '${APACHE_LOG_DIR}/access.log')" "File=/var/log/apache2/$combined_mask" \
  "$(nginx_combined_log /var/log/nginx/access.log)" "File=/var/log/nginx/$combined_mask" \
  "$(lighttpd_combined_log /var/log/lighttpd/access.log)" "File=/var/log/lighttpd/$combined_mask" \
  LogFormat=combined; do
  grep -qxF -- "$line" <<<"$unindented" || fail "the README lacks the line: $line"
done
grep -qF 'deploy/quorvane.cfg' "$readme" || fail "the README does not name the sample settings file"
mask=$(sed -n 's/^File=//p' "$repo/deploy/quorvane.cfg")
grep -qF "(the logs, here \`$mask\`)" "$readme" || fail "the README names another log mask than the sample's $mask"
# The demo's settings hold every key of the sample, so that a save of the
# unchanged Preferences form keeps the demo as it is.
keys() { grep -E '^[A-Za-z_0-9]+=' "$1" | sed 's/=.*//' | sort; }
missing=$(comm -23 <(keys "$repo/deploy/quorvane.cfg") <(keys "$repo/demo/quorvane.cfg"))
[ -z "$missing" ] || fail "the demo's settings lack keys of the sample: $missing"
echo "the README and the demo agree with the sample settings file and the server tests"
