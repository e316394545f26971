// Robots through the real program: with Settings:ExcludeRobots=1 every report
// reads as though the robot's lines were not in the log; the Robots page lists
// the robot agents and the Browsers page the agents' families, by requests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

// A line in the default columns with the user agent in field 16.
std::string line(const std::string& dateTime, const std::string& client, const std::string& url,
                 const std::string& status, const std::string& bytes, const std::string& referer,
                 const std::string& agent) {
    return dateTime + " " + client + " - - - " + url + " - " + status + " " + bytes + " - - - - - " + referer + " " +
           agent + "\n";
}

// The robot's line differs from the browser's in every column a report counts.
const std::string kRobotLine = line("2026-01-06 23:00:00", "10.0.0.2", "/robots.html", "404", "999",
                                    "http://bot.example/b.html", "Mozilla/5.0+(compatible;+Googlebot/2.1)");
const std::string kBrowserLine = line("2026-01-05 10:00:00", "10.0.0.1", "/index.html", "200", "100",
                                      "http://ref.example/a.html", "Mozilla/5.0+(X11;+rv:120.0)+Firefox/120.0");

const std::string kTableEnd = "</TABLE><BR>\r\n";
const std::string kRefererOptions = option(false, "RFR_1_Html_Pages", "Referers to Html Pages") +
                                    option(false, "RFR_2_Html_Pages", "Referers to Html Pages (Detailed)");

std::string agentTable(const std::string& title, const std::string& header, const std::string& rows) {
    return "<P><BR></P><P><CENTER><H3>" + title + "</H3></CENTER></P>"
           "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"#7F7F00\">\r\n"
           "<tr><td width=\"5%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>#</B></td>\r\n"
           "<td width=\"5%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>%</B></td>\r\n"
           "<td width=\"90%\" bgcolor=\"#BFBF7F\"><B>" + header + "</B></td>\r\n</tr>\r\n" + rows + kTableEnd;
}

class RobotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
    }
    void TearDown() override { removeTree(folder); }

    std::string run(const std::string& action, const std::string& log, const std::string& settings) {
        writeTextFile(folder + "/logs/a.log", log);
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\nnUserAgent=16\n" +
                                                 "[Settings]\nIgnoreUrl=/admin\n" + settings +
                                                 "[FileType]\nHtml_Pages=.html\n");
        const CgiResult result = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", "Action=" + action},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                                {"SERVER_NAME", "www.example.com"}});
        EXPECT_EQ(result.exitStatus, 0);
        return maskFooter(result.output);
    }

    std::string folder;
};

// The browser's log alone is padded to the same size, so that the brief
// report's log size cannot tell the two apart.
TEST_F(RobotsTest, EveryReportLeavesOutTheRobotsLines) {
    const std::string both = kRobotLine + kBrowserLine;
    std::string browserOnly(kRobotLine.size() - 1, 'x');
    browserOnly.front() = '#';
    browserOnly += "\n" + kBrowserLine;
    ASSERT_EQ(both.size(), browserOnly.size());
    for (const char* action :
         {"Brief", "Unique", "Hourly", "TopN", "SCode", "Monthly", "RFR_1_Html_Pages", "RFR_2_Html_Pages"}) {
        SCOPED_TRACE(action);
        const std::string withoutRobot = run(action, browserOnly, "");
        EXPECT_EQ(run(action, both, "ExcludeRobots=1\n"), withoutRobot);
        EXPECT_NE(run(action, both, ""), withoutRobot);  // the robot's line counts unless left out
        EXPECT_NE(run(action, both, "ExcludeRobots=1\nRobots=crawler\n"), withoutRobot);  // a list without its marker
    }
}

// Googlebot three times, curl once, Firefox twice, Chrome and Edge once each.
std::string agentLog() {
    const auto hit = [](const std::string& agent) {
        return line("2026-01-05 10:00:00", "10.0.0.1", "/index.html", "200", "100", "-", agent);
    };
    const std::string googlebot = hit("Mozilla/5.0+(compatible;+Googlebot/2.1)");
    const std::string firefox = hit("Mozilla/5.0+(X11;+rv:120.0)+Gecko/20100101+Firefox/120.0");
    return googlebot + firefox + hit("curl/8.0") + googlebot + firefox + googlebot +
           hit("Mozilla/5.0+(X11)+AppleWebKit/537.36+Chrome/120.0+Safari/537.36") +
           hit("Mozilla/5.0+(X11)+AppleWebKit/537.36+Chrome/120.0+Safari/537.36+Edg/120.0");
}

// The robots are listed whether or not the other reports leave them out; the
// menu offers both pages with HTML:AgentViews=1.
TEST_F(RobotsTest, RobotsPageListsTheRobotAgentsByRequests) {
    const std::string body =
        agentTable("Top 20 robots", "User agent",
                   tableRow(5, "3", "100", "Mozilla/5.0+(compatible;+Googlebot/2.1)") + tableRow(5, "1", "33", "curl/8.0"));
    const std::string page = expectedPage(
        {.selectedRow = 11,
         .credentials = expectedHiddenFields("", ""),
         .body = body,
         .refererOptions = kRefererOptions,
         .agentOptions = true});
    EXPECT_EQ(run("Robots", agentLog(), "[HTML]\nAgentViews=1\n"), page);
    EXPECT_EQ(run("Robots", agentLog(), "ExcludeRobots=1\n[HTML]\nAgentViews=1\n"), page);
}

// Without AgentViews the menu is today's and the Action still works.
TEST_F(RobotsTest, BrowsersPageCountsTheFamilies) {
    const auto page = [](const std::string& rows) {
        return expectedPage({.credentials = expectedHiddenFields("", ""),
                             .body = agentTable("Top 20 browser families", "Family", rows),
                             .refererOptions = kRefererOptions});
    };
    EXPECT_EQ(run("Browsers", agentLog(), ""),
              page(tableRow(5, "3", "100", "Robot") + tableRow(5, "2", "66", "Firefox") +
                   tableRow(5, "1", "33", "Chrome") + tableRow(5, "1", "33", "curl") + tableRow(5, "1", "33", "Edge")));
    EXPECT_EQ(run("Browsers", agentLog(), "ExcludeRobots=1\n"),
              page(tableRow(5, "2", "100", "Firefox") + tableRow(5, "1", "50", "Chrome") +
                   tableRow(5, "1", "50", "Edge")));
}

}  // namespace
