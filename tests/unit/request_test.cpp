// The request text, parameter extraction, decoding, the substring search the
// extraction relies on, and URL encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "front/request.h"
#include "platform/text.h"

namespace {

// Runs lists of literal cases through the request functions and compares the text, and any
// returned length, with what stands beside the input. The cases follow a parameter's path: body
// and query are joined into one undecoded text, a value is cut out of it by name, and that value
// alone is decoded. The case-blind search and percent encoding are checked by themselves. No state
// passes from one test to the next.
TEST(RequestTest, RequestTextIsBodyAmpersandAndQuery) {
    const std::string full(kRequestTextLimit, 'b');
    // Four bytes stay free: the ampersand takes one and the query's first three letters take the
    // rest, so the result ends exactly at the limit.
    const std::string almost(kRequestTextLimit - 4, 'b');
    struct Case {
        const char* name;
        const char* body;  // null: no body announced
        std::string bodyBytes;
        const char* query;  // null: QUERY_STRING not set
        std::string expected;
    } cases[] = {
        {"body, empty query", "", "Action=TopN&Login=ann", "", "Action=TopN&Login=ann&"},
        {"white space dropped", "", "Action = TopN\r\n&\tLogin=ann\v\f", "x=1", "Action=TopN&Login=ann&x=1"},
        {"no body: no ampersand", nullptr, "", "Action=Hourly", "Action=Hourly"},
        {"announced but empty body", "", "", "Action=Hourly", "&Action=Hourly"},
        {"no query string", "", "a=1", nullptr, "a=1&"},
        {"full body leaves no room", "", full, "Action=Hourly", full},
        {"query cut to the room left", "", almost, "Action=Hourly", almost + "&Act"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[kRequestTextLimit + 1];
        // Null and empty bodies differ: null gives Action=Hourly, while an empty string gives
        // &Action=Hourly, because it counts as an announced body.
        const char* body = c.body ? c.bodyBytes.c_str() : nullptr;
        const int length = assembleRequestText(body, static_cast<int>(c.bodyBytes.size()), c.query, out);
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(length, static_cast<int>(c.expected.size()));
    }
}

TEST(RequestTest, ParametersAreFoundUndecodedAndDecodedAlone) {
    const std::string longValue = "Login=" + std::string(300, 'a');
    std::string longEncoded = "Login=";
    // The value has 900 characters encoded and 300 decoded. Cutting it to 255 before decoding
    // would leave only 85 letters.
    for (int i = 0; i < 300; ++i) longEncoded += "%41";
    struct Case {
        std::string text;  // the undecoded request text
        const char* name;
        int limit;
        std::string expected;
    } cases[] = {
        {"Action=TopN&Login=ann&", "Login=", kLoginLimit, "ann"},
        {"Action=TopN&Login=ann&", "Password=", kLoginLimit, ""},
        {"login=Ann", "Login=", kLoginLimit, "Ann"},
        {"LOGIN=ann", "Login=", kLoginLimit, "ann"},
        {"xLogin=bob&Login=ann", "Login=", kLoginLimit, "bob"},  // the first occurrence, anywhere
        {"Action=TopN&Action=Hourly", "Action=", kActionLimit, "TopN"},  // the body hides the query
        {"Login=&Password=x", "Login=", kLoginLimit, ""},
        {"Login=a+b%2Bc%25", "Login=", kLoginLimit, "a b+c%"},
        // An encoded '&' stays in its value; %00 ends only its own value.
        {"Password=a%26b&Login=ann", "Password=", kPasswordLimit, "a&b"},
        {"Password=a%00b&Login=ann", "Password=", kPasswordLimit, "a"},
        {"Password=a%00b&Login=ann", "Login=", kLoginLimit, "ann"},
        // Names are matched before decoding: neither an encoded name nor an
        // encoded '=' inside a value is taken for a parameter.
        {"Log%69n=bob&Login=ann", "Login=", kLoginLimit, "ann"},
        {"Password=xLogin%3Dbob&Login=ann", "Login=", kLoginLimit, "ann"},
        // Cut to the limit after decoding.
        {longValue, "Login=", kLoginLimit, std::string(255, 'a')},
        {longEncoded, "Login=", kLoginLimit, std::string(255, 'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60) + " / " + c.name);
        char out[kRequestTextLimit + 1];
        const int length = extractParameter(c.text.c_str(), c.name, out, c.limit);
        EXPECT_EQ(std::string(out), c.expected);
        // A missing name and an empty value both give an empty string and length 0, so the result
        // does not tell them apart.
        EXPECT_EQ(length, static_cast<int>(c.expected.size()));
    }
}

TEST(RequestTest, UrlDecodeReadsPercentPairsAndPlus) {
    struct Case {
        const char* text;
        std::string expected;  // up to the first NUL
    } cases[] = {
        {"%41%62", "Ab"},   {"%4a", "J"},      {"a+b", "a b"},  {"%2B", "+"},
        {"%G1", "\x01"},    {"ab%4", "ab@"},   {"ab%", "ab"},   {"%252B", "%2B"},
        {"x%zzy", "x"},     {"plain", "plain"}, {"", ""},       {"%e0%C0", "\xE0\xC0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Decoding works in place, so it needs a writable copy of the literal.
        char text[32];
        std::strcpy(text, c.text);
        urlDecode(text);
        // A bad or missing hex digit counts as 0: %G1 becomes 0 * 16 + 1 = 1, and a final %4
        // becomes 0x40, the at sign. In x%zzy the escape becomes a NUL, which ends the compared
        // text after x.
        EXPECT_EQ(std::string(text), c.expected);
    }
}

TEST(RequestTest, ContainsNoCaseFindsTheFirstOccurrence) {
    struct Case {
        const char* text;
        const char* pattern;
        int at;  // -1: none
    } cases[] = {
        {"abc", "BC", 1},
        {"abc", "abcd", -1},
        {"xLogin=bob&Login=ann", "Login=", 1},
        {"", "a", -1},
        {"", "", -1},
        {"abc", "x", -1},
        {"ABC", "abc", 0},
        {"..\xC0\xC1", "\xE0\xE1", 2},  // Cyrillic letters fold too
        {"aaab", "aab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        // Null becomes -1 and a hit becomes its offset. For aab in aaab the try at 0 fails on the
        // third letter, and the search must resume at 1, not behind the failed letters.
        const char* found = containsNoCase(c.text, c.pattern);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.at);
    }
}

TEST(RequestTest, PercentEncodeKeepsOnlyUnreservedBytes) {
    struct Case {
        const char* text;
        // Includes the final NUL. With size 4, three bytes are left after a, but %26 and the NUL
        // need four. Encoding stops there and does not go on to b, although b would fit.
        int size;
        std::string expected;
    } cases[] = {
        {"ann", 64, "ann"},
        {"Az09-._~", 64, "Az09-._~"},
        {"a&b c%=+/?#", 64, "a%26b%20c%25%3D%2B%2F%3F%23"},
        {"\xC0\xFF\"'<", 64, "%C0%FF%22%27%3C"},
        {"a&b", 4, "a"},  // an escape is never cut in half
        {"a&b", 5, "a%26"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.size));
        char out[64];
        const int length = percentEncode(c.text, out, c.size);
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(length, static_cast<int>(c.expected.size()));
    }
}

}  // namespace
