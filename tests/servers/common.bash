# Shared by the web-server tests: a work folder removed on exit, a free
# loopback port, each server started in the foreground of a background job, a
# site (the program, its settings file and a log folder) laid out as the README
# tells a site owner, and the visits every server must serve alike. Sourced by
# a script whose arguments are the built quorvane.cgi and the folder of the
# built tools; never run.

program=$1
tools=$2
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/quorvane-server-XXXXXX)
chmod 755 "$work"
server_pid=""
fcgiwrap_pid=""
server_log=""
extra_requests=0
cleanup() {
  local pid
  for pid in $server_pid $fcgiwrap_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Servers started as root run the program as www-data, as Debian's do; as
# anyone else they run it as that user. Their own error logs lie in a folder
# that user may write.
if [ "$(id -u)" = 0 ]; then site_user=www-data; else site_user=""; fi
mkdir "$work/server"
[ -n "$site_user" ] && chown "$site_user" "$work/server"
errors="$work/server/error.log"
# lighttpd passes its CGI programs' standard error into a file of its own.
breakage="$work/server/breakage.log"

fail() { echo "FAIL: $*"; [ -f "$errors" ] && tail -n 20 "$errors"; exit 1; }

# The files of the program's folder less the program's own files beside the
# settings file: its token key, spent frame tokens and password check slots.
site_files() { ls "$site_folder" | grep -Ev '\.cfg\.(key|used|slot1|slot2)$'; }

# The columns of a W3C extended log in the program's default positions (date
# 0, time 1, client 2, URL 6, status 8, bytes 9, referer 15), as the README's
# server lines write them: the request line gives method, URL and protocol.
w3c_fields="date time c-ip cs-username s-ip cs-method cs-uri cs-version sc-status sc-bytes cs-bytes time-taken s-port cs-host s-sitename cs(Referer) cs(User-Agent)"
apache_log_format='%{%Y-%m-%d %H:%M:%S}t %a %u %A %r %>s %B %I %{ms}T %{local}p %{Host}i %v %{Referer}i %{User-Agent}i'
lighttpd_log_format='%{%Y-%m-%d %H:%M:%S}t %h %u %A %r %s %b %I %{ms}T %p %{Host}i %v %{Referer}i %{User-Agent}i'
# nginx has no strftime in its log formats: $w3c_time is cut from its ISO 8601
# time. It writes "-" for a value it lacks but nothing for an empty one, which
# would shift the later columns: $w3c_site is "-" for a server without a name.
nginx_log_format='$w3c_time $remote_addr $remote_user $server_addr $request $status $body_bytes_sent $request_length $request_time $server_port $http_host $w3c_site $http_referer $http_user_agent'

# nginx_log_lines FILE: the http-level lines of nginx's W3C log into FILE, as
# the README's conf.d file holds them.
nginx_log_lines() {
  cat <<CONF
map \$time_iso8601 \$w3c_time { "~^(?<day>[0-9-]+)T(?<clock>[0-9:]+)" "\$day \$clock"; }
map \$server_name \$w3c_site { "" -; default \$server_name; }
log_format w3c '$nginx_log_format';
access_log $1 w3c;
CONF
}

# nginx_cgi_lines FOLDER SOCKET: the server-level lines that run every file
# under FOLDER/cgi-bin/ as a CGI program at /cgi-bin/ through fcgiwrap
# listening on SOCKET, as the README's site holds them.
nginx_cgi_lines() {
  cat <<CONF
location /cgi-bin/ {
    include /etc/nginx/fastcgi_params;
    fastcgi_param SCRIPT_FILENAME $1\$fastcgi_script_name;
    fastcgi_pass unix:$2;
}
CONF
}

admin_password='Open sesame 7'
logs="$work/logs"
# The log format each server writes and the site reads: combined, the server's
# own default (read with LogFormat=combined from logrotate's set access.log*),
# or w3c, the README's W3C recipe (read from *.log). A script may set it
# before make_site.
log_format=combined
combined_mask='access.log*'
# Debian's combined LogFormat line for Apache, from its own apache2.conf.
apache_combined_line=$(grep -m 1 '^LogFormat .* combined$' /etc/apache2/apache2.conf)
# The lines of Debian's configuration files that write each server's default
# log into FILE, as the README quotes them: Apache's 000-default.conf,
# nginx's nginx.conf, lighttpd's 10-accesslog.conf.
apache_combined_log() { echo "CustomLog $1 combined"; }
nginx_combined_log() { echo "access_log $1;"; }
lighttpd_combined_log() { echo "accesslog.filename = \"$1\""; }

# Ports are drawn below the system's range of ephemeral ports, where the
# clients' own connections (curl, the browser) take theirs: a server port drawn
# inside it may be taken by one of them before the server binds it.
free_port() {
  local port low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
  [ "$low" -gt 12000 ] || low=32768
  for _ in $(seq 50); do
    port=$((10000 + RANDOM % (low - 10000)))
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  fail "no free port"
}

# Only connects, so that the server logs no request of its own.
wait_until_up() {
  for _ in $(seq 100); do
    (echo -n >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.1
  done
  fail "the server did not come up"
}

# start_lighttpd DOCROOT CGIBIN [ACCESSLOG]: serves DOCROOT, and runs every file
# under CGIBIN as a CGI program at /cgi-bin/ (the lines of Debian's
# 10-cgi.conf); writes ACCESSLOG (if given) in $log_format: for combined
# lighttpd's own default format (Debian's 10-accesslog.conf names only the
# file), for w3c the W3C columns; adds the lines of $lighttpd_lines (if set).
start_lighttpd() {
  cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$1"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_alias", "mod_accesslog", "mod_cgi")
\$HTTP["url"] =~ "^/cgi-bin/" {
	cgi.assign = ( "" => "" )
	alias.url += ( "/cgi-bin/" => "$2/" )
}
mimetype.assign = (".html" => "text/html", ".ico" => "image/x-icon")
server.errorlog = "$errors"
server.breakagelog = "$breakage"
CONF
  [ -n "${3:-}" ] && lighttpd_combined_log "$3" >>"$work/lighttpd.conf"
  [ -n "${3:-}" ] && [ "$log_format" = w3c ] && cat >>"$work/lighttpd.conf" <<CONF
accesslog.format = "$lighttpd_log_format"
CONF
  [ -n "$site_user" ] && printf 'server.username = "%s"\nserver.groupname = "%s"\n' "$site_user" "$site_user" >>"$work/lighttpd.conf"
  printf '%s\n' "${lighttpd_lines:-}" >>"$work/lighttpd.conf"
  lighttpd -D -f "$work/lighttpd.conf" &
  server_pid=$!
  wait_until_up
}

# start_busybox DOCROOT: busybox httpd runs what lies under DOCROOT/cgi-bin/.
start_busybox() {
  local user=()
  [ -n "$site_user" ] && user=(-u "$site_user:$site_user")
  busybox httpd -f -p "127.0.0.1:$port" -h "$1" "${user[@]}" >"$errors" 2>&1 &
  server_pid=$!
  wait_until_up
}

# start_apache DOCROOT CGIBIN [ACCESSLOG]: Apache 2.4 with mod_cgi; CGIBIN is
# the ScriptAlias /cgi-bin/; ACCESSLOG (if given) is written in $log_format:
# combined with the LogFormat line of Debian's apache2.conf and the CustomLog
# line of its 000-default.conf, or w3c in the W3C columns.
start_apache() {
  local modules=/usr/lib/apache2/modules
  cat >"$work/apache.conf" <<CONF
ServerRoot "$work"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$work/apache.pid"
ErrorLog "$errors"
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule alias_module $modules/mod_alias.so
LoadModule cgi_module $modules/mod_cgi.so
LoadModule mime_module $modules/mod_mime.so
TypesConfig /etc/mime.types
DocumentRoot "$1"
ScriptAlias /cgi-bin/ "$2/"
<Directory "$1">
  Require all granted
</Directory>
<Directory "$2">
  Require all granted
</Directory>
CONF
  if [ -n "${3:-}" ] && [ "$log_format" = combined ]; then
    printf '%s\n%s\n' "$apache_combined_line" "$(apache_combined_log "$3")" >>"$work/apache.conf"
  elif [ -n "${3:-}" ]; then
    printf 'LogFormat "%s" w3c\nCustomLog "%s" w3c\n' "$apache_log_format" "$3" >>"$work/apache.conf"
  fi
  [ -n "$site_user" ] && printf 'User %s\nGroup %s\n' "$site_user" "$site_user" >>"$work/apache.conf"
  apache2 -X -f "$work/apache.conf" &
  server_pid=$!
  wait_until_up
}

# start_nginx DOCROOT CGIBIN ACCESSLOG: nginx serving DOCROOT with the
# README's lines: CGIBIN (a folder named cgi-bin) is run at /cgi-bin/ by
# fcgiwrap on a socket of its own, started as Debian's fcgiwrap.service starts
# it (-f: the programs' standard error goes to nginx's error log); ACCESSLOG
# is written in $log_format: combined, nginx's default, with the access_log
# line of Debian's nginx.conf, or w3c in the W3C columns.
start_nginx() {
  local socket="$work/server/fcgiwrap.socket" temp
  [ "$(basename "$2")" = cgi-bin ] || fail "nginx runs programs from a folder named cgi-bin, not $2"
  {
    echo "daemon off;"
    echo "pid $work/server/nginx.pid;"
    echo "error_log $errors;"
    [ -n "$site_user" ] && echo "user $site_user;"
    echo "events {}"
    echo "http {"
    echo "include /etc/nginx/mime.types;"
    # Debian's build keeps these under /var/lib/nginx, which only root may use.
    for temp in client_body proxy fastcgi uwsgi scgi; do echo "${temp}_temp_path $work/server/$temp;"; done
    if [ "$log_format" = combined ]; then nginx_combined_log "$3"; else nginx_log_lines "$3"; fi
    echo "server {"
    echo "listen 127.0.0.1:$port;"
    echo "root $1;"
    nginx_cgi_lines "$(dirname "$2")" "$socket"
    echo "}"
    echo "}"
  } >"$work/nginx.conf"
  if [ -n "$site_user" ]; then
    setpriv --reuid="$site_user" --regid="$site_user" --init-groups fcgiwrap -f -s "unix:$socket" &
  else
    fcgiwrap -f -s "unix:$socket" &
  fi
  fcgiwrap_pid=$!
  for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
  [ -S "$socket" ] || fail "fcgiwrap made no socket"
  nginx -e "$errors" -c "$work/nginx.conf" &
  server_pid=$!
  wait_until_up
}

# make_site FOLDER SCRIPT TITLE: installs the program as FOLDER/SCRIPT with
# the README's sample settings file beside it (logs in $logs, the admin
# login and password, TITLE), the static pages under $work/www, and one older log in
# $logs in $log_format: for combined logrotate's compressed access.log.2.gz. Ownership as the README tells it: the program's folder is sticky and
# writable for the server's user, so the Preferences save can replace the
# settings file but nobody can replace the program; the settings file and
# the log folder belong to that user.
make_site() {
  local folder=$1 script=$2 title=$3
  site_folder=$folder
  settings_file="$folder/${script%.*}.cfg"
  mkdir -p "$folder" "$logs" "$work/www"
  printf '<html><body>Home</body></html>\n' >"$work/www/index.html"
  cp "$program" "$folder/$script"
  chmod 755 "$folder/$script"
  admin_hash=$(printf '%s' "$admin_password" | "$tools/quorvane-passwd")
  cp "$repo/deploy/quorvane.cfg" "$settings_file"
  # The test's requests come from curl, which the sample counts as a robot.
  set_setting ExcludeRobots 0
  # The checks below read the classic page's rows; the browser test also looks at the modern one.
  set_setting Theme classic
  if [ "$log_format" = combined ]; then
    set_setting File "$logs/$combined_mask"
    set_setting LogFormat combined
  else
    set_setting File "$logs/*.log"
  fi
  set_setting AdminLogin admin
  set_setting AdminPassword "$admin_hash"
  set_setting PageTitle "$title"
  if [ "$log_format" = combined ]; then
    for _ in 1 2; do
      echo '192.0.2.1 - - [01/Jan/2026:10:00:00 +0100] "GET /old.html HTTP/1.1" 200 120 "http://old.example/links.html" "curl/7"'
    done | gzip >"$logs/access.log.2.gz"
  else
    {
      echo "#Fields: $w3c_fields"
      for _ in 1 2; do
        echo "2026-01-01 10:00:00 192.0.2.1 - 192.0.2.10 GET /old.html HTTP/1.1 200 120 90 1 80 www.example.com www.example.com http://old.example/links.html curl/7"
      done
    } >"$logs/ex-old.log"
  fi
  chmod 600 "$settings_file"
  if [ -n "$site_user" ]; then
    chown "root:$site_user" "$folder"
    chmod 1770 "$folder"
    chown "$site_user:$site_user" "$settings_file" "$logs"
  fi
}

# set_setting KEY VALUE: the settings file's line of KEY (every key name of
# the sample is unique) now holds VALUE.
set_setting() {
  grep -q "^$1=" "$settings_file" || fail "the sample settings have no key $1"
  sed -i "s|^$1=.*|$1=$2|" "$settings_file"
}

# make_traffic: the visits the server logs before the reports read them: three
# of the home page from another site and two of a missing page, on
# $traffic_day.
make_traffic() {
  traffic_day=$(date +%Y-%m-%d)
  for _ in 1 2 3; do
    curl -s -o /dev/null -e http://other.example/from.html "http://127.0.0.1:$port/index.html?from=link"
  done
  for _ in 1 2; do curl -s -o /dev/null "http://127.0.0.1:$port/missing.html"; done
}

# write_traffic_log FILE: the lines a W3C log of make_traffic holds, for a
# server that writes no such log.
write_traffic_log() {
  local now
  now=$(date '+%Y-%m-%d %H:%M:%S')
  traffic_day=${now% *}
  {
    echo "#Fields: $w3c_fields"
    for _ in 1 2 3; do
      echo "$now 127.0.0.1 - 127.0.0.1 GET /index.html?from=link HTTP/1.1 200 31 130 0 $port 127.0.0.1:$port 127.0.0.1 http://other.example/from.html curl/7"
    done
    for _ in 1 2; do
      echo "$now 127.0.0.1 - 127.0.0.1 GET /missing.html HTTP/1.1 404 0 90 0 $port 127.0.0.1:$port 127.0.0.1 - curl/7"
    done
  } >"$1"
}

# rotate_log FILE: logrotate's daily step with delaycompress, before the
# server is told to reopen its log: FILE becomes FILE.1, which the server goes
# on writing; with the older FILE.2.gz the site's mask reads both.
rotate_log() {
  mv "$1" "$1.1"
  server_log=$1.1
}

# wait_for_lines FILE N: the server has flushed at least N lines into FILE.
wait_for_lines() {
  for _ in $(seq 100); do
    [ -f "$1" ] && [ "$(grep -vc '^#' "$1")" -ge "$2" ] && return
    sleep 0.1
  done
  fail "the server wrote no $2 lines into $1"
}

# fetch PATH [BODY]: GETs (or POSTs BODY) and leaves the body in $work/body,
# the body without line ends in $work/flat, the response head in
# $work/headers, the status in $status (000 when the server closed the
# connection without an answer).
fetch() {
  if [ $# -gt 1 ]; then
    status=$(curl -s -D "$work/headers" -o "$work/body" -w '%{http_code}' --data-binary "$2" "http://127.0.0.1:$port$1" || true)
  else
    status=$(curl -s -D "$work/headers" -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$port$1" || true)
  fi
  tr -d '\r\n' <"$work/body" >"$work/flat"
  cat "$work/body" >>"$work/answers"
}

# expect_page TITLE: the last answer was a complete framed page with TITLE.
expect_page() {
  [ "$status" = 200 ] || fail "status $status"
  grep -q "<title>$1</title>" "$work/body" || fail "no title $1 in: $(head -c 400 "$work/body")"
  tail -c 20 "$work/body" | grep -q '</html>' || fail "the page is not complete"
}

# expect_security_headers: the server passed the program's security headers
# of the last answer on to the client.
expect_security_headers() {
  local header
  for header in \
    "Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'" \
    "Referrer-Policy: no-referrer" "X-Content-Type-Options: nosniff" "Cache-Control: no-store"; do
    tr -d '\r' <"$work/headers" | grep -qixF -- "$header" ||
      fail "no header $header in the answer to $last_step: $(cat "$work/headers")"
  done
}

# expect_text TEXT: the last answer holds TEXT (line ends ignored).
expect_text() {
  grep -qF -- "$1" "$work/flat" || fail "no $1 in the answer to $last_step"
}

# expect_row FIRST SECOND: a report table row whose first two cells hold
# FIRST and SECOND.
expect_row() {
  expect_text "align=\"center\">$1</td><td width=\"5%\" align=\"center\">$2</td>"
}

# expect_top_row COUNT KEY: a top files or referers row of KEY with COUNT.
expect_top_row() {
  grep -qE "align=\"center\">$1</td><td width=\"5%\" align=\"center\">[0-9]+</td><td width=\"90%\"><A HREF=\"$2\">" \
    "$work/flat" || fail "no top row $2 with $1 in the answer to $last_step"
}

# hidden_token: the Password field the last page carries instead of the password.
hidden_token() {
  grep -o 'name="Password" value="[^"]*"' "$work/body" | head -n 1 | sed 's/.*value="//; s/"$//'
}

# setting SECTION KEY: the value the settings file holds.
setting() {
  awk -v section="[$1]" -v key="$2=" '
    /^\[/ { inside = ($0 == section) }
    inside && index($0, key) == 1 { print substr($0, length(key) + 1); exit }' "$settings_file"
}

# run_scenario URL TITLE SERVER: a guest's default page with the day of the
# traffic and the status codes (the counts of make_traffic and the older log,
# whatever the format; $extra_requests more pages the script fetched, all
# answered 200, and the default page once $server_log, the log the server
# writes, holds it), a wrong password
# (told on the page and logged in the server's error log), the admin's login, a
# report, a Preferences save and the deletion of the logs, through the server;
# then the settings file and the log folder.
run_scenario() {
  local url=$1 title=$2 server=$3 token frame
  : >"$work/answers"

  last_step="the default page"
  fetch "$url"
  expect_page "$title"
  expect_text "<form method=\"POST\" action=\"$url\" target=\"_top\">"
  expect_text "<B>2 log file(s) use</B>"
  expect_text "Daily request summary"
  expect_row 2026-01-01 2
  expect_row "$traffic_day" $((5 + extra_requests))
  expect_text '<input type="hidden" name="Password" value="">'
  expect_security_headers

  last_step="the status codes"
  local logged_page=0
  if [ -n "$server_log" ]; then
    wait_for_lines "$server_log" $((6 + extra_requests))
    logged_page=1
  fi
  fetch "$url?Action=SCode"
  expect_page "$title"
  expect_row "<B>200</B> [OK]" $((5 + extra_requests + logged_page))
  expect_row "<B>404</B> [Not Found]" 2

  last_step="the settings file's own address"
  fetch "$(dirname "$url")/$(basename "$settings_file")"
  [ "$status" != 200 ] && ! grep -q AdminPassword "$work/body" || fail "the server hands out the settings file"

  last_step="a wrong password"
  fetch "$url" "Action=TopN&Login=admin&Password=guess"
  expect_page "$title"
  expect_text "Wrong login or password."
  # The server may pass the program's standard error on a moment after the answer.
  local waited
  for waited in $(seq 20); do
    grep -qs 'quorvane: failed login for "admin" from 127\.0\.0\.1' "$errors" "$breakage" && break
    sleep 0.1
  done
  grep -qs 'quorvane: failed login for "admin" from 127\.0\.0\.1' "$errors" "$breakage" ||
    fail "the error log holds no failed-login line for admin from 127.0.0.1"
  ! grep -qs guess "$errors" "$breakage" || fail "the error log holds the password"

  last_step="the login"
  fetch "$url" "Action=TopN&Login=admin&Password=$(printf '%s' "$admin_password" | sed 's/ /+/g')"
  expect_page "$title"
  expect_text "Top 20 files"
  expect_top_row 3 /index.html
  expect_top_row 2 /missing.html
  expect_top_row 2 /old.html
  expect_top_row 3 http://other.example/from.html
  expect_top_row 2 http://old.example/links.html
  expect_text '<input type="hidden" name="Login" value="admin">'
  token=$(hidden_token)
  [ -n "$token" ] || fail "the page after the login carries no token"

  last_step="the status code report"
  fetch "$url" "Action=SCode&Login=admin&Password=$token"
  expect_page "$title"
  expect_text "Status code report"
  expect_row "<B>404</B> [Not Found]" 2
  token=$(hidden_token)

  last_step="the Preferences save"
  local new_title="Saved through $server"
  fetch "$url" "Action=Setup&Login=admin&Password=$token&stp_13=7&stp_20=${new_title// /+}"
  expect_page "$new_title"
  expect_text 'name="stp_13" size="50" value="7">'
  expect_text "value=\"$new_title\">"
  [ "$(setting Settings TopN)" = 7 ] || fail "the settings file holds TopN=$(setting Settings TopN)"
  [ "$(setting HTML PageTitle)" = "$new_title" ] || fail "the settings file holds PageTitle=$(setting HTML PageTitle)"
  [ "$(setting Authentificate AdminPassword)" = "$admin_hash" ] || fail "the save changed the stored password"
  token=$(hidden_token)

  last_step="the Delete Log frameset"
  fetch "$url" "Action=Delete&Login=admin&Password=$token"
  [ "$status" = 200 ] || fail "status $status"
  frame=$(grep -o 'name="xTOP" src="[^"]*"' "$work/body" | sed 's/.*src="//; s/"$//')
  [ -n "$frame" ] || fail "no top frame in: $(head -c 400 "$work/body")"
  expect_security_headers
  last_step="the button bar"
  fetch "$frame"
  expect_page "$new_title"
  expect_text 'value=" Delete Log ">'
  token=$(hidden_token)
  last_step="the deletion"
  fetch "$url?Action=Delete_2" "Action=Delete_2&Login=admin&Password=$token"
  [ "$status" = 200 ] || fail "status $status"
  [ "$(grep -o 'The log was successfully erased.' "$work/body" | wc -l)" = 2 ] ||
    fail "the deletion did not erase both logs: $(cat "$work/body")"
  tail -c 20 "$work/body" | grep -q '</html>' || fail "the deletion page is not complete"
  expect_security_headers

  [ -z "$(ls -A "$logs")" ] || fail "the log folder still holds: $(ls -A "$logs")"
  # The program, its settings file and the save lock beside it; the session
  # files come and go with logins.
  [ "$(site_files)" = "$(printf '%s\n%s.lock\n%s' "$(basename "$settings_file")" "$(basename "$settings_file")" \
    "$(basename "$url")" | sort)" ] || fail "the program's folder holds: $(ls "$site_folder")"
  last_step="the program's own files by their addresses"
  for own in "$site_folder"/"$(basename "$settings_file")".*; do
    fetch "$(dirname "$url")/$(basename "$own")"
    [ "$status" != 200 ] || [ ! -s "$own" ] || fail "the server hands out $(basename "$own")"
  done
  if [ -n "$site_user" ]; then
    [ "$(stat -c '%U %a' "$settings_file")" = "$site_user 600" ] ||
      fail "the settings file is now $(stat -c '%U %a' "$settings_file")"
  fi
  ! grep -qF "$admin_password" "$work/answers" || fail "an answer holds the admin password"
  echo "$server served the default page, the login, a report, a Preferences save and the deletion"
}
