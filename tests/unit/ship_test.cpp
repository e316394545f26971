// The shipping tool's pieces that need no server: the reading of the
// ClickHouse address, the link's checks, and the quoting of texts into
// statements, query strings and TabSeparated rows. The rows and the runs
// against a real server are tests/clickhouse/ship.sh.
#include <gtest/gtest.h>

#include <string>

#include "platform/http.h"
#include "ship/clickhouse.h"
#include "ship/ship.h"

namespace {

TEST(ShipHttpUrl, ReadsHostPortAndPathOrRefuses) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8123/", true, "127.0.0.1", 8123, "/"},
        {"HTTP://ch.example", true, "ch.example", 80, "/"},
        {"http://[::1]:18123/ping", true, "::1", 18123, "/ping"},
        {"http://db_1.internal:65535/x?y=1", true, "db_1.internal", 65535, "/x?y=1"},
        {"https://127.0.0.1:8443/", false, "", 0, ""},   // no TLS
        {"http://:8123/", false, "", 0, ""},             // no host
        {"http://host:0/", false, "", 0, ""},
        {"http://host:65536/", false, "", 0, ""},
        {"http://host:/", false, "", 0, ""},
        {"http://user:pw@host/", false, "", 0, ""},      // credentials belong in the settings keys
        {"http://host/a b", false, "", 0, ""},
        {"http://host/a\r\nX: y", false, "", 0, ""},     // no header can be smuggled in
        {"127.0.0.1:8123", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpTarget target;
        ASSERT_EQ(readHttpUrl(c.url, &target), c.ok);
        if (!c.ok) continue;
        EXPECT_STREQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.path, c.path);
    }
}

TEST(ShipQuoting, TextsComeThroughEveryQuotingWhole) {
    std::string row;
    const char field[] = "a\tb\nc\rd\\e\0f";
    appendTsvField(&row, field, sizeof field - 1);
    EXPECT_EQ(row, "a\\tb\\nc\\rd\\\\e\\0f");
    EXPECT_EQ(quoteClickHouseString("it's a \\ test"), "'it\\'s a \\\\ test'");
    EXPECT_EQ(percentEncode("SELECT 1 & x=y/ü"), "SELECT%201%20%26%20x%3Dy%2F%C3%BC");
    EXPECT_EQ(percentEncode("a-b._~"), "a-b._~");
}

TEST(ShipLink, RefusesWhatWouldBreakAStatementOrAHeaderAndNeverShowsThePassword) {
    struct Case {
        ClickHouseSettings given;
        const char* error;  // empty: the link is made
    };
    const Case cases[] = {
        {{"http://127.0.0.1:8123/", "default", "access_log", "u", "p w"}, ""},
        {{"", "default", "t", "u", ""}, "[ClickHouse] Url is not set"},
        {{"https://h/", "default", "t", "u", ""}, "[ClickHouse] Url is no http:// address: https://h/"},
        {{"http://h/", "db; DROP", "t", "u", ""}, "not a ClickHouse name (letters, digits and _): db; DROP"},
        {{"http://h/", "default", "1t", "u", ""}, "not a ClickHouse name (letters, digits and _): 1t"},
        {{"http://h/", "default", "t`x", "u", ""}, "not a ClickHouse name (letters, digits and _): t`x"},
        {{"http://h/", "default", "t", "u\nX: 1", ""}, "[ClickHouse] User holds a line break"},
        {{"http://h/", "default", "t", "u", "secret\r\nX: 1"}, "[ClickHouse] Password holds a line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ClickHouseLink link;
        std::string error;
        EXPECT_EQ(makeClickHouseLink(c.given, &link, &error), c.error[0] == '\0');
        EXPECT_EQ(error, c.error);
    }
}

TEST(ShipIdentity, DigestIsFnv1a64) {
    // The published FNV-1a 64 values of "" and "a".
    EXPECT_EQ(identityDigest("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(identityDigest("a", 1), 0xaf63dc4c8601ec8cull);
}

}  // namespace
