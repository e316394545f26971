// The field filters and the two pattern tests, and the visitor sets checked
// against plain sets of each date's addresses.
#include "scan/filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "scan/fields.h"
#include "scan/patterns.h"
#include "scan/tally.h"
#include "scan/visitors.h"

namespace {

// The state every filter of a test is given; each test starts from a fresh one.
FilterState state;

struct FilterTest : ::testing::Test {
    void SetUp() override { resetState(); }
    void TearDown() override { releaseFilterState(&state); }

    // A fresh state that ignores "/admin" on the site http://www.site.com.
    static void resetState() {
        releaseFilterState(&state);
        state.ignoreList = "/admin";
        state.siteUrl = "http://www.site.com";
    }

    static void setMask(const char* mask) {
        std::snprintf(state.extensionMask, sizeof state.extensionMask, "%s", mask);
    }
};

// One filter call: the text going in, the result's sign, the text coming out.
struct Call {
    const char* in;
    bool accepted;
    const char* out;
};

void expectCalls(FieldFilter filter, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        SCOPED_TRACE(c.in);
        char field[kFieldBufferBytes];
        std::snprintf(field, sizeof field, "%s", c.in);
        EXPECT_EQ(filter(field, &state) >= 1, c.accepted);
        EXPECT_STREQ(field, c.out);
    }
}

TEST_F(FilterTest, AddBytesSumsLeadingNumbersAndEmptiesTheText) {
    expectCalls(addBytes, {{"2048", true, ""}, {"-", true, ""}, {"17x", true, ""}, {"+5", true, ""}});
    EXPECT_EQ(state.byteTotal, 2048u + 17u + 5u);
    state.byteTotal = 4294967290u;
    expectCalls(addBytes, {{"10", true, ""}, {"-3", true, ""}, {"5000000000", true, ""}});
    EXPECT_EQ(state.byteTotal, 4294967297ull + 5000000000ull);  // 64 bits: no wrap at 2^32
    state.byteTotal = 2;
    expectCalls(addBytes, {{"-3", true, ""}});
    EXPECT_EQ(state.byteTotal, ~0ull);  // a negative number subtracts, wrapping
}

TEST_F(FilterTest, DigitLeadAndHourOfTime) {
    expectCalls(isDigitLead, {{"2000-01-05", true, "2000-01-05"}, {"x9", false, "x9"}, {"-", false, "-"}});
    expectCalls(hourOfTime, {{"13:45:10", true, "13"},
                             {"09:00:00", true, "09"},
                             {"9:00:00", false, "9"},
                             {"12345", false, "1234"},
                             {"ab", false, ""}});
}

// One line of the unique-visitor report as its date and address filters see
// it: whether the address is counted for the date.
bool visits(const char* date, const char* address) {
    char field[kFieldBufferBytes];
    std::snprintf(field, sizeof field, "%s", date);
    if (visitorDate(field, &state) < 1) return false;
    std::snprintf(field, sizeof field, "%s", address);
    return newVisitorIp(field, &state) >= 1;
}

struct Visit {
    const char* date;
    const char* address;
    bool counted;
};

void expectVisits(const std::vector<Visit>& steps) {
    for (const Visit& v : steps) EXPECT_EQ(visits(v.date, v.address), v.counted) << v.date << " " << v.address;
}

TEST_F(FilterTest, VisitorsCountOncePerDateTextWhereverItsLinesStand) {
    ASSERT_TRUE(createVisitorTable(&state, 5000, 30));
    expectVisits({{"2000-01-05", "10.0.0.1", true},
                  {"2000-01-05", "10.0.0.1", false},
                  {"2000-01-06", "10.0.0.1", true},
                  {"2000-01-05", "10.0.0.1", false},  // back to an earlier date: still known there
                  {"2000-01-05", "10.0.0.2", true},
                  // Equal character sums are still two dates.
                  {"2000-01-10", "10.0.0.1", true},
                  {"2000-10-01", "10.0.0.1", true},
                  // Dates that differ in letter case are one row, so one date.
                  {"2000-Jan-04", "10.0.0.1", true},
                  {"2000-JAN-04", "10.0.0.1", false},
                  {"2000/01/07", "10.0.0.1", false},
                  {"07-01", "10.0.0.1", false},
                  {"2000-01-07-", "10.0.0.1", false}});
    char date[] = "2000-01-05";
    expectCalls(visitorDate, {{date, true, date}});  // the text is kept
}

TEST_F(FilterTest, NewVisitorIpReadsIpv4AndIpv6Addresses) {
    ASSERT_TRUE(createVisitorTable(&state, 5000, 30));
    auto onDate = [](const char* address) { return visits("2000-01-01", address); };
    const std::vector<std::pair<const char*, bool>> steps = {
        {"192.168.0.1", true},
        {"192.168.0.1", false},
        {"::ffff:192.168.0.1", false},  // the same address, IPv6-mapped
        {"[::FFFF:c0a8:1]", false},     // and in hex groups
        {"1.2.3.4.", true},
        {"1.2.3.4", false},  // the same address as the one with a final dot
        {"7", true},
        {"1..2", true},
        {"2001:db8::1", true},
        {"[2001:DB8:0:0:0:0:0:1]", false},  // the same address written out
        {"2001:db8::2", true},
        {"::1", true},
        {"1:2:3:4:5:6:7:8", true},
        {"64:ff9b::10.0.0.1", true},  // a dotted tail of another prefix is no IPv4 address
        {"10.0.0.1", true},
        // Never an address.
        {"0.0.0.0", false},
        {"::", false},
        {"::ffff:0.0.0.0", false},
        {"host.example.com", false},
        {"1.2.3.4x", false},
        {"1.2.3.4:80", false},
        {"-", false},
        {":::1", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1:2:3:4:5:6:7", false},
        {"1::2::3", false},
        {"1:2:3:4:5:6:7::8", false},
        {"2001:db8:", false},
        {":1::2", false},
        {"12345::1", false},
        {"::ffff:1.2.3.256", false},
        {"::ffff:1.2.3", false},
        {"::1.2.3.4:5", false},
        {"[::1", false},
        {"::1]", false},
        {"[1.2.3.4]", false},
        {"fe80::1%eth0", false},
    };
    for (const auto& [address, counted] : steps) EXPECT_EQ(onDate(address), counted) << address;
    char field[] = "10.9.9.9";
    newVisitorIp(field, &state);
    EXPECT_STREQ(field, "");  // the row's key2 stays empty
    releaseVisitorTable(&state);
    EXPECT_FALSE(visits("2000-01-02", "10.1.1.1"));
}

TEST_F(FilterTest, VisitorsAreBoundedPerDateAndKeptForTheDatesThatCanShow) {
    // Three addresses a date at most; two dates held, the greatest ones.
    ASSERT_TRUE(createVisitorTable(&state, 3, 2));
    expectVisits({{"2000-01-02", "10.0.0.1", true},
                  {"2000-01-02", "10.0.0.2", true},
                  {"2000-01-02", "10.0.0.3", true},
                  {"2000-01-02", "10.0.0.4", false},  // the date is full
                  {"2000-01-01", "10.0.0.4", true},
                  {"2000-01-03", "10.0.0.1", true},   // 2000-01-01 sorts first: it is let go
                  {"2000-01-01", "10.0.0.5", false},  // two later dates are held: never shown
                  {"2000-01-02", "10.0.0.1", false},  // still known
                  {"2000-01-02", "10.0.0.4", false},  // still full
                  {"2000-01-00", "10.0.0.9", false},
                  {"2000-01-04", "10.0.0.1", true},
                  {"2000-01-02", "10.0.0.5", false},  // now let go too
                  {"2000-01-03", "10.0.0.1", false}});
}

// The visitor sets as they are defined: each date's distinct addresses, up to
// the capacity, wherever the date's lines stand.
TEST_F(FilterTest, VisitorSetsAgreeWithPlainSetsOfAddresses) {
    std::mt19937 random(21);
    // The large sets grow while a date fills them; the small ones fill up.
    for (std::uint32_t capacity : {1u, 3u, 17u, 200u, 5000u}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        resetState();
        ASSERT_TRUE(createVisitorTable(&state, capacity, 30));
        std::map<std::string, std::set<std::uint32_t>> counted;
        std::string date = "2000-01-00";
        for (int step = 0; step < 20000; ++step) {
            if (random() % (capacity > 1000 ? 4000 : 50) == 0)
                date = "2000-01-0" + std::to_string(random() % 4);
            const std::uint32_t address = 1 + static_cast<std::uint32_t>(random() % (capacity * 3));
            char text[64];
            // Every other line writes the address IPv6-mapped.
            std::snprintf(text, sizeof text, "%s%u.%u.%u.%u", step % 2 ? "::ffff:" : "", address >> 24,
                          (address >> 16) & 255, (address >> 8) & 255, address & 255);
            std::set<std::uint32_t>& known = counted[date];
            const bool expected = known.size() < capacity && known.insert(address).second;
            ASSERT_EQ(visits(date.c_str(), text), expected) << "step " << step;
        }
    }
}

TEST_F(FilterTest, VisitedPageTakesPagesAndEmptiesTheText) {
    setMask(".asp;.htm;.html");
    // Without an address column every page line counts.
    expectCalls(visitedPage, {{"/index.html?x=1", true, ""},
                              {"/docs/", true, ""},
                              {"/img/logo.gif", false, "/img/logo.gif"},
                              {"/admin/x.htm", false, "/admin/x.htm"},
                              {"-", false, "-"}});
}

TEST_F(FilterTest, AnAddressCountsOnlyOnceItsUrlIsAPage) {
    setMask(".asp;.htm;.html");
    ASSERT_TRUE(createVisitorTable(&state, 5000, 30));
    state.visitorPageAhead = true;
    // One line: date, address, URL, as the report hands them over.
    auto line = [](const char* address, const char* url) {
        char field[kFieldBufferBytes];
        std::snprintf(field, sizeof field, "2000-01-01");
        if (visitorDate(field, &state) < 1) return false;
        std::snprintf(field, sizeof field, "%s", address);
        if (newVisitorIp(field, &state) < 1) return false;
        std::snprintf(field, sizeof field, "%s", url);
        return visitedPage(field, &state) >= 1;
    };
    EXPECT_FALSE(line("10.0.0.1", "/img/a.gif"));
    EXPECT_FALSE(line("10.0.0.1", "/robots.txt"));
    EXPECT_TRUE(line("10.0.0.1", "/index.htm"));
    EXPECT_FALSE(line("10.0.0.1", "/about.htm"));
    EXPECT_FALSE(line("host.example", "/index.htm"));
    EXPECT_TRUE(line("10.0.0.2", "/"));
}

TEST_F(FilterTest, PageUrlFilterWithPagesMask) {
    setMask(".asp;.htm;.html");
    expectCalls(pageUrlFilter, {{"/index.html?x=1", true, "/index.html"},
                                {"/img/logo.gif", false, "/img/logo.gif"},
                                {"/docs/", true, "/docs/"},
                                {"/docs", true, "/docs"},
                                {"/ADMIN/x.htm", false, "/ADMIN/x.htm"},
                                {"-", false, "-"},
                                {"/A.HTM", true, "/A.HTM"},
                                {"/a.ht", false, "/a.ht"},
                                {"/dir.v2/page", false, "/dir.v2/page"},
                                {"?only", true, ""}});
    state.ignoreList = ".";
    expectCalls(pageUrlFilter, {{"/a.htm", false, "/a.htm"}, {"/docs/", true, "/docs/"}});
}

TEST_F(FilterTest, PageUrlFilterIgnoresWhatTheListNames) {
    // Random URLs against random ignore lists: rejected exactly when, after the
    // cut at '?', containsNoCase finds one of the entries. Long entries, many
    // first letters and URLs that end at the buffer's end take every path.
    const char alphabet[] = {'a', 'A', 'b', '/', '.', '?', '\xB8', '\xA8', 'c', 'C'};
    std::mt19937 random(8);
    setMask("*");
    for (int trial = 0; trial < 20000; ++trial) {
        std::string list;
        for (std::size_t n = random() % 20; n > 0; --n)
            list += random() % 4 == 0 ? ';' : alphabet[random() % sizeof alphabet];
        if (trial % 100 == 0) list += ";/aaaaaaaaaaaaab";
        std::string url;
        const std::size_t length = trial % 50 == 0 ? kFieldLimit - random() % 12 : random() % 40;
        for (std::size_t n = 0; n < length; ++n) url += alphabet[random() % sizeof alphabet];
        if (trial % 100 == 0) url.replace(url.size() / 2, 0, "/AAAAAAAAAAAAAB");
        if (url.size() > static_cast<std::size_t>(kFieldLimit)) url.resize(kFieldLimit);

        const std::string cut = url.substr(0, url.find('?'));
        bool ignored = false;
        for (std::size_t start = 0; !cut.empty() && start <= list.size() && !ignored;) {
            std::size_t end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            const std::string entry = list.substr(start, end - start);
            ignored = !entry.empty() && containsNoCase(cut.c_str(), entry.c_str());
            start = end + 1;
        }
        state.ignoreList = list.c_str();
        char field[kFieldBufferBytes];
        std::memset(field, 'a', sizeof field);  // bytes past the text are not the text's
        std::memcpy(field, url.c_str(), url.size() + 1);
        SCOPED_TRACE("url [" + url.substr(0, 60) + "] list [" + list + "]");
        // An empty URL is one the log gave no value: rejected as it is.
        EXPECT_EQ(pageUrlFilter(field, &state) >= 1, !ignored && !url.empty());
        EXPECT_EQ(std::string(field), cut);
    }
}

TEST_F(FilterTest, StarMasksAcceptEveryExtension) {
    setMask("*.gif");
    expectCalls(pageUrlFilter, {{"/a.zip", true, "/a.zip"}, {"-", true, "-"}, {"/admin/a.gif", false, "/admin/a.gif"}});
    setMask("*");
    expectCalls(refererFilter, {{"http://x/y?q", true, "http://x/y"}, {"-", true, "-"}});
}

TEST_F(FilterTest, ExtensionMaskEntriesEndWithTheExtension) {
    const struct {
        const char* mask;
        const char* url;
        bool accepted;
    } cases[] = {
        {".gif", "/img/a.GIF", true},
        {"x.gif;.png", "/img/a.gif", true},  // an entry that ends with the extension
        {"gif", "/img/a.gif", false},
        {".gif;", "/img/a.gif", true},
        {".gifs", "/img/a.gif", false},
        {".gif", "/img/", false},
        {".htm", "/img/", true},
        {".jpg", "", false},
        {".html", "", true},
        {".jpg;README", "README", true},  // no '.': the whole text is the extension
        {".tar.gz", "/a.tar.gz", true},
        {".htm;x=1", "/a.htm;x=1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.url);
        setMask(c.mask);
        EXPECT_EQ(matchesExtensionMask(c.url, state.extensionMask), c.accepted);
    }
    setMask(".jpg;.png");
    expectCalls(refererFilter, {{"http://x/a.PNG?s=1", true, "http://x/a.PNG"}, {"http://x/", false, "http://x/"}});
}

TEST_F(FilterTest, TypeUrlFilterAndExternalReferer) {
    setMask(".htm");
    state.detailed = false;
    expectCalls(typeUrlFilter, {{"/a/b.htm", true, "X"}, {"/a/b.gif", false, "/a/b.gif"}});
    expectCalls(externalReferer, {{"HTTP://WWW.SITE.COM/page.htm", false, "HTTP://WWW.SITE.COM/page.htm"},
                                  {"http://other.com/x?q=1", true, "http://other.com/x"},
                                  {"-", true, "-"},
                                  {"http://www.site.co", true, "http://www.site.co"}});
    state.detailed = true;
    expectCalls(typeUrlFilter, {{"/a/b.htm?z", true, "/a/b.htm"}});
    expectCalls(externalReferer, {{"http://www.site.com/p?x", true, "http://www.site.com/p"}});

    // With an empty site every referer begins with it.
    resetState();
    state.siteUrl = "";
    expectCalls(externalReferer, {{"http://a/", false, "http://a/"}, {"-", false, "-"}});
}

// The host of a referer, lower-cased, the site's own (http://www.site.com)
// and the ones without a host left out.
TEST_F(FilterTest, RefererSiteKeepsTheHostOfOtherSites) {
    expectCalls(refererSite, {{"http://Search.Example/q?term=x", true, "search.example"},
                              {"https://blog.example:8443/a/b", true, "blog.example:8443"},
                              {"http://user:secret@news.example/", true, "news.example"},
                              {"http://mail.example?from=x", true, "mail.example"},
                              {"http://mail.example#top", true, "mail.example"},
                              {"android-app://com.example.app/", true, "com.example.app"},
                              {"www.other.example/path/page.htm", true, "www.other.example"},
                              {"localhost:3000/app", true, "localhost:3000"},
                              {"http://search.example/@x", true, "search.example"},
                              // The site's own, in any scheme and case.
                              {"HTTP://WWW.SITE.COM/page.htm", false, "HTTP://WWW.SITE.COM/page.htm"},
                              {"https://www.site.com", false, "https://www.site.com"},
                              {"http://www.site.com:8080/", true, "www.site.com:8080"},
                              {"http://www.site.co/", true, "www.site.co"},
                              // No referer, or no host in it.
                              {"-", false, "-"},
                              {"", false, ""},
                              {"file:///C:/x.htm", false, "file:///C:/x.htm"},
                              {"/local/page", false, "/local/page"},
                              {"javascript:alert(1)", false, "javascript:alert(1)"},
                              {"about:blank", false, "about:blank"},
                              {"data:text/html,x", false, "data:text/html,x"}});
    // Without the site's address no referer is the site's own.
    state.siteUrl = "";
    expectCalls(refererSite, {{"http://www.site.com/", true, "www.site.com"}});
}

TEST_F(FilterTest, NotFoundStatusIs404Alone) {
    expectCalls(isNotFoundStatus, {{"404", true, "404"},
                                   {"200", false, "200"},
                                   {"4040", false, "4040"},
                                   {"40", false, "40"},
                                   {"-", false, "-"},
                                   {"", false, ""}});
}

TEST_F(FilterTest, MatchesAnyPatternFindsTheFirstEntryAndRestoresTheList) {
    char list[64] = ";;/CGI;";
    const char* text = "/cgi-bin/x";
    EXPECT_EQ(matchesAnyPattern(text, list), text);
    EXPECT_STREQ(list, ";;/CGI;");

    char two[64] = "bin;/c";
    EXPECT_EQ(matchesAnyPattern(text, two), text + 5);  // list order, not text order
    EXPECT_STREQ(two, "bin;/c");

    char none[64] = "x;y";
    EXPECT_EQ(matchesAnyPattern("/cgi", none), nullptr);
    EXPECT_STREQ(none, "x;y");
    char empty[4] = "";
    EXPECT_EQ(matchesAnyPattern("/cgi", empty), nullptr);
    EXPECT_EQ(matchesAnyPattern("", none), nullptr);
    EXPECT_EQ(matchesAnyPattern(nullptr, none), nullptr);
}

TEST_F(FilterTest, MatchesAnyPatternAgreesWithContainsNoCase) {
    // Texts and lists of a few letters with case partners (ASCII and
    // windows-1251), dots and separators.
    const char alphabet[] = {'a', 'A', 'b', '.', '/', '\xB8', '\xA8', '\xE5', ';', ';'};
    std::mt19937 random(4);
    for (int trial = 0; trial < 20000; ++trial) {
        std::string text, list;
        for (std::size_t n = random() % 12; n > 0; --n) text += alphabet[random() % 8];
        for (std::size_t n = random() % 8; n > 0; --n) list += alphabet[random() % sizeof alphabet];
        const char* expected = nullptr;
        for (std::size_t start = 0; !text.empty() && start <= list.size();) {
            std::size_t end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            const std::string entry = list.substr(start, end - start);
            if (!entry.empty() && (expected = containsNoCase(text.c_str(), entry.c_str()))) break;
            start = end + 1;
        }
        SCOPED_TRACE("text [" + text + "] list [" + list + "]");
        EXPECT_EQ(matchesAnyPattern(text.c_str(), list.c_str()), expected);
    }
}

}  // namespace

namespace {

TEST(AgentFamilyOf, TakesTheFirstRuleTheAgentMatches) {
    const char* robots = "bot;spider;curl";
    struct Case {
        const char* agent;
        const char* family;
    } cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0", "Edge"},
        {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 OPR/105.0", "Opera"},
        {"Opera/9.80 (Windows NT 6.1) Presto/2.12", "Opera"},
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36", "Chrome"},
        {"Mozilla/5.0 (iPhone) AppleWebKit/605.1.15 Version/17.0 Mobile/15E148 Safari/604.1", "Safari"},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0", "Firefox"},
        {"Mozilla/5.0+(Windows+NT+10.0;+Trident/7.0;+rv:11.0)+like+Gecko", "Internet Explorer"},
        {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "Internet Explorer"},
        {"CURL/8.4.0", "curl"},  // before the robot list, which names it too
        {"Wget/1.21", "Wget"},
        // A robot that names a browser is a robot.
        {"Mozilla/5.0 AppleWebKit/537.36 (compatible; Googlebot/2.1) Chrome/120.0 Safari/537.36", "Robot"},
        {"Baiduspider", "Robot"},
        {"Lynx/2.9", "Other"},
        {"", "Other"},
    };
    for (const Case& c : cases) EXPECT_STREQ(agentFamilyOf(c.agent, robots), c.family) << c.agent;
    EXPECT_STREQ(agentFamilyOf("Mozilla/5.0 Googlebot/2.1", ""), "Other");  // no robot list, no robots
}

}  // namespace
