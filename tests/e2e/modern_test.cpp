// The modern look (HTML:Theme=modern) through the real program, read by its
// structure: the escaped title as the heading, the Brief's cards for a small
// log worked out by hand, shares that add to 100 %, the hours of the day and
// the days of the week, the day by hour grid, a long key cut with its whole
// text in the tooltip; the look's own reports (top pages, not-found URLs,
// referring sites, top visitors) counted by hand and offered by its menu
// alone; and the classic page, CSV and JSON unchanged by it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cgi_harness.h"

namespace {

const std::string kLongUrl = "/very/long/path/that/goes/on/and/on/for/a/while/x&y.htm";  // 55 characters

// Date, time, client, URL, status and bytes in the default columns.
std::string line(const std::string& date, const std::string& time, const std::string& client, const std::string& url,
                 const std::string& status, const std::string& bytes) {
    return date + " " + time + " " + client + " - - - " + url + " - " + status + " " + bytes + " - - - - - -\n";
}

// Every match of `pattern`'s first group in `text`.
std::vector<std::string> groups(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (auto at = std::sregex_iterator(text.begin(), text.end(), expression); at != std::sregex_iterator(); ++at)
        found.push_back((*at)[1]);
    return found;
}

// The part of the page from the table under `title` to its end.
std::string tableUnder(const std::string& page, const std::string& title) {
    const std::size_t start = page.find("<h2>" + title);
    if (start == std::string::npos) return "";
    return page.substr(start, page.find("</table>", start) - start);
}

// The shares of a table's rows, in tenths of a per cent.
int shareTenthsSum(const std::string& table) {
    int sum = 0;
    for (const std::string& share : groups(table, "<span class=\"pct\">([0-9]+\\.[0-9]) %</span>"))
        sum += std::stoi(share.substr(0, share.size() - 2)) * 10 + (share.back() - '0');
    return sum;
}

class ModernTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
        // Monday 2 March 2026 and Tuesday 3 March.
        writeTextFile(folder + "/logs/a.log",
                      line("2026-03-02", "09:15:00", "10.0.0.1", "/index.htm", "200", "1500") +
                          line("2026-03-02", "09:40:00", "10.0.0.2", "/a.gif", "200", "500") +  // no page
                          line("2026-03-02", "23:05:00", "10.0.0.1", "/b.html", "404", "0") +
                          line("2026-03-03", "00:10:00", "10.0.0.3", "/index.htm", "200", "2000000") +
                          line("2026-03-03", "10:00:00", "10.0.0.1", kLongUrl, "200", "10"));
    }
    void TearDown() override { removeTree(folder); }

    CgiResult get(const std::string& query, const std::string& theme = "Theme=modern\n") {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n[Settings]\nIgnoreUrl=/admin\n" +
                                                 "[HTML]\nPageTitle=A <b>&\"site\"\nPeriodChoice=1\n" + theme);
        const CgiResult result = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", query},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                                {"SERVER_NAME", "www.example.com"}});
        EXPECT_EQ(result.exitStatus, 0);
        return result;
    }

    std::string folder;
};

TEST_F(ModernTest, TheFrameHasOneStyleSheetTheEscapedTitleAndTheClassicFields) {
    const std::string page = get("Action=Brief").output;
    // Without a Charset the modern look is UTF-8; a Charset still decides.
    EXPECT_EQ(page.rfind("Content-Type: text/html; charset=utf-8\r\n", 0), 0u) << page.substr(0, 80);
    EXPECT_EQ(get("Action=Brief", "Theme=modern\nCharset=windows-1251\n").output.rfind(
                  "Content-Type: text/html; charset=windows-1251\r\n", 0),
              0u);
    EXPECT_NE(page.find("Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
    EXPECT_NE(page.find("<h1>A &lt;b&gt;&amp;&quot;site&quot;</h1>"), std::string::npos);
    EXPECT_NE(page.find("<title>A &lt;b&gt;&amp;&quot;site&quot;</title>"), std::string::npos);
    EXPECT_EQ(groups(page, "(<style>)").size(), 1u);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The menu form posts what the classic one does.
    for (const char* field : {"<select name=\"Action\"", "name=\"From\"", "name=\"To\"", "<select name=\"Period\"",
                              "<input type=\"hidden\" name=\"Login\" value=\"\">", "<option selected value=\"Brief\">"})
        EXPECT_NE(page.find(field), std::string::npos) << field;
}

TEST_F(ModernTest, TheBriefOpensWithTheCardsOfThePeriod) {
    const std::string page = get("Action=Brief").output;
    // Requests: 5 over 2 days. Pages: every line but the .gif. Visitors: the
    // addresses with a page, .1 and .3, each once. Bytes: 2,002,010.
    EXPECT_EQ(groups(page, "<div class=\"name\">([^<]*)</div>"),
              (std::vector<std::string>{"Requests", "Pages", "Unique visitors", "Bytes"}));
    EXPECT_EQ(groups(page, "<div class=\"value\">([^<]*)</div>"),
              (std::vector<std::string>{"5", "4", "2", "2.0 MB"}));
    EXPECT_EQ(groups(page, "<span class=\"per-day\">([^<]*)</span>"),
              (std::vector<std::string>{"2", "2", "1", "1.0 MB"}));
    EXPECT_LT(page.find("class=\"cards\""), page.find("<h2>Daily request summary"));
    const std::string daily = tableUnder(page, "Daily request summary");
    EXPECT_NE(daily.find("<th scope=\"col\" class=\"share\">Share of all 5 requests</th>"), std::string::npos);
    EXPECT_EQ(groups(daily, "<span class=\"pct\">([^<]*)</span>"), (std::vector<std::string>{"60.0 %", "40.0 %"}));
    // Bars by the style sheet against the busiest date, not '|' characters.
    EXPECT_EQ(groups(daily, "style=\"width:([0-9]+)%\""), (std::vector<std::string>{"100", "66"}));
    EXPECT_EQ(daily.find('|'), std::string::npos);
}

TEST_F(ModernTest, SharesOfEveryWholeTableAddUpToAHundred) {
    for (const auto& [action, title] : std::vector<std::pair<std::string, std::string>>{
             {"Brief", "Daily request summary"}, {"SCode", "Status code report"}, {"Hourly", "Requests by hour of day"},
             {"Hourly", "Requests by day of week"}, {"TopN", "Top 20 files"}}) {
        SCOPED_TRACE(action + ": " + title);
        const int sum = shareTenthsSum(tableUnder(get("Action=" + action).output, title));
        EXPECT_GE(sum, 995);
        EXPECT_LE(sum, 1005);
    }
}

TEST_F(ModernTest, HourlyGivesEveryHourTheWeekdaysAndTheGrid) {
    const std::string page = get("Action=Hourly").output;
    const std::string hours = tableUnder(page, "Requests by hour of day");
    const std::vector<std::string> names = groups(hours, "<tr><td>([0-9][0-9]:00)</td>");
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "00:00");
    EXPECT_EQ(names.back(), "23:00");
    std::vector<std::string> counts = groups(hours, "<td class=\"num\">([0-9,]+)</td>");
    ASSERT_EQ(counts.size(), 24u);
    int sum = 0;
    for (const std::string& count : counts) sum += std::stoi(count);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(counts[9], "2");
    EXPECT_EQ(counts[1], "0");  // an hour without requests is a row of 0
    const std::string days = tableUnder(page, "Requests by day of week");
    EXPECT_EQ(groups(days, "<tr><td>([A-Za-z]+)</td><td class=\"num\">[1-9]"),
              (std::vector<std::string>{"Monday", "Tuesday"}));
    EXPECT_EQ(groups(days, "<tr><td>([A-Za-z]+)</td>").size(), 7u);
    // The grid: a square per date and hour; no table of the dates' hours.
    const std::vector<std::string> cells = groups(page, "<title>(2026-03-0[23] [0-9][0-9]:00: [0-9]+) requests</title>");
    ASSERT_EQ(cells.size(), 48u);
    EXPECT_EQ(cells[9], "2026-03-02 09:00: 2");
    EXPECT_EQ(cells[24], "2026-03-03 00:00: 1");
    EXPECT_EQ(page.find("Hourly requests report"), std::string::npos);
}

TEST_F(ModernTest, ALongKeyIsCutWithItsWholeTextInTheTooltip) {
    const std::string files = tableUnder(get("Action=TopN").output, "Top 20 files");
    const std::string escaped = "/very/long/path/that/goes/on/and/on/for/a/while/x&amp;y.htm";
    EXPECT_NE(files.find("<span class=\"cut\" title=\"" + escaped + "\"><a href=\"" + escaped + "\">" + escaped +
                         "</a></span>"),
              std::string::npos);
    EXPECT_NE(files.find("<td><a href=\"/index.htm\">/index.htm</a></td>"), std::string::npos);  // short: whole
}

TEST_F(ModernTest, NumbersAreGroupedAndBytesSized) {
    writeTextFile(folder + "/logs/b.log", [] {
        std::string lines;
        for (int i = 0; i < 1234; ++i) lines += line("2026-03-04", "12:00:00", "10.0.0.9", "/a.gif", "200", "1000000");
        return lines;
    }());
    const std::string page = get("Action=Monthly").output;
    // 1,239 requests; 2,002,010 + 1,234,000,000 bytes.
    EXPECT_NE(page.find("<tr><td>2026-03</td><td class=\"num\">1,239</td><td class=\"num\">4</td>"
                        "<td class=\"num\">2</td><td class=\"num\">1.2 GB</td></tr>"),
              std::string::npos);
}

TEST_F(ModernTest, OtherThemesAndTheExportsAreTheClassicOnes) {
    const std::string classic = maskFooter(get("Action=TopN", "").output);
    for (const char* theme : {"Theme=classic\n", "Theme=bright\n", "Theme=\n"}) {
        SCOPED_TRACE(theme);
        EXPECT_EQ(maskFooter(get("Action=TopN", theme).output), classic);
    }
    for (const char* query : {"Action=Brief&Format=csv", "Action=Hourly&Format=json", "Action=TopN&Format=json"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(get(query).output, get(query, "").output);
    }
}

// A line with a referer and a user agent in the default columns and agent column 16.
std::string visitLine(const std::string& client, const std::string& url, const std::string& status,
                      const std::string& referer, const std::string& agent = "Mozilla/5.0+Firefox/120.0") {
    return "2026-03-02 10:00:00 " + client + " - - - " + url + " - " + status + " 100 - - - - - " + referer + " " +
           agent + "\n";
}

// The key and count of each row of a counted table, as "key=count".
std::vector<std::string> keyCounts(const std::string& table) {
    std::vector<std::string> rows;
    const std::regex row("<tr><td>(?:<a href=\"[^\"]*\">)?([^<]*)(?:</a>)?</td><td class=\"num\">([0-9,]+)</td>");
    for (auto at = std::sregex_iterator(table.begin(), table.end(), row); at != std::sregex_iterator(); ++at)
        rows.push_back((*at)[1].str() + "=" + (*at)[2].str());
    return rows;
}

struct ModernReportsTest : ModernTest {
    void SetUp() override {
        ModernTest::SetUp();
        writeTextFile(folder + "/logs/a.log",
                      visitLine("10.0.0.1", "/index.htm", "200", "https://Search.Example/q?x=1") +
                          visitLine("10.0.0.1", "/style.css", "200", "http://www.example.com/index.htm") +  // own
                          visitLine("10.0.0.2", "/docs/", "200", "http://search.example/q?x=2") +
                          visitLine("10.0.0.2", "/missing.htm", "404", "http://blog.example:8080/post") +
                          visitLine("10.0.0.3", "/missing.htm", "404", "-") +
                          visitLine("10.0.0.3", "/gone.php", "404", "android-app://com.example.app/") +
                          visitLine("10.0.0.9", "/index.htm", "200", "-", "Googlebot/2.1") +  // a robot
                          visitLine("10.0.0.1", "/app.js", "200", "-") +
                          visitLine("10.0.0.4", "/admin/x.htm", "404", "-"));  // an ignored URL
    }

    std::string page(const std::string& action, const std::string& more = "", const std::string& theme = "modern") {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\nnUserAgent=16\n" + more +
                                                 "[Settings]\nIgnoreUrl=/admin\nExcludeRobots=1\n[HTML]\nTheme=" +
                                                 theme + "\n");
        const CgiResult result = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", "Action=" + action},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                                {"SERVER_NAME", "www.example.com"}});
        EXPECT_EQ(result.exitStatus, 0);
        return result.output;
    }
};

// Counted by hand from the nine lines, the robot's left out by ExcludeRobots:
// pages by the page rule (a '/' ends a page; no .css, .js or .php); the 404s
// but the ignored one; the referers' hosts but the site's own and "-"; every
// line's address.
TEST_F(ModernReportsTest, EachReportCountsItsKeys) {
    const struct {
        const char* action;
        const char* title;
        std::vector<std::string> rows;
    } cases[] = {
        {"Pages", "Top 20 pages", {"/missing.htm=2", "/docs/=1", "/index.htm=1"}},
        {"NotFound", "Not-found URLs", {"/missing.htm=2", "/gone.php=1"}},
        {"Sites", "Referring sites", {"search.example=2", "blog.example:8080=1", "com.example.app=1"}},
        {"Visitors", "Top 20 visitors", {"10.0.0.1=3", "10.0.0.2=2", "10.0.0.3=2", "10.0.0.4=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const std::string answer = page(c.action);
        EXPECT_NE(answer.find("<option selected value=\"" + std::string(c.action) + "\">"), std::string::npos);
        EXPECT_EQ(keyCounts(tableUnder(answer, c.title)), c.rows);
    }
    // The robot's address counts once robots do.
    EXPECT_EQ(keyCounts(tableUnder(page("Visitors", "[Settings]\nExcludeRobots=0\n"), "Top 20 visitors")).back(),
              "10.0.0.9=1");
}

TEST_F(ModernReportsTest, OnlyTheModernMenuOffersThemYetTheActionNamesThemInBoth) {
    const std::string modern = page("Brief");
    const std::vector<std::string> options = groups(modern, "<option [a-z]* ?value=\"([^\"]*)\">");
    const std::vector<std::string> expected = {"Brief", "Unique", "Hourly",   "TopN",  "SCode", "Pages",
                                               "NotFound", "Sites", "Visitors", "%20", "Setup", "Delete"};
    EXPECT_EQ(options, expected);
    for (const char* label : {">Top pages<", ">Not-found URLs<", ">Referring sites<", ">Top visitors<"})
        EXPECT_NE(modern.find(label), std::string::npos) << label;
    const std::string classic = page("Sites", "", "classic");
    for (const char* action : {"Pages", "NotFound", "Sites", "Visitors"})
        EXPECT_EQ(classic.find("value=\"" + std::string(action) + "\""), std::string::npos) << action;
    EXPECT_NE(classic.find("Referring sites"), std::string::npos);
    EXPECT_NE(classic.find("search.example"), std::string::npos);
}

// Without a status column no line is a 404: the table is empty, not every URL.
TEST_F(ModernReportsTest, NotFoundWithoutTheStatusColumnCountsNothing) {
    EXPECT_EQ(keyCounts(tableUnder(page("NotFound", "nStatusCode=-1\n"), "Not-found URLs")),
              std::vector<std::string>{});
    EXPECT_EQ(page("NotFound", "nStatusCode=-1\n").find("/missing.htm"), std::string::npos);
}

// quorvane-report writes the page without its menu bar: the foot closes only
// what the head opened.
TEST_F(ModernTest, TheReportToolsPageClosesWhatItOpens) {
    get("Action=Brief");  // writes the settings file
    const std::string page = runReportTool("--settings " + folder + "/stats.cfg --report TopN", folder).output;
    EXPECT_NE(page.find("<footer class=\"foot\">"), std::string::npos) << page;
    EXPECT_EQ(groups(page, "(<main>)").size(), groups(page, "(</main>)").size());
}

}  // namespace
