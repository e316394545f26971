// The monthly summary through the real program: months across a year's end,
// newest first, each with its requests, pages, visitors and bytes (past 32
// bits); the menu offers it only with HTML:MonthlyView=1, and the Action works
// either way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

// Date, client, URL and bytes in the default columns.
std::string line(const std::string& date, const std::string& client, const std::string& url,
                 const std::string& bytes) {
    return date + " 10:00:00 " + client + " - - - " + url + " - 200 " + bytes + " - - - - - -\n";
}

std::string monthRow(const std::string& month, const std::string& requests, const std::string& pages,
                     const std::string& visitors, const std::string& bytes) {
    std::string row = "<tr><td width=\"19%\" align=\"center\">" + month + "</td>\r\n";
    for (const std::string& number : {requests, pages, visitors, bytes})
        row += "<td width=\"19%\" align=\"right\">" + number + "</td>\r\n";
    return row + "</tr>\r\n";
}

std::string monthsTable(const std::string& rows) {
    std::string header = "<tr>";
    for (const char* name : {"Month", "Requests", "Pages", "Visitors", "Bytes"})
        header += std::string("<td width=\"19%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>") + name + "</B></td>\r\n";
    return "<P><BR></P><P><CENTER><H3>Monthly summary</H3></CENTER></P>"
           "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"#7F7F00\">\r\n" +
           header + "</tr>\r\n" + rows + "</TABLE><BR>\r\n";
}

class MonthlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
    }
    void TearDown() override { removeTree(folder); }

    std::string run(const std::string& html) {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n[Settings]\nIgnoreUrl=/admin\n" +
                                                 "[HTML]\n" + html);
        const CgiResult result = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", "Action=Monthly"},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                                {"SERVER_NAME", "www.example.com"}});
        EXPECT_EQ(result.exitStatus, 0);
        return maskFooter(result.output);
    }

    std::string folder;
};

TEST_F(MonthlyTest, MonthsAcrossAYearEndNewestFirst) {
    writeTextFile(folder + "/logs/a.log",
                  line("1999-12-30", "10.0.0.1", "/index.htm", "100") +
                      line("1999-12-31", "10.0.0.2", "/a.gif", "50") +     // no page: no visitor
                      line("1999-12-31", "10.0.0.1", "/b.htm", "20") +     // a visitor of December already
                      line("2000-01-01", "10.0.0.1", "/index.htm", "300") +  // and of January
                      line("2000-01-31", "10.0.0.3", "/", "7"));
    writeTextFile(folder + "/logs/b.log",
                  line("2000-02-01", "10.0.0.3", "/c.htm", "1") +
                      line("x2000-02-02", "10.0.0.4", "/c.htm", "9") +  // no date
                      line("2000-02", "10.0.0.4", "/c.htm", "9") +      // no day: no date either
                      line("2000-01-15", "10.0.0.2", "/a.gif", "1000")); // January again, after February
    // December: lines 1 to 3, pages 1 and 3, one visitor, 100 + 50 + 20 bytes.
    // January: 300 + 7 + 1000 bytes; pages index.htm and "/", visitors .1 and .3.
    const std::string body = monthsTable(monthRow("2000-02", "1", "1", "1", "1") +
                                         monthRow("2000-01", "3", "2", "2", "1307") +
                                         monthRow("1999-12", "3", "2", "1", "170"));
    const FramedPage withOption{.selectedRow = 10,
                                .credentials = expectedHiddenFields("", ""),
                                .body = body,
                                .monthlyOption = true};
    EXPECT_EQ(run("MonthlyView=1\n"), expectedPage(withOption));
    // Asked for by name, the page is there without the option; the menu marks nothing.
    EXPECT_EQ(run(""), expectedPage({.credentials = expectedHiddenFields("", ""), .body = body}));
}

// January's bytes are 2^32 + 1: the page shows them whole, not cut to 32 bits.
TEST_F(MonthlyTest, BytesPast32BitsAcrossAMonthEnd) {
    writeTextFile(folder + "/logs/a.log",
                  line("2000-01-31", "10.0.0.1", "/index.htm", "4294967296") +
                      line("2000-01-31", "10.0.0.2", "/a.gif", "1") + line("2000-02-01", "10.0.0.1", "/b.html", "5") +
                      line("2000-02-01", "10.0.0.3", "/c.asp", "7"));
    const std::string body =
        monthsTable(monthRow("2000-02", "2", "2", "2", "12") + monthRow("2000-01", "2", "1", "1", "4294967297"));
    EXPECT_EQ(run(""), expectedPage({.credentials = expectedHiddenFields("", ""), .body = body}));
}

TEST_F(MonthlyTest, TheOptionChangesNoOtherPageButItsMenu) {
    writeTextFile(folder + "/logs/a.log", line("2000-01-01", "10.0.0.1", "/index.htm", "100"));
    const std::string option = "<option  value=\"Monthly\">Monthly summary</option>\r\n";
    for (const char* action : {"Brief", "SCode", "Setup"}) {
        SCOPED_TRACE(action);
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n[HTML]\nMonthlyView=1\n");
        std::map<std::string, std::string> environment{{"QUERY_STRING", std::string("Action=") + action},
                                                       {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}};
        std::string on = maskFooter(runCgi(folder + "/stats.cgi", environment).output);
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n");
        const std::string off = maskFooter(runCgi(folder + "/stats.cgi", environment).output);
        const std::size_t at = on.find(option);
        ASSERT_NE(at, std::string::npos);
        on.erase(at, option.size());
        EXPECT_EQ(on, off);
    }
}

}  // namespace
