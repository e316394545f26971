// The bar charts of the date, visitor, hourly and status reports with
// HTML:Charts=1: each page holds one SVG element that is well-formed XML, with
// one bar per table row in the table's order and its tooltip escaped, and the
// page without that element is the page the same logs give with charts off.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cgi_harness.h"

namespace {

// What the XML check finds: whether the text is one well-formed element, and
// the text and height of each rect's title, undecoded.
struct SvgBars {
    // Stays false unless readSvg gets through the whole text with no element left open.
    bool wellFormed = false;
    // The first fault met, with the byte offset where reading stopped; empty when there was none.
    std::string error;
    // Filled in step with heights, so index i is the same bar in both, in document order.
    std::vector<std::string> titles;
    std::vector<double> heights;
};

// ASCII only, and the same set serves element and attribute names; the first character that fails
// the test ends the name.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_' || c == '.';
}

// Character data: '<' never, '&' only as one of XML's five entities.
bool plainText(const std::string& text) {
    // After a known entity the loop walks on through its letters and ';', which pass as ordinary
    // text. A numeric reference such as "&#38;" is refused, since only the five named forms count;
    // so is an entity cut off by the end of the text, because compare then sees a shorter piece.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '<') return false;
        if (text[at] != '&') continue;
        bool known = false;
        for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            known = known || text.compare(at, std::string(entity).size(), entity) == 0;
        if (!known) return false;
    }
    return true;
}

// A small XML reader for what the chart may hold: elements, quoted
// attributes, character data; no comments, declarations or CDATA.
SvgBars readSvg(const std::string& xml) {
    SvgBars bars;
    // The elements now open, outermost first. A closing tag must name the last of them, which is
    // what enforces proper nesting.
    std::vector<std::string> open;
    // Height of the rect last opened, kept here until its title's text turns up; -1 means the rect
    // gave none.
    double height = -1;
    std::size_t at = 0;
    // Returns a copy of what was gathered so far, with wellFormed still false. It reads `at` by
    // reference, so the offset reported is where the reader stands at the time of the call.
    auto fail = [&](const std::string& why) {
        bars.error = why + " at " + std::to_string(at);
        return bars;
    };
    while (at < xml.size()) {
        if (xml[at] != '<') {
            // With no further '<', next is npos: the huge count makes substr stop at the end of
            // the text, and `at` is then set to the size to end the loop.
            const std::size_t next = xml.find('<', at);
            const std::string text = xml.substr(at, next - at);
            if (!plainText(text)) return fail("bad character data");
            if (open.empty() && text.find_first_not_of("\r\n ") != std::string::npos) return fail("text outside");
            // A title counts only directly inside a rect, so a title of the whole chart is not
            // taken for a bar. `<rect height="50"><title>x</title></rect>` leaves height at 50 and
            // open as svg, rect, title when "x" is reached, and so records "x" with 50. An empty
            // title has no text run and records nothing.
            if (open.size() >= 2 && open.back() == "title" && open[open.size() - 2] == "rect") {
                bars.titles.push_back(text);
                bars.heights.push_back(height);
            }
            at = next == std::string::npos ? xml.size() : next;
            continue;
        }
        ++at;
        const bool closing = at < xml.size() && xml[at] == '/';
        if (closing) ++at;
        std::string name;
        while (at < xml.size() && isNameChar(xml[at])) name += xml[at++];
        if (name.empty()) return fail("no element name");
        if (closing) {
            if (open.empty() || open.back() != name) return fail("</" + name + "> closes nothing open");
            open.pop_back();
            // Reading xml[at] at the very end is defined: a const string gives '\0' at its size,
            // which fails the test like any wrong character.
            if (xml[at] != '>') return fail("bad closing tag");
            ++at;
            if (open.empty() && xml.find_first_not_of("\r\n ", at) != std::string::npos) return fail("after the root");
            continue;
        }
        if (open.empty() && name != "svg") return fail("the root is no svg");
        // Reset for each rect, or one without a height would silently take over the height of the
        // bar before it.
        if (name == "rect") height = -1;
        std::vector<std::string> attributes;
        for (;;) {
            while (at < xml.size() && (xml[at] == ' ' || xml[at] == '\r' || xml[at] == '\n')) ++at;
            if (at >= xml.size()) return fail("unended tag");
            if (xml[at] == '>' || xml[at] == '/') break;
            std::string attribute;
            while (at < xml.size() && isNameChar(xml[at])) attribute += xml[at++];
            // The order of the tests keeps at + 1 within the string: it is read only once xml[at]
            // is known to be '='.
            if (attribute.empty() || xml[at] != '=' || xml[at + 1] != '"') return fail("unquoted attribute");
            // XML forbids the same attribute twice in one tag.
            for (const std::string& seen : attributes)
                if (seen == attribute) return fail("attribute twice: " + attribute);
            attributes.push_back(attribute);
            // `at` stands on '=', so the value starts two further on. For `="50"` with '=' at 0,
            // the closing quote is found at 4, the value is the 2 characters from 2, and reading
            // resumes at 5.
            const std::size_t end = xml.find('"', at + 2);
            if (end == std::string::npos) return fail("unended value");
            const std::string value = xml.substr(at + 2, end - at - 2);
            if (!plainText(value)) return fail("bad attribute value");
            if (name == "rect" && attribute == "height") height = std::atof(value.c_str());
            at = end + 1;
        }
        // An empty tag is never pushed on open, so what follows it still belongs to its parent; an
        // empty rect therefore cannot yield a title or a height.
        if (xml[at] == '/') {
            if (xml[at + 1] != '>') return fail("bad empty tag");
            at += 2;
            continue;
        }
        ++at;
        open.push_back(name);
    }
    if (!open.empty()) return fail("<" + open.back() + "> left open");
    bars.wellFormed = true;
    return bars;
}

// GoogleTest builds a new fixture for each test, so each has its own folder with an empty logs
// folder. The test must write a log there before it calls run.
class ChartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
    }
    void TearDown() override { removeTree(folder); }

    // Rewrites the settings and gives the page for one action, its foot masked so that two runs
    // can be compared. [HTML] comes last in the file, so the lines of `html` fall into that
    // section; an empty `html` leaves its settings at their defaults.
    std::string run(const std::string& action, const std::string& html) {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n[Settings]\nIgnoreUrl=/admin\n" +
                                                 "[HTML]\n" + html);
        const CgiResult result = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", "Action=" + action},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                                {"SERVER_NAME", "www.example.com"}});
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(result.exitStatus, 0);
        return maskFooter(result.output);
    }

    std::string folder;
};

// Date, time, client, URL, status, bytes in the default columns.
std::string line(const std::string& date, const std::string& time, const std::string& client,
                 const std::string& url, const std::string& status) {
    return date + " " + time + " " + client + " - - - " + url + " - " + status + " 100 - - - - - -\n";
}

// The third Brief line goes back to the first date and must raise that bar to 2 rather than add a
// fourth; the odd last date puts '<', '&', '>' and '"' into a tooltip. Titles are compared
// undecoded, so the entities themselves are checked.
TEST_F(ChartsTest, EachReportDrawsOneBarPerTableRowAboveItsTable) {
    struct Case {
        const char* action;
        std::string log;
        std::vector<std::string> titles;  // of the bars, in order, as written
        std::vector<double> heightShares; // of each bar against the tallest
    } cases[] = {
        {"Brief",
         line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-02", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-01", "11:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-03<&>\"", "10:00:00", "10.0.0.1", "/index.htm", "200"),
         {"2000-01-01: 2 requests", "2000-01-02: 1 requests", "2000-01-03&lt;&amp;&gt;&quot;: 1 requests"},
         {1, 0.5, 0.5}},
        // 10.0.0.3 asks for no page; 10.0.0.1 twice on the first date is one visitor.
        {"Unique",
         line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-01", "10:00:00", "10.0.0.2", "/index.htm", "200") +
             line("2000-01-01", "10:00:00", "10.0.0.1", "/b.htm", "200") +
             line("2000-01-02", "10:00:00", "10.0.0.3", "/a.gif", "200") +
             line("2000-01-02", "10:00:00", "10.0.0.1", "/", "200"),
         {"2000-01-01: 2 visitors", "2000-01-02: 1 visitors"},
         {1, 0.5}},
        {"Hourly",
         line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-01", "10:30:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-02", "11:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-03", "09:00:00", "10.0.0.1", "/index.htm", "200"),
         {"2000-01-01 10:00: 2 requests", "2000-01-02 11:00: 1 requests", "2000-01-03 09:00: 1 requests"},
         {1, 0.5, 0.5}},
        // "-" ties with 404 and sorts first; like its table row it gets no bar.
        {"SCode",
         line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "-") +
             line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "404") +
             line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200") +
             line("2000-01-01", "10:00:00", "10.0.0.1", "/index.htm", "200"),
         {"200: 4 requests", "404: 1 requests"},
         {1, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Overwrites the one log, so no case counts the lines of the case before.
        writeTextFile(folder + "/logs/a.log", c.log);
        const std::string page = run(c.action, "Charts=1\n");
        const std::size_t start = page.find("<svg");
        const std::size_t end = page.find("</svg>\r\n");
        // Both must be found before going on, as the offsets below are computed from them.
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(page.find("<svg", start + 1), std::string::npos) << "a second chart";
        // Above the report's table.
        EXPECT_LT(end, page.find("<table border=\"1\""));
        // "</svg>" is 6 characters and its line end 2 more. With start at 100 and end at 500, the
        // element is the 406 characters from 100, and the page without the chart resumes at 508.
        const SvgBars bars = readSvg(page.substr(start, end + 6 - start));
        EXPECT_TRUE(bars.wellFormed) << bars.error;
        EXPECT_EQ(bars.titles, c.titles);
        // Fatal, since the loop below indexes heightShares by the number of bars found.
        ASSERT_EQ(bars.heights.size(), c.heightShares.size());
        // Heights are divided by the first bar's, so each case must have its largest count first:
        // 4 and 1 requests give 1 and 0.25. The tolerance leaves room for rounded heights.
        for (std::size_t i = 0; i < bars.heights.size(); ++i)
            EXPECT_NEAR(bars.heights[i] / bars.heights[0], c.heightShares[i], 0.01) << "bar " << i;
        // The chart is all that Charts=1 adds: without it the page is the one charts off give.
        const std::string withoutChart = page.substr(0, start) + page.substr(end + 8);
        EXPECT_EQ(withoutChart, run(c.action, "Charts=0\n"));
        // No Charts line at all must give the same page as Charts=0.
        EXPECT_EQ(withoutChart, run(c.action, ""));
    }
}

TEST_F(ChartsTest, ReportsWithoutRowsOrOtherReportsDrawNoChart) {
    // The one line has "-" for both date and status, which leaves the first four reports below
    // nothing to draw a bar for.
    writeTextFile(folder + "/logs/a.log", line("-", "10:00:00", "10.0.0.1", "/index.htm", "-"));
    for (const char* action : {"Brief", "Unique", "Hourly", "SCode", "TopN", "Monthly"}) {
        SCOPED_TRACE(action);
        const std::string page = run(action, "Charts=1\n");
        EXPECT_EQ(page.find("<svg"), std::string::npos);
        // Charts=1 must leave no trace in these pages, not even an empty element or a stray line
        // end.
        EXPECT_EQ(page, run(action, ""));
    }
}

}  // namespace
