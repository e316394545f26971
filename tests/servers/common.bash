# Shared by the web-server tests: a work folder removed on exit, a free
# loopback port, each server started in the foreground of a background job,
# and fetching pages with curl. Sourced, never run.

work=$(mktemp -d /tmp/quorvane-server-XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/error.log" ] && tail -n 20 "$work/error.log"; exit 1; }

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  fail "no free port"
}

wait_until_up() {
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return
    sleep 0.1
  done
  fail "the server did not come up"
}

# start_lighttpd DOCROOT: serves DOCROOT, running *.cgi as CGI programs.
start_lighttpd() {
  cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$1"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_cgi")
cgi.assign = (".cgi" => "")
server.errorlog = "$work/error.log"
CONF
  lighttpd -D -f "$work/lighttpd.conf" &
  server_pid=$!
  wait_until_up
}

# start_busybox DOCROOT: busybox httpd runs what lies in DOCROOT/cgi-bin/.
start_busybox() {
  busybox httpd -f -p "127.0.0.1:$port" -h "$1" >"$work/error.log" 2>&1 &
  server_pid=$!
  wait_until_up
}

# start_apache DOCROOT: Apache 2.4 with mod_cgi; DOCROOT/cgi-bin/ is a ScriptAlias.
start_apache() {
  local modules=/usr/lib/apache2/modules
  cat >"$work/apache.conf" <<CONF
ServerRoot "$work"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$work/apache.pid"
ErrorLog "$work/error.log"
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule alias_module $modules/mod_alias.so
LoadModule cgi_module $modules/mod_cgi.so
LoadModule mime_module $modules/mod_mime.so
TypesConfig /etc/mime.types
DocumentRoot "$1"
ScriptAlias /cgi-bin/ "$1/cgi-bin/"
<Directory "$1">
  Require all granted
</Directory>
CONF
  [ "$(id -u)" = 0 ] && printf 'User nobody\nGroup nogroup\n' >>"$work/apache.conf"
  apache2 -X -f "$work/apache.conf" &
  server_pid=$!
  wait_until_up
}

# fetch PATH [BODY]: GETs (or POSTs BODY) and leaves the body in $work/body,
# the status in $status.
fetch() {
  if [ $# -gt 1 ]; then
    status=$(curl -s -o "$work/body" -w '%{http_code}' --data-binary "$2" "http://127.0.0.1:$port$1")
  else
    status=$(curl -s -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$port$1")
  fi
}

# expect_page TITLE: the last answer was a complete framed page with TITLE.
expect_page() {
  [ "$status" = 200 ] || fail "status $status"
  grep -q "<title>$1</title>" "$work/body" || fail "no title $1 in: $(head -c 400 "$work/body")"
  tail -c 20 "$work/body" | grep -q '</html>' || fail "the page is not complete"
}
