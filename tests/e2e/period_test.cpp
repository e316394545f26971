// The report period through the real program: the lines each period counts
// on a log that spans a month's end (read back from the CSV answers), the
// titles, a period that holds no date, the period carried by the menu and the
// export links for guests and visitors with a token, the period choice of the
// menu with its presets on the real clock, and the command line's --from and
// --to against the page's body.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

// Date, client, URL, status and bytes in the default columns.
std::string line(const std::string& date, const std::string& client, const std::string& url,
                 const std::string& status = "200") {
    // The byte count is fixed at 100, so a byte sum expected below is 100 times its requests: two
    // lines make 200.
    return date + " 10:00:00 " + client + " - - - " + url + " - " + status + " 100 - - - - - -\n";
}

// A rotated pair across the end of November: the older file holds the 29th and the 30th.
const std::string kOlderLog = line("2026-11-29", "10.0.0.1", "/a.htm") + line("2026-11-30", "10.0.0.2", "/b.htm") +
                              line("2026-11-30", "10.0.0.3", "/c.htm");
// With the older file the dates hold 1, 2, 1 and 1 lines. The last one is a picture with status
// 404, which the daily summary still counts as a request.
const std::string kNewerLog = line("2026-12-01", "10.0.0.1", "/a.htm") + line("2026-12-02", "10.0.0.2", "/d.gif", "404");

// The head of a CSV answer saved as `fileName`.
std::string csvHead(const std::string& fileName) { return expectedExportHead("text/csv; charset=utf-8", fileName); }

// The day `daysBack` days before today, UTC as the program runs, "yyyy-mm-dd".
std::string dayBefore(int daysBack) {
    // The cast comes before the multiplication, so the product is worked out in time_t. A UTC day
    // is 86400 seconds in this count, with no daylight saving, so the result is the same time of
    // day on the earlier date.
    const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
    std::tm parts;
    gmtime_r(&when, &parts);
    // A date in this form takes 10 characters and the closing null, so 16 is enough.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Gives each test its own folder with the two logs and a settings file. A test changes the
// program's behaviour by rewriting stats.cfg between runs: each get, post or runReportTool starts
// the program afresh, so the latest writeSettings decides what it does.
class PeriodTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder comes first, since the log paths and the File pattern in the settings are
        // built from its name.
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
        writeTextFile(folder + "/logs/access.log.1", kOlderLog);
        writeTextFile(folder + "/logs/access.log", kNewerLog);
        writeSettings();
    }
    void TearDown() override { removeTree(folder); }

    // Replaces the whole file, so options of an earlier call are gone. `logMore` lands inside
    // [LOG] and must end its own line, or the next section header would run on from it. `more`
    // follows the [StatusCode] entries, so it has to open with a section header of its own.
    void writeSettings(const std::string& more = "", const std::string& logMore = "") {
        // The star lets one pattern match both access.log and the rotated access.log.1, so a
        // period can span the two files.
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/access.log*\n" + logMore +
                                                 "[Settings]\nIgnoreUrl=/admin\n[StatusCode]\n200=OK\n" + more);
    }
    CgiResult get(const std::string& query) {
        return runCgi(folder + "/stats.cgi", {{"QUERY_STRING", query}, {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}});
    }
    CgiResult post(const std::string& body) {
        // CONTENT_LENGTH is the body's size in bytes, as CGI requires for the program to know how
        // much to read. No query string is set, so the action, login and period arrive through the
        // body alone.
        return runCgi(folder + "/stats.cgi",
                      {{"CONTENT_LENGTH", std::to_string(body.size())}, {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}}, body);
    }
    // The leading :: reaches the harness function. Without it the name would find this
    // one-argument member, and the call with two arguments would not compile.
    CgiResult runReportTool(const std::string& arguments) { return ::runReportTool(arguments, folder); }

    std::string folder;
};

// Runs a table of queries as CSV answers, where the counted dates are easiest to read, then checks
// the same period rule on the monthly page, on a chart and on a log read without dates.
TEST_F(PeriodTest, EachPeriodCountsItsDatesAndNamesThemInTheTitle) {
    // Bars are per cent of the period's busiest date.
    const struct {
        // Appended to a query that already holds Action and Format, so each non-empty value begins
        // with an ampersand.
        const char* query;
        // File name and title follow the dates that were accepted. 2026-11-31 has the right shape
        // but is no calendar day, so From is dropped with a notice and To still applies. A
        // trailing space is not trimmed and spoils To as well, whereas the lower-case name "to" is
        // accepted. An unknown Period is passed over without a notice.
        std::string fileName, csv;
    } cases[] = {
        {"", "quorvane-Brief.csv", "Daily request summary\r\nDate,#,\r\n2026-11-29,1,50\r\n2026-11-30,2,100\r\n2026-12-01,1,50\r\n"
             "2026-12-02,1,50\r\n"},
        {"&From=&To=", "quorvane-Brief.csv", "Daily request summary\r\nDate,#,\r\n2026-11-29,1,50\r\n2026-11-30,2,100\r\n"
                       "2026-12-01,1,50\r\n2026-12-02,1,50\r\n"},
        {"&From=2026-11-30&To=2026-11-30", "quorvane-Brief-2026-11-30.csv", "Daily request summary (2026-11-30)\r\nDate,#,\r\n2026-11-30,2,100\r\n"},
        {"&From=2026-11-30&To=2026-12-01", "quorvane-Brief-2026-11-30-2026-12-01.csv",
         "Daily request summary (2026-11-30 to 2026-12-01)\r\nDate,#,\r\n2026-11-30,2,100\r\n2026-12-01,1,50\r\n"},
        {"&From=2026-12-01", "quorvane-Brief-from-2026-12-01.csv", "Daily request summary (from 2026-12-01)\r\nDate,#,\r\n2026-12-01,1,100\r\n"
                             "2026-12-02,1,100\r\n"},
        {"&to=2026-11-29", "quorvane-Brief-to-2026-11-29.csv", "Daily request summary (up to 2026-11-29)\r\nDate,#,\r\n2026-11-29,1,100\r\n"},
        {"&From=2026-11-31&To=2026-11-29", "quorvane-Brief-to-2026-11-29.csv",
         "Daily request summary (up to 2026-11-29; From is no yyyy-mm-dd date: no first date)\r\nDate,#,\r\n"
         "2026-11-29,1,100\r\n"},
        {"&From=%3Cb%3E&To=2026-12-01%20", "quorvane-Brief.csv",
         "Daily request summary (all dates; From is no yyyy-mm-dd date: no first date; To is no yyyy-mm-dd "
         "date: no last date)\r\nDate,#,\r\n2026-11-29,1,50\r\n2026-11-30,2,100\r\n2026-12-01,1,50\r\n"
         "2026-12-02,1,50\r\n"},
        // Only whole parameter names count.
        {"&xFrom=2026-12-01&Period=Someday", "quorvane-Brief.csv", "Daily request summary\r\nDate,#,\r\n2026-11-29,1,50\r\n"
                                             "2026-11-30,2,100\r\n2026-12-01,1,50\r\n2026-12-02,1,50\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Compares head and content in full, so an extra date or a wrong bar fails too. From
        // December on, both dates have one line and both bars are 100; over the whole log the same
        // dates show 50, since November 30 has two.
        EXPECT_EQ(get(std::string("Action=Brief&Format=csv") + c.query).output, csvHead(c.fileName) + c.csv);
    }
    // The monthly summary of the two days either side of the month's end: only 2 of November's 3 lines.
    const auto monthRow = [](const std::string& month, std::initializer_list<const char*> sums) {
        // The sums stand in the column order requests, pages, visitors, bytes.
        std::string row = "<tr><td width=\"19%\" align=\"center\">" + month + "</td>\r\n";
        for (const char* number : sums) row += std::string("<td width=\"19%\" align=\"right\">") + number + "</td>\r\n";
        return row + "</tr>\r\n";
    };
    const std::string monthly = get("Action=Monthly&From=2026-11-30&To=2026-12-01").output;
    EXPECT_NE(monthly.find("<H3>Monthly summary (2026-11-30 to 2026-12-01)</H3>"), std::string::npos) << monthly;
    // The header row's end before the rows and the table's end after them pin the match down: a
    // further month, or the months in another order, would break it. November 30 gives two pages
    // from two clients.
    EXPECT_NE(monthly.find("</tr>\r\n" + monthRow("2026-12", {"1", "1", "1", "100"}) +
                           monthRow("2026-11", {"2", "2", "2", "200"}) + "</TABLE>"),
              std::string::npos)
        << monthly;
    // A chart's caption names the period as its table's title does.
    writeSettings("[HTML]\nCharts=1\n");
    const std::string charted = get("Action=Brief&From=2026-11-30&To=2026-11-30").output;
    // The page head has a title element too, but it holds the program's name, so this text can
    // come only from the chart.
    EXPECT_NE(charted.find("<title>Daily request summary (2026-11-30)</title>\r\n"), std::string::npos) << charted;
    // Lines that give no date are in no period: without a date column nothing is counted.
    writeSettings("", "nDate=-1\n");
    // The logs still hold five lines, yet the answer stops after its column header: an open end of
    // the period does not let undated lines in.
    EXPECT_EQ(get("Action=SCode&Format=csv&From=2026-11-29").output,
              csvHead("quorvane-SCode-from-2026-11-29.csv") + "Status code report (from 2026-11-29)\r\nCode,#,\r\n");
}

// Both dates are valid by themselves; just their order is refused. The error takes the report's
// place in the page and in the CSV answer, while the hidden fields and the file name keep the
// period as it was asked for.
TEST_F(PeriodTest, APeriodThatEndsBeforeItBeginsIsAnErrorLine) {
    const std::string error = "From 2026-12-02 lies after To 2026-12-01: the period holds no date.";
    const std::string page = maskFooter(get("Action=SCode&From=2026-12-02&To=2026-12-01").output);
    EXPECT_EQ(page, expectedPage({.selectedRow = 5,
                                  .credentials = "<input type=\"hidden\" name=\"From\" value=\"2026-12-02\">"
                                                 "<input type=\"hidden\" name=\"To\" value=\"2026-12-01\">" +
                                                 expectedHiddenFields("", ""),
                                  .body = "<H3><P><FONT color=\"red\">" + error + "</FONT></P></H3>\r\n"}));
    // The two commas put the message in the third column, so the row keeps the three columns of a
    // normal report.
    EXPECT_EQ(get("Action=SCode&Format=csv&From=2026-12-02&To=2026-12-01").output,
              csvHead("quorvane-SCode-2026-12-02-2026-12-01.csv") + "error,," + error + "\r\n");
}

TEST_F(PeriodTest, TheMenuAndTheExportLinksCarryThePeriod) {
    writeSettings("[HTML]\nExportLinks=1\n");
    // The menu form carries the period as hidden fields, placed between the submit button and the
    // login fields, so choosing another report keeps the dates.
    const std::string fields = "<input type=\"hidden\" name=\"From\" value=\"2026-11-30\">"
                               "<input type=\"hidden\" name=\"To\" value=\"2026-12-01\">";
    // The ampersands are escaped because the address stands inside an HTML attribute; a browser
    // turns them back before it sends the query.
    const std::string links =
        "<P><CENTER><A HREF=\"/cgi-bin/stats.cgi?Action=SCode&amp;Format=csv&amp;From=2026-11-30&amp;To=2026-12-01\">"
        "CSV</A>\r\n<A HREF=\"/cgi-bin/stats.cgi?Action=SCode&amp;Format=json&amp;From=2026-11-30&amp;To=2026-12-01\">"
        "JSON</A>\r\n</CENTER></P>\r\n";
    const std::string title = "<H3>Status code report (2026-11-30 to 2026-12-01)</H3>";
    // No guest login is set yet, so a plain GET shows the report and the login fields stay empty.
    const std::string open = get("Action=SCode&From=2026-11-30&To=2026-12-01").output;
    EXPECT_NE(open.find(kMenuClosing + fields + expectedHiddenFields("", "")), std::string::npos) << open;
    EXPECT_NE(open.find(title), std::string::npos) << open;
    EXPECT_NE(open.find("</TABLE><BR>\r\n" + links), std::string::npos) << open;

    // A guest's page token goes into forms only; the period goes with it.
    writeSettings("[HTML]\nExportLinks=1\n[Authentificate]\nGuestLogin=visitor\nGuestPassword=secret\n");
    const std::string guest = post("Action=SCode&Login=visitor&Password=secret&From=2026-11-30&To=2026-12-01").output;
    EXPECT_NE(guest.find(title), std::string::npos) << guest;
    // The match ends with the login name, which leaves the token out of the comparison.
    EXPECT_NE(guest.find(kMenuClosing + fields + "<input type=\"hidden\" name=\"Login\" value=\"visitor\">"),
              std::string::npos)
        << guest;
    // For a guest the export is a form with a hidden Format field instead of a link, and the
    // period fields stand between the format and the login.
    EXPECT_NE(guest.find("<input type=\"hidden\" name=\"Format\" value=\"csv\">" + fields +
                         "<input type=\"hidden\" name=\"Login\" value=\"visitor\">"),
              std::string::npos)
        << guest;
    // Without the login the guest's period shows nothing of the logs, and still travels.
    const std::string login = maskFooter(post("Action=SCode&From=2026-11-30&To=2026-12-01").output);
    // The expected body is the default empty one, so a table, a title or an export offer here
    // would fail the test. The period fields come before the login block and are sent along with
    // the login.
    EXPECT_EQ(login, expectedPage({.selectedRow = 5, .credentials = fields + kLoginBlock}));
}

// The period choice's line of the menu form, holding the dates given.
std::string periodChoice(const std::string& from, const std::string& to) {
    // The empty preset is the one selected, even after a preset was asked for: the answer turns
    // the preset into dates in the two inputs. These inputs are named From and To themselves, so
    // no hidden period fields stand beside them.
    return "<BR><B>From:</B> <input type=\"date\" name=\"From\" value=\"" + from + "\" size=\"10\"> "
           "<B>To:</B> <input type=\"date\" name=\"To\" value=\"" + to + "\" size=\"10\"> "
           "<select name=\"Period\" size=\"1\">\r\n" +
           option(true, "", "the dates given") + option(false, "Today", "Today") +
           option(false, "Yesterday", "Yesterday") + option(false, "Last7", "The last 7 days") +
           option(false, "ThisMonth", "This month") + option(false, "LastMonth", "Last month") +
           option(false, "All", "All dates") + "</select>\r\n";
}

TEST_F(PeriodTest, ThePeriodChoiceShowsThePresetsDatesOnTheRealClock) {
    const std::string today = dayBefore(0);
    const std::string yesterday = dayBefore(1);
    // The rotated log still matches the File pattern, and its November dates would otherwise
    // appear in the answer for all dates.
    std::remove((folder + "/logs/access.log.1").c_str());
    // Today has two lines and the other two days one each, so over several days the bars are 100
    // for today and 50 for the rest, while yesterday by itself shows 100.
    writeTextFile(folder + "/logs/access.log", line(dayBefore(2), "10.0.0.1", "/a.htm") +
                                                   line(yesterday, "10.0.0.1", "/a.htm") +
                                                   line(today, "10.0.0.2", "/b.htm") + line(today, "10.0.0.3", "/c.htm"));
    writeSettings("[HTML]\nPeriodChoice=1\n");
    const struct {
        const char* query;
        // `from` and `to` are the dates expected in the inputs. A preset overrides a From sent
        // with it, and its name may be in lower case. The last 7 days include today, so they begin
        // 6 days back, and the title names that day although the first counted line is 2 days old.
        // All dates leaves both inputs empty and the title plain.
        std::string from, to, fileName, csv;
    } cases[] = {
        {"Period=Today", today, today, "quorvane-Brief-" + today + ".csv", "Daily request summary (" + today + ")\r\nDate,#,\r\n" + today + ",2,100\r\n"},
        {"Period=yesterday&From=2000-01-01", yesterday, yesterday, "quorvane-Brief-" + yesterday + ".csv",
         "Daily request summary (" + yesterday + ")\r\nDate,#,\r\n" + yesterday + ",1,100\r\n"},
        {"Period=Last7", dayBefore(6), today, "quorvane-Brief-" + dayBefore(6) + "-" + today + ".csv",
         "Daily request summary (" + dayBefore(6) + " to " + today + ")\r\nDate,#,\r\n" + dayBefore(2) + ",1,50\r\n" +
             yesterday + ",1,50\r\n" + today + ",2,100\r\n"},
        {"Period=All&From=2000-01-01", "", "", "quorvane-Brief.csv",
         "Daily request summary\r\nDate,#,\r\n" + dayBefore(2) + ",1,50\r\n" + yesterday + ",1,50\r\n" + today +
             ",2,100\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string page = maskFooter(get(std::string("Action=Brief&") + c.query).output);
        EXPECT_NE(page.find(kMenuClosing + periodChoice(c.from, c.to) + expectedHiddenFields("", "")),
                  std::string::npos)
            << page;
        EXPECT_EQ(get(std::string("Action=Brief&Format=csv&") + c.query).output, csvHead(c.fileName) + c.csv);
    }
}

// Takes the choice's line out of the page made with PeriodChoice=1 and expects exactly the page
// made without it.
TEST_F(PeriodTest, WithoutAPeriodTheChoiceIsTheMenusOnlyChange) {
    for (const char* action : {"Brief", "Monthly", "Setup"}) {
        SCOPED_TRACE(action);
        writeSettings("[HTML]\nPeriodChoice=1\n");
        std::string on = maskFooter(get(std::string("Action=") + action).output);
        writeSettings();
        const std::string off = maskFooter(get(std::string("Action=") + action).output);
        const std::size_t at = on.find(periodChoice("", ""));
        // Has to stop the test here: erasing at npos would throw.
        ASSERT_NE(at, std::string::npos);
        on.erase(at, periodChoice("", "").size());
        EXPECT_EQ(on, off);
    }
}

// The tool's page is the CGI page without its response head and menu form, so the expected text is
// cut from the CGI answer rather than written out.
TEST_F(PeriodTest, TheCommandLinesPeriodGivesThePagesBody) {
    for (const char* action : {"Brief", "Hourly", "TopN", "Monthly"}) {
        SCOPED_TRACE(action);
        const std::string page = maskFooter(get(std::string("Action=") + action + "&From=2026-11-30&To=2026-12-01").output);
        const std::size_t bodyStart = page.find(kFormClosing);
        ASSERT_NE(bodyStart, std::string::npos);
        const CgiResult html = runReportTool("--settings " + folder + "/stats.cfg --report " + action +
                                             " --from 2026-11-30 --to 2026-12-01");
        EXPECT_EQ(html.exitStatus, 0);
        const std::size_t headEnd = expectedResponseHead().size();
        // The first piece runs from the end of the response head to the form, the second from the
        // form's closing to the end of the page. Both come from the masked page, so the tool's
        // output is masked as well.
        EXPECT_EQ(maskFooter(html.output),
                  page.substr(headEnd, page.find("<form") - headEnd) + page.substr(bodyStart + kFormClosing.size()));
        // The comparison above would also hold if both programs ignored the period; the title
        // shows that it was applied.
        EXPECT_NE(html.output.find("(2026-11-30 to 2026-12-01)</H3>"), std::string::npos);
    }
}

}  // namespace
