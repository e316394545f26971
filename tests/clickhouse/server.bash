# Starts Debian's clickhouse-server on loopback in a temporary folder for one
# test script (or more than one) and stops them when the script ends. Source
# it, then call startClickHouse; CH_HTTP and CH_TCP are the last server's
# ports, CH_URL its address, CH_USER and CH_PASSWORD the password-protected
# user, and chQuery runs a query as that user. The ports lie below the
# ephemeral range: the first of 18123/19000, 18124/19001 ... 18132/19009
# where nothing listens, so that two builds' tests can run at once. Only a
# missing clickhouse-server binary skips (exit 77, which CTest reports as
# skipped).

portIsFree() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
CH_USER=shipper
CH_PASSWORD='s3cret pass'
chPids=()

stopClickHouse() {
    local pid
    for pid in "${chPids[@]}"; do
        # A server gone already is no failure: under set -e a failing kill would end the trap early.
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    chPids=()
    return 0
}

# startClickHouse FOLDER [XML]: the server's data, logs and configuration go
# there; XML is added to its configuration, with SELF_TCP standing for its
# own TCP port (a cluster of shards, say).
startClickHouse() {
    local root=$1 extra=${2:-} chPid offset
    if ! command -v clickhouse-server >/dev/null; then
        echo "SKIP: clickhouse-server is not installed (apt-get install clickhouse-server clickhouse-client)"
        exit 77
    fi
    # Another test may take the same free ports at the same moment: the server
    # is ours when it answers with its own folder, and one that could not
    # listen tries the next ports.
    for offset in $(seq 0 9); do
        CH_HTTP=$((18123 + offset))
        CH_TCP=$((19000 + offset))
        portIsFree "$CH_HTTP" && portIsFree "$CH_TCP" || continue
        CH_URL="http://127.0.0.1:$CH_HTTP/"
        mkdir -p "$root/data" "$root/tmp" "$root/user_files" "$root/log" "$root/format_schemas"
        cat >"$root/config.xml" <<XML
<?xml version="1.0"?>
<yandex>
    <logger>
        <level>warning</level>
        <log>$root/log/server.log</log>
        <errorlog>$root/log/error.log</errorlog>
        <size>10M</size>
        <count>1</count>
    </logger>
    <listen_host>127.0.0.1</listen_host>
    <http_port>$CH_HTTP</http_port>
    <tcp_port>$CH_TCP</tcp_port>
    <path>$root/data/</path>
    <tmp_path>$root/tmp/</tmp_path>
    <user_files_path>$root/user_files/</user_files_path>
    <format_schema_path>$root/format_schemas/</format_schema_path>
    <users_config>$root/users.xml</users_config>
    <default_profile>default</default_profile>
    <default_database>default</default_database>
    <mark_cache_size>268435456</mark_cache_size>
    <max_concurrent_queries>20</max_concurrent_queries>
    <http_server_default_response>$root</http_server_default_response>
    ${extra//SELF_TCP/$CH_TCP}
</yandex>
XML
        cat >"$root/users.xml" <<XML
<?xml version="1.0"?>
<yandex>
    <profiles><default></default></profiles>
    <users>
        <default>
            <password></password>
            <networks><ip>127.0.0.1</ip></networks>
            <profile>default</profile>
            <quota>default</quota>
        </default>
        <$CH_USER>
            <password>$CH_PASSWORD</password>
            <networks><ip>127.0.0.1</ip></networks>
            <profile>default</profile>
            <quota>default</quota>
        </$CH_USER>
    </users>
    <quotas><default></default></quotas>
</yandex>
XML
        clickhouse-server --config-file="$root/config.xml" >"$root/log/stdout.log" 2>&1 &
        chPid=$!
        chPids+=("$chPid")
        trap stopClickHouse EXIT
        for _ in $(seq 300); do
            if [ "$(curl -fsS "$CH_URL" 2>/dev/null)" == "$root" ]; then return 0; fi
            if ! kill -0 "$chPid" 2>/dev/null; then break; fi
            sleep 0.1
        done
        kill -0 "$chPid" 2>/dev/null && break
    done
    echo "FAIL: clickhouse-server did not answer on $CH_URL"
    tail -20 "$root/log/stdout.log" "$root/log/error.log" 2>/dev/null
    exit 1
}

# chQuery SQL: the query's answer as TabSeparated, as the password-protected user.
chQuery() {
    curl -fsS -u "$CH_USER:$CH_PASSWORD" --data-binary "$1" "$CH_URL"
}
