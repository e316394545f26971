# The reports read from ClickHouse against the same reports read from the
# files: a log set is shipped by quorvane-ship, then every report in every
# form, with and without a period, is made by quorvane-report from the files
# and from ClickHouse, and the two must match byte for byte but for the
# foot's clock. Then the errors: no server, a server that never answers, a
# refused login, a missing table. Last, two servers as two shards, each
# holding one web server's lines, read through a Distributed table.
# Usage: bash read.sh TOOLS_DIR
set -u
tools=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/server.bash"
work=$(mktemp -d)
cleanUp() { stopClickHouse; rm -rf "$work"; }
startClickHouse "$work/ch"
trap cleanUp EXIT
failures=0
check() {  # check NAME EXPECTED GOT
    if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1"; echo "  expected: $2"; echo "  got:      $3"; failures=$((failures + 1)); fi
}

# The fixture: a day of ties (pages, referers and agents met equally often,
# in letter cases that fold together), robots, a 404, an ignored page, own
# and outside referers with queries (a URL and a referer that are only a
# query), one visitor in two address forms, dates for a period; then a log
# of more distinct URLs than the table holds (5000, a seventh of them
# robots'; its size gives the smallest table, 4000 rows), all counted once,
# so that which rows are kept and the order of their ties show.
mkdir -p "$work/logs"
cat >"$work/logs/a.log" <<'LOG'
#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(Referer) cs(User-Agent)
2026-03-01 09:15:00 10.0.0.1 /index.htm 200 1200 - Mozilla/5.0+(X11;+rv:120.0)+Gecko/20100101+Firefox/120.0
2026-03-01 09:40:00 10.0.0.1 /logo.gif 200 800 http://www.example.com/index.htm Mozilla/5.0+(X11;+rv:120.0)+Gecko/20100101+Firefox/120.0
2026-03-01 10:05:00 10.0.0.2 /news.htm?id=7 200 2500 http://search.example/q?term=news Mozilla/5.0+(X11)+AppleWebKit/537.36+Chrome/120.0+Safari/537.36
2026-03-01 10:10:00 10.0.0.3 /a&b<c>.htm 200 300 http://blog.example/post Mozilla/5.0+(X11;+rv:120.0)+Gecko/20100101+Firefox/120.0
2026-03-01 10:20:00 10.0.0.9 /robots.txt 404 0 - Mozilla/5.0+(compatible;+Googlebot/2.1)
2026-03-01 10:21:00 10.0.0.9 /index.htm 200 1200 - Mozilla/5.0+(compatible;+Googlebot/2.1)
2026-03-01 11:00:00 10.0.0.2 /old.htm 404 0 http://SEARCH.example/q?term=old Mozilla/5.0+(X11)+AppleWebKit/537.36+Chrome/120.0+Safari/537.36
2026-03-01 11:30:00 10.0.0.6 /News.htm 200 2500 http://Blog.example/post msnbot/2.0b
2026-03-02 08:00:00 10.0.0.1 /index.htm 200 1200 http://search.example/q?term=x Mozilla/5.0+(X11;+rv:120.0)+Gecko/20100101+Firefox/120.0
2026-03-02 08:30:00 10.0.0.4 /news.htm 304 - http://www.example.com/index.htm Mozilla/5.0+(X11)+AppleWebKit/537.36+Chrome/120.0+Safari/537.36
2026-03-02 09:00:00 10.0.0.4 /admin/setup.htm 200 500 - Mozilla/5.0+(X11)+AppleWebKit/537.36+Chrome/120.0+Safari/537.36
2026-03-02 12:00:00 10.0.0.5 /index.htm 200 1200 - curl/8.0
2026-03-02 12:00:00 10.0.0.5 /ABOUT.HTM 200 100 http://www.EXAMPLE.com/x Wget/1.21
2026-03-02 12:00:01 ::ffff:10.0.0.5 /about.htm 200 100 - Wget/1.21
2026-03-02 12:30:00 10.0.0.10 ?only 200 10 ?ref curl/8.0
2026-03-03 23:59:59 10.0.0.7 /about.htm 500 7 http://other.example/ Mozilla/4.0+(compatible;+MSIE+8.0)
2026-03-03 00:00:00 10.0.0.8 /news.htm 200 2500 http://other.example/ Opera/9.80+OPR/100
LOG
{ echo "#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(Referer) cs(User-Agent)"
for i in $(seq 1 5000); do
    printf '2026-03-%02d %02d:00:00 10.1.%d.%d /p%d.htm 200 %d http://r%d.example/ Bot-%d\n' \
        $((4 + i / 1500)) $((i % 24)) $((i / 256)) $((i % 256)) "$i" "$i" $((i % 4100)) $((i % 7))
done; } >"$work/logs/b.log"

settingsFor() {  # settingsFor NAME [extra lines...]: the fixture's settings
    local file=$work/$1.cfg
    shift
    { echo "[LOG]"; echo "File=$work/logs/*.log"; echo "AutoColumns=1"; printf '%s\n' "$@"
      echo "[Settings]"; echo "IgnoreUrl=/admin"; echo "TopN=5000"; echo "Robots=googlebot;msnbot;Bot-3"; echo "ExcludeRobots=1"
      echo "[StatusCode]"; echo "200=OK"; echo "404=Not Found"
      echo "[FileType]"; echo "Html_Pages=.htm;.html"; echo "Images=.gif"
      echo "[HTML]"; echo "MonthlyView=1"; echo "AgentViews=1"
      echo "[ClickHouse]"; echo "Url=$CH_URL"; echo "User=$CH_USER"; echo "Password=$CH_PASSWORD"
      echo "Server=web1"; } >"$file"
    echo "$file"
}
files=$(settingsFor files)
fromClickHouse=$(settingsFor clickhouse Source=clickhouse)
out=$("$tools/quorvane-ship" --settings "$fromClickHouse" 2>&1)
check "the fixture ships" "quorvane-ship: 5017 lines sent from 2 log file(s)" "$out"

# The foot's elapsed time and clock differ from run to run.
report() { "$tools/quorvane-report" --site http://www.example.com/ "$@" | sed -E 's/[0-9.]+ seconds/T seconds/; s/[A-Z][a-z]+, [0-9]+, [0-9]+ - [0-9]+:[0-9]+/DATE/'; }
lines() { report "$@" | tr -d '\r'; }  # for the checks of single lines

compareAll() {  # compareAll REPORT...: each in each form, whole and for a period
    local name format period
    for name in "$@"; do
        for format in html csv json; do
            for period in "" "--from 2026-03-02 --to 2026-03-04"; do
                # shellcheck disable=SC2086
                a=$(report --settings "$files" --report "$name" --format "$format" $period)
                # shellcheck disable=SC2086
                b=$(report --settings "$fromClickHouse" --report "$name" --format "$format" $period)
                if [ "$a" == "$b" ]; then
                    echo "ok: $name $format ${period:-whole} from ClickHouse as from the files"
                else
                    echo "FAIL: $name $format ${period:-whole} differs"
                    diff <(echo "$a") <(echo "$b") | head -10
                    failures=$((failures + 1))
                fi
            done
        done
    done
}
compareAll Brief Unique Hourly TopN SCode Monthly Robots Browsers RFR_1_Html_Pages RFR_2_Html_Pages RFR_1_Images

# A full table: the 4000 rows are the first distinct URLs met that count:
# six of a.log's, then those of b.log without the robot Bot-3.
check "the table of URLs is full" "3994" \
  "$(lines --settings "$fromClickHouse" --report TopN --format csv | grep -c '^1,.*,/p[0-9]*\.htm$')"

# The errors: a line on the page, never the password.
noServer=$(settingsFor none Source=clickhouse)
sed -i "s#^Url=.*#Url=http://127.0.0.1:1/#" "$noServer"
check "no server: the reason" "error,,cannot connect to 127.0.0.1:1: Connection refused" \
  "$(lines --settings "$noServer" --report SCode --format csv | grep '^error')"
status=0
"$tools/quorvane-report" --settings "$noServer" --report SCode >/dev/null 2>&1 || status=$?
check "no server: quorvane-report fails" "1" "$status"
wrongPassword=$(settingsFor wrong Source=clickhouse)
sed -i "s#^Password=.*#Password=not the one#" "$wrongPassword"
got=$(lines --settings "$wrongPassword" --report Brief)
check "a refused login: ClickHouse's reason" "1" "$(echo "$got" | grep -c '<FONT color="red">ClickHouse answered 401: ')"
check "the page holds no password" "0" "$(echo "$got" | grep -c 'not the one')"
noTable=$(settingsFor notable Source=clickhouse)
sed -i "s#^Server=web1#Table=nothing#" "$noTable"
check "a missing table: ClickHouse's reason" "1" \
  "$(lines --settings "$noTable" --report Hourly --format json | grep -c '"error":"ClickHouse answered 404: ')"

# A server that takes the connection and never answers: the page ends with the reason.
if command -v python3 >/dev/null; then
    python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4); print(s.getsockname()[1], flush=True)
held = [s.accept() for _ in range(2)]; time.sleep(30)' >"$work/silent.port" &
    silentPid=$!
    for _ in $(seq 50); do [ -s "$work/silent.port" ] && break; sleep 0.1; done
    silent=$(settingsFor silent Source=clickhouse)
    sed -i "s#^Url=.*#Url=http://127.0.0.1:$(cat "$work/silent.port")/#" "$silent"
    check "a silent server: the page ends with the reason" \
      "error,,127.0.0.1:$(cat "$work/silent.port"): no answer in 10000 ms" \
      "$(lines --settings "$silent" --report SCode --format csv | grep '^error')"
    kill "$silentPid" 2>/dev/null
fi

# Two shards: web1's lines on one server, web2's on another, and the
# reports read through a Distributed table over both on the first; the
# files of both servers, in name order, are read for the same reports.
startClickHouse "$work/shard2"
shard2Url=$CH_URL shard2Tcp=$CH_TCP
startClickHouse "$work/shard1" "<remote_servers><web_logs>
    <shard><replica><host>127.0.0.1</host><port>SELF_TCP</port></replica></shard>
    <shard><replica><host>127.0.0.1</host><port>$shard2Tcp</port></replica></shard>
</web_logs></remote_servers>"
mkdir -p "$work/two"
cp "$work/logs/a.log" "$work/two/a-web1.log"
cp "$work/logs/b.log" "$work/two/b-web2.log"
shipped=
for server in web1 web2; do
    cfg=$(settingsFor "ship-$server")
    sed -i "s#^File=.*#File=$work/two/*-$server.log#; s#^Server=.*#Server=$server#" "$cfg"
    [ "$server" == web2 ] && sed -i "s#^Url=.*#Url=$shard2Url#" "$cfg"
    shipped+=$("$tools/quorvane-ship" --settings "$cfg" 2>&1)
done
check "each server ships to its shard" \
  "quorvane-ship: 17 lines sent from 1 log file(s)quorvane-ship: 5000 lines sent from 1 log file(s)" "$shipped"
chQuery "CREATE TABLE default.access_log_all AS default.access_log ENGINE = Distributed(web_logs, default, access_log, rand())"
files=$(settingsFor two-files)
sed -i "s#^File=.*#File=$work/two/*.log#" "$files"
fromClickHouse=$(settingsFor two-shards Source=clickhouse)
sed -i "s#^File=.*#File=$work/two/*.log#; s#^Server=.*#Table=access_log_all#" "$fromClickHouse"
compareAll Brief Unique Hourly TopN SCode Monthly Robots Browsers RFR_1_Html_Pages RFR_2_Html_Pages

[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
