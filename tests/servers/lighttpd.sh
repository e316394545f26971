#!/usr/bin/env bash
# Serves the program through lighttpd (mod_cgi) on a free loopback port and
# fetches a page over HTTP: the answer must be 200 with the framed page.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
cgi=$1
work=$(mktemp -d /tmp/quorvane-lighttpd-XXXXXX)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs"
cp "$cgi" "$work/www/stats.cgi"
printf '[HTML]\nPageTitle=Through lighttpd\n' > "$work/www/stats.cfg"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
       echo $((20000 + RANDOM % 20000)))
cat > "$work/lighttpd.conf" <<CONF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_cgi")
cgi.assign = (".cgi" => "")
server.errorlog = "$work/error.log"
CONF
lighttpd -D -f "$work/lighttpd.conf" &
pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

status=$(curl -s -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$port/stats.cgi?Action=Delete")
[ "$status" = 200 ] || { echo "status $status"; cat "$work/error.log"; exit 1; }
grep -q '<title>Through lighttpd</title>' "$work/body" || { echo "no page title"; cat "$work/body"; exit 1; }
grep -q 'action="/stats.cgi"' "$work/body" || { echo "form does not call the script again"; exit 1; }
tail -c 18 "$work/body" | grep -q '</html>' || { echo "page not complete"; exit 1; }
echo "lighttpd served the page"
