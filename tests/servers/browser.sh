#!/usr/bin/env bash
# The program in headless Chromium (Debian's chromium, driven by playwright-core
# from tests/browser/) behind lighttpd on loopback: the login block, every
# menu entry, the daily chart (also in a narrow window), the period choice's
# presets and dates, a planted script referer that must be no link, a Preferences
# save, every report in the classic and the modern look at 1280 and 400 pixels
# (classic-*.png, modern-*.png)
# and the deletion of the logs, the checked ones in the modern look and then
# all of them. Screenshots of
# the pages go into the build folder's screenshots/; the README's tour shows
# docs/period.png, monthly.png, robots.png and browsers.png, copied from its tour-*.png,
# and docs/modern-brief.png, modern-hourly-phone.png and modern-delete.png, copied from
# modern-Brief-1280.png, modern-Hourly-400.png and Delete-modern-list.png.
# Arguments: the built quorvane.cgi and the folder of the built tools.
set -euo pipefail
source "$(dirname "$0")/common.bash"
browser="$(cd "$(dirname "$0")/../browser" && pwd)"
[ -d "$browser/node_modules/playwright-core" ] ||
  fail "playwright-core is missing: run npm ci in tests/browser (scripts/run-tests does)"
# The generated logs are W3C ones.
log_format=w3c
port=$(free_port)

make_site "$work/cgi-bin/stats" stats.cgi "Through Chromium"
set_setting Url_Login /hoster/login.html
set_setting Url_Stop /hoster/stop.html
set_setting Url_Start /hoster/start.html
set_setting Url_Bottom /hoster/welcome.html
set_setting GuestLogin guest
set_setting GuestPassword "guest pass"
"$tools/quorvane-loggen" --out="$logs" --days=3 --lines=3000 --urls=200 --clients=300 >/dev/null
# A visitor's script link, sent often enough to head the top referers.
planted_referer='JaVaScRiPt:alert(document.title)'
{
  echo "#Fields: $w3c_fields"
  for _ in $(seq 400); do
    echo "2026-01-02 10:00:00 192.0.2.66 - 192.0.2.10 GET /planted.html HTTP/1.1 200 120 90 1 80 www.example.com www.example.com $planted_referer curl/7"
  done
} >"$logs/ex-planted.log"
# Visits of yesterday and today by the real clock, for the period choice's presets.
today=$(date +%F)
yesterday=$(date -d yesterday +%F)
{
  echo "#Fields: $w3c_fields"
  for _ in $(seq 5); do
    echo "$yesterday 09:00:00 192.0.2.77 - 192.0.2.10 GET /yesterday.html HTTP/1.1 200 120 90 1 80 www.example.com www.example.com - Mozilla/5.0"
  done
  for _ in $(seq 7); do
    echo "$today 09:00:00 192.0.2.78 - 192.0.2.10 GET /today.html HTTP/1.1 200 120 90 1 80 www.example.com www.example.com - Mozilla/5.0"
  done
} >"$logs/ex-recent.log"
mkdir -p "$work/www/hoster"
printf '<html><body>Welcome to the hoster</body></html>\n' >"$work/www/hoster/welcome.html"
printf '<html><body>Log in at the hoster</body></html>\n' >"$work/www/hoster/login.html"
printf '<html><body>Logging stopped</body></html>\n' >"$work/www/hoster/stop.html"
printf '<html><body>Logging started</body></html>\n' >"$work/www/hoster/start.html"
# The browser asks for the site's icon; a missing one would be a console error.
: >"$work/www/favicon.ico"
start_lighttpd "$work/www" "$work/cgi-bin"

ADMIN_PASSWORD="$admin_password" PLANTED_REFERER="$planted_referer" TODAY="$today" YESTERDAY="$yesterday" node "$browser/pages.mjs" \
  "http://127.0.0.1:$port/cgi-bin/stats/stats.cgi" "$settings_file" "$logs" "$tools/screenshots"
