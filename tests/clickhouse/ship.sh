# quorvane-ship against a real clickhouse-server on loopback: the rows of
# each log format, rotation and compression, errors that keep the password
# out, and runs killed with SIGKILL at random points that neither lose nor
# double a line. Usage: bash ship.sh TOOLS_DIR
set -u
tools=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/server.bash"
work=$(mktemp -d)
cleanUp() { stopClickHouse; rm -rf "$work"; }
startClickHouse "$work/ch"
trap cleanUp EXIT
ship=$tools/quorvane-ship
failures=0
check() {  # check NAME EXPECTED GOT
    if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1"; echo "  expected: $2"; echo "  got:      $3"; failures=$((failures + 1)); fi
}

# settingsFor NAME TABLE LOGMASK [extra lines...]: a settings file with the connection.
settingsFor() {
    local file=$work/$1.cfg table=$2 mask=$3
    shift 3
    { echo "[LOG]"; echo "File=$mask"; printf '%s\n' "$@"
      echo "[ClickHouse]"; echo "Url=$CH_URL"; echo "Table=$table"; echo "User=$CH_USER"
      echo "Password=$CH_PASSWORD"; echo "Server=web1"; } >"$file"
    echo "$file"
}

# The rows of a combined log, worked out from the lines by hand; the second
# line is no combined line and gives no row; the fourth has the referer's
# escaped quote.
mkdir -p "$work/ncsa"
cat >"$work/ncsa/access.log" <<'LOG'
10.0.0.1 - - [03/Feb/2025:23:30:00 +0000] "GET /a.html HTTP/1.1" 200 512 "-" "Mozilla/5.0 (X11)"
garbage line
10.0.0.2 - bob [04/Feb/2025:00:10:00 +0000] "POST /form?q=1 HTTP/1.1" 302 - "http://x.example/" "curl/8"

10.0.0.3 - - [31/Mar/2025:23:59:59 +0000] "GET /b HTTP/1.0" 404 99 "say \"hi\"" "agent	tab"
LOG
cfg=$(settingsFor ncsa ncsa "$work/ncsa/*.log" LogFormat=combined TimeOffset=+01:00)
out=$("$ship" --settings "$cfg" 2>&1); check "combined log ships" "quorvane-ship: 3 lines sent from 1 log file(s)" "$out"
got=$(chQuery "SELECT server, line, date, time, client, url, status, bytes, referer, agent, missing FROM ncsa ORDER BY line FORMAT TabSeparated")
expected=$(printf '%s\n' \
  $'web1\t1\t2025-02-04\t00:30:00\t10.0.0.1\t/a.html\t200\t512\t-\tMozilla/5.0 (X11)\t0' \
  $'web1\t3\t2025-02-04\t01:10:00\t10.0.0.2\t/form?q=1\t302\t0\thttp://x.example/\tcurl/8\t0' \
  $'web1\t5\t2025-04-01\t00:59:59\t10.0.0.3\t/b\t404\t99\tsay "hi"\tagent\\ttab\t0')
check "combined rows, shifted by the offset" "$expected" "$got"
check "rows of two months lie in two partitions" "2" \
  "$(chQuery "SELECT uniqExact(partition) FROM system.parts WHERE table = 'ncsa' AND active")"
out=$("$ship" --settings "$cfg" 2>&1); check "a second run sends nothing" "quorvane-ship: 0 lines sent from 1 log file(s)" "$out"

# W3C with #Fields: lines that move the columns, a short line that ends
# before the referer (bit 7) and a date that is none (bit 1).
mkdir -p "$work/w3c"
cat >"$work/w3c/ex1.log" <<'LOG'
#Software: Microsoft Internet Information Services 10.0
#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(Referer) cs(User-Agent)
2025-01-05 10:00:00 1.2.3.4 /x.htm 200 100 http://r.example/ Bot/1
#Fields: date time cs-uri-stem c-ip sc-status
2025-01-05 10:00:01 /y.htm 5.6.7.8 500
yesterday 10:00:02 /z.htm 5.6.7.8 200
LOG
cfg=$(settingsFor w3c w3c "$work/w3c/*.log" AutoColumns=1)
"$ship" --settings "$cfg" >/dev/null 2>&1
got=$(chQuery "SELECT line, date, time, client, url, status, bytes, referer, agent, missing FROM w3c ORDER BY line FORMAT TabSeparated")
expected=$(printf '%s\n' \
  $'3\t2025-01-05\t10:00:00\t1.2.3.4\t/x.htm\t200\t100\thttp://r.example/\tBot/1\t0' \
  $'5\t2025-01-05\t10:00:01\t5.6.7.8\t/y.htm\t500\t0\t\t\t448' \
  $'6\t0000-00-00\t10:00:02\t5.6.7.8\t/z.htm\t200\t0\t\t\t450')
check "W3C rows by the #Fields: columns" "$expected" "$got"

# Rotation: a short file that grows, is renamed, compressed, and followed by
# a new one; every line goes exactly once.
mkdir -p "$work/rot"
line() { echo "10.1.1.$1 - - [0$2/Mar/2025:10:00:00 +0000] \"GET /p$1 HTTP/1.1\" 200 10"; }
for i in 1 2 3; do line $i 1; done >"$work/rot/access.log"
cfg=$(settingsFor rot rot "$work/rot/access.log*" LogFormat=common)
"$ship" --settings "$cfg" >/dev/null 2>&1
for i in $(seq 4 90); do line $i 1; done >>"$work/rot/access.log"
mv "$work/rot/access.log" "$work/rot/access.log.1"
for i in $(seq 91 100); do line $i 2; done >"$work/rot/access.log"
out=$("$ship" --settings "$cfg" 2>&1); check "the grown, renamed file and the new one" "quorvane-ship: 97 lines sent from 2 log file(s)" "$out"
gzip "$work/rot/access.log.1"
rm "$work/rot.cfg.ship"
out=$("$ship" --settings "$cfg" 2>&1); check "the compressed file, the state lost" "quorvane-ship: 0 lines sent from 2 log file(s)" "$out"
check "rotation: every line once" $'100\t100' \
  "$(chQuery "SELECT count(), uniqExact(client) FROM rot FORMAT TabSeparated")"

# Errors: a wrong password and a closed port fail with status 1, and the
# password is in no message.
cfg=$(settingsFor bad rot "$work/rot/access.log*" LogFormat=common)
sed -i "s/^Password=.*/Password=wrong-secret-42/" "$cfg"
out=$("$ship" --settings "$cfg" 2>&1); status=$?
check "wrong password: status 1" 1 "$status"
check "wrong password: ClickHouse's reason, no password" "yes no" \
  "$(grep -q 'Wrong password' <<<"$out" && echo yes || echo no) $(grep -q 'wrong-secret-42' <<<"$out" && echo yes || echo no)"
sed -i "s|^Url=.*|Url=http://127.0.0.1:1/|" "$cfg"
out=$("$ship" --settings "$cfg" 2>&1); status=$?
check "closed port" "1 quorvane-ship: cannot connect to 127.0.0.1:1: Connection refused" "$status $(head -1 <<<"$out")"
sed -i "s|^Url=.*|Url=https://127.0.0.1/|" "$cfg"
out=$("$ship" --settings "$cfg" 2>&1); status=$?
check "no TLS" "2 quorvane-ship: [ClickHouse] Url is no http:// address: https://127.0.0.1/" "$status $(head -1 <<<"$out")"

# Killed with SIGKILL at random points, run again until it finishes: every
# line is in the table exactly once.
mkdir -p "$work/kill"
"$tools/quorvane-loggen" --single="$work/kill/big.log" --lines=200000 --days=40 --seed=7 >/dev/null
lines=$(grep -vc '^#' "$work/kill/big.log")
cfg=$(settingsFor kill kill "$work/kill/*.log")
kills=0
for round in $(seq 100); do
    "$ship" --settings "$cfg" --batch-lines 1000 >/dev/null 2>&1 &
    pid=$!
    sleep "0.$(printf '%03d' $((RANDOM % 200)))"
    if kill -9 "$pid" 2>/dev/null; then kills=$((kills + 1)); fi
    wait "$pid" 2>/dev/null
    [ "$(chQuery "SELECT count() FROM kill" 2>/dev/null)" == "$lines" ] && break
done
"$ship" --settings "$cfg" --batch-lines 1000 >/dev/null 2>&1
echo "killed $kills runs"
check "after SIGKILLs every line once" "$lines"$'\t'"$lines" \
  "$(chQuery "SELECT count(), uniqExact(server, file, line) FROM kill FORMAT TabSeparated")"

[ "$failures" -eq 0 ] && echo "all ClickHouse shipping checks passed"
exit $((failures > 0))
