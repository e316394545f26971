// Every report page through the real program, on small logs written into the
// test's folder: the whole response byte for byte, the report body written out
// from the table templates by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../gzip_bytes.h"
#include "cgi_harness.h"
#include "page_expect.h"

namespace {

// One log line with the default columns: date 0, time 1, client 2, URL 6,
// status 8, bytes 9, referer 15; the other fields are "-".
struct Hit {
    std::string date = "2000-01-01", time = "10:00:00", client = "10.0.0.1", url = "/index.htm";
    std::string status = "200", bytes = "100", referer = "-";
};

// A request for `url` from `referer`, everything else as Hit's defaults.
Hit referredHit(const char* url, const char* referer) {
    // The unset fields keep the defaults, so lines built here share one date, client and status
    // and differ in what the file and referer tables count.
    Hit h;
    h.url = url;
    h.referer = referer;
    return h;
}

// The dashes hold the columns in place: three after the client put the URL at index 6, one more
// puts the status at 8 and the bytes at 9, and five more put the referer at 15. Adding or dropping
// a dash moves the later fields away from the columns the default settings read.
std::string logLine(const Hit& hit) {
    return hit.date + " " + hit.time + " " + hit.client + " - - - " + hit.url + " - " + hit.status + " " +
           hit.bytes + " - - - - - " + hit.referer + "\n";
}

// The order of the hits is the order of the lines, and several tests depend on it, because rows
// with equal counts may come out in the order they were met.
std::string logOf(const std::vector<Hit>& hits) {
    std::string text;
    for (const Hit& hit : hits) text += logLine(hit);
    return text;
}

// The text followed by a comment line that brings it to exactly `size` bytes.
std::string paddedTo(const std::string& text, std::size_t size) {
    // The 2 stands for the "#" and the newline, so a text of 400 bytes brought to 1,500 gets 1,098
    // letters. The text must be at least 2 bytes shorter than the size: the subtraction is
    // unsigned, and a negative result would wrap to a huge length that std::string refuses with an
    // exception. The text must also end in a newline, or the "#" would join its last line.
    return text + "#" + std::string(size - text.size() - 2, 'x') + "\n";
}

// The pieces of a report table, spelled out from its templates (default colours).
std::string tableHead(const std::string& title, int firstWidth, const std::string& header1,
                      const std::string& header2, const std::string& header3) {
    // The three widths add up to 100: firstWidth, 5, and 95 less firstWidth, so 20 gives 20, 5 and
    // 75. Title and headers go in as they are, so a caller passes text that is already escaped,
    // and may pass markup, as the detailed referer tables do with a link in the title.
    return (title.empty() ? "" : "<P><BR></P><P><CENTER><H3>" + title + "</H3></CENTER></P>") +
           "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"#7F7F00\">\r\n"
           "<tr><td width=\"" + std::to_string(firstWidth) + "%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>" +
           header1 + "</B></td>\r\n"
           "<td width=\"5%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>" + header2 + "</B></td>\r\n"
           "<td width=\"" + std::to_string(95 - firstWidth) + "%\" bgcolor=\"#BFBF7F\"><B>" + header3 +
           "</B></td>\r\n</tr>\r\n";
}

// It closes a table whether or not rows were written, so an empty report is a head followed
// directly by this.
const std::string kTableEnd = "</TABLE><BR>\r\n";

// The length is the row's percentage of the largest count, with the fraction dropped: 1 of 3 gives
// 33 strokes and 2 of 3 gives 66. The largest row has 100.
std::string bar(int length) { return std::string(static_cast<std::size_t>(length), '|'); }
// The target serves as both address and text and isn't escaped here, so special characters must
// arrive as entities.
std::string link(const std::string& target) { return "<A HREF=\"" + target + "\">" + target + "</A>"; }

// A row of the daily summary or the unique visitors: date, count, bar.
std::string dateRow(const std::string& date, int count, int barLength) {
    // The 20 has to agree with the first width given to tableHead in kDailyHead and kUniqueHead.
    return tableRow(20, date, std::to_string(count), bar(barLength));
}

// A row of the top and referer tables: count, percent, link.
std::string countRow(int count, int percent, const std::string& escapedTarget) {
    // The 5 matches the first width of the file and referer heads. The percentage is taken from
    // the table's largest count, not from the total, so the first row has 100 and the column may
    // add up to more.
    return tableRow(5, std::to_string(count), std::to_string(percent), link(escapedTarget));
}

std::string briefSiteLine(const std::string& site, int files, const std::string& logKb, const std::string& kb,
                          const std::string& averageKb, int days) {
    // The kByte figures are passed as text because the tests work them out by hand: bytes divided
    // by 1,000 with the fraction dropped. The site is expected escaped, as it goes into both the
    // link and its text.
    return "<PRE><B>Site:</B>  <A HREF=\"" + site + "\" TARGET=\"_top\">" + site + "</A><BR><B>" +
           std::to_string(files) + " log file(s) use</B> " + logKb + " kBytes<BR><B>Data transfered:</B> " + kb +
           " kBytes<BR><B>Average data transferred per day:</B> " + averageKb + " kBytes  (" +
           std::to_string(days) + " days)</PRE><BR>\r\n";
}

// Both heads are built while the program starts, before any test runs. That works in any order
// because tableHead uses nothing but its arguments and literals; if it came to use another global
// string, that string would have to be defined above this line.
const std::string kDailyHead = tableHead("Daily request summary", 20, "Date", "#", "&nbsp;");
const std::string kUniqueHead = tableHead("Unique Visitors", 20, "Date", "#", "&nbsp;");

// Each test gets its own folder with the settings file, a logs folder and the program's working
// place. The usual order is writeSettings and writeLog, in either order, then run, whose result is
// compared with reportPage. Several tests repeat these steps in a loop with new settings over the
// same logs.
class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest makes a new fixture for each test, so no log or settings file carries over
        // from one to the next. The logs folder has to exist before writeLog puts a file into it,
        // and the mask in writeSettings points there.
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
    }
    void TearDown() override { removeTree(folder); }

    // The settings: the log mask, IgnoreUrl (the default "." would take every
    // URL with a dot for a non-page) and the given further lines.
    void writeSettings(const std::string& logSettings = "", const std::string& more = "") {
        // The first argument lands inside [LOG] and the second after the [Settings] line, so
        // column numbers and formats belong in the first, limits such as TopN in the second. The
        // second may open further sections, but then its own [Settings] lines must come before
        // them. Each piece has to end in a newline.
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n" + logSettings +
                                                 "[Settings]\nIgnoreUrl=/admin\n" + more);
    }
    // The mask set by writeSettings is *.log, so a file with another ending needs a settings file
    // with another mask, as in the rotated set test.
    void writeLog(const std::string& name, const std::string& text) { writeTextFile(folder + "/logs/" + name, text); }

    // `server` adds further variables of the server (port, scheme).
    std::string run(const std::string& action, const std::string& serverName = "www.example.com",
                    const std::map<std::string, std::string>& server = {}) {
        // The caller's map is copied and the fixed variables are set afterwards, so they win over
        // entries of the same name in it.
        std::map<std::string, std::string> environment = server;
        // The action is joined to the query without encoding, so a caller writes special
        // characters as percent codes, for example %26 for an ampersand. An empty action gives
        // "Action=".
        environment["QUERY_STRING"] = "Action=" + action;
        environment["SCRIPT_NAME"] = "/cgi-bin/stats.cgi";
        // An empty name leaves the variable out altogether rather than setting it to nothing. The
        // tests use this for a server that doesn't give its name, where links can't carry a site
        // address.
        if (!serverName.empty()) environment["SERVER_NAME"] = serverName;
        const CgiResult result = runCgi(folder + "/stats.cgi", environment);
        // A wrong exit status is recorded and the run goes on, so the comparison of the page still
        // shows what came out. The fatal ASSERT form can't be used in a function that returns a
        // value.
        EXPECT_EQ(result.exitStatus, 0);
        // The output goes through maskFooter here, so a test can compare the result directly with
        // the page from reportPage.
        return maskFooter(result.output);
    }

    std::string folder;
};

// The whole page of a guest: the menu marks `selectedRow`, the body follows the form.
std::string reportPage(int selectedRow, const std::string& body, const std::string& refererOptions = "") {
    // Empty credentials stand for a guest. The referer reports pass 0 as the row and mark their
    // choice through refererOptions instead, since they are picked from the option list.
    return expectedPage({.selectedRow = selectedRow,
                         .credentials = expectedHiddenFields("", ""),
                         .body = body,
                         .refererOptions = refererOptions});
}

// Two files are added into one report. The log size is 1,500 + 2,700 = 4,200 bytes, shown as 4;
// the data is 1,000 + 2,500 + 500 + 6,000 = 10,000 bytes, shown as 10; and a third of that, 3,333,
// is shown as 3. The line whose date starts with "x" adds neither a count nor its 9,999 bytes.
TEST_F(ReportsTest, BriefCountsLinesPerDateAndSumsTheirBytes) {
    writeSettings();
    Hit a1, a2, a3, noDate, noBytes, b1, b2;
    a1.bytes = "1000";
    a2.bytes = "2500";
    a3.date = "2000-01-02";
    a3.bytes = "-";  // adds nothing, the line still counts
    noDate.date = "x2000-01-01";
    noDate.bytes = "9999";
    // The later date comes first in this file, so the rows below also show that dates are sorted
    // and not listed as met.
    b1.date = "2000-01-03";
    b1.bytes = "500";
    b2.date = "2000-01-02";
    b2.bytes = "6000";
    // The short line has a valid date but ends before the URL, status and byte columns. It must
    // not count: 2000-01-03 would otherwise show 2 lines instead of 1.
    writeLog("a.log", paddedTo(logOf({a1, a2, a3, noDate}) + "2000-01-03 10:00:00 short line\n", 1500));
    writeLog("b.log", paddedTo(logOf({b1, b2}), 2700));
    const std::string body = briefSiteLine("http://www.example.com", 2, "4", "10", "3", 3) + kDailyHead +
                             dateRow("2000-01-01", 2, 100) + dateRow("2000-01-02", 2, 100) +
                             dateRow("2000-01-03", 1, 50) + kTableEnd;
    EXPECT_EQ(run("Brief"), reportPage(1, body));
}

// The sum is 5,000,000,000 bytes, above the 4,294,967,296 that 32 bits can tell apart. A 32-bit
// sum would wrap to 705,032,704 and show 705032 kBytes instead of 5000000. The figure also fixes
// the unit at 1,000 bytes, as 1,024 would give 4882812.
TEST_F(ReportsTest, BriefByteSumGoesPastFourGigabytes) {
    writeSettings();
    Hit first, second;
    first.bytes = "3000000000";
    second.bytes = "2000000000";
    writeLog("a.log", paddedTo(logOf({first, second}), 1000));
    const std::string body = briefSiteLine("http://www.example.com", 1, "1", "5000000", "5000000", 1) + kDailyHead +
                             dateRow("2000-01-01", 2, 100) + kTableEnd;
    EXPECT_EQ(run("Brief"), reportPage(1, body));
}

// The three sizes add up to 5,100 bytes, shown as 5, so the compressed file enters with its
// unpacked size and not its size on disk. The requests carry 1,000 + 2,500 + 3,000 = 6,500 bytes,
// shown as 6, and a third of that is 2,166, shown as 2.
TEST_F(ReportsTest, BriefCountsARotatedSetWithItsCompressedFileWhole) {
    // access.log.2.gz holds 2,600 bytes of data in two members, the first
    // ending inside a line; the set uses 1,500 + 1,000 + 2,600 bytes of data.
    writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/access.log*\n[Settings]\nIgnoreUrl=/admin\n");
    Hit today, yesterday1, yesterday2, old1, old2;
    today.date = "2000-01-03";
    today.bytes = "1000";
    yesterday1.date = yesterday2.date = "2000-01-02";
    yesterday1.bytes = "2000";
    yesterday2.bytes = "500";
    old1.bytes = old2.bytes = "1500";
    writeLog("access.log", paddedTo(logOf({today}), 1500));
    writeLog("access.log.1", paddedTo(logOf({yesterday1, yesterday2}), 1000));
    const std::string oldData = paddedTo(logOf({old1, old2}), 2600);
    // The first 50 bytes end after the "20" of the first line's status 200, and the second member
    // starts with its last "0". A reader that stopped at the end of a member, or took it for the
    // end of a line, would lose or garble one of the two requests of 2000-01-01.
    writeLog("access.log.2.gz", gzipMember(oldData.substr(0, 50)) + gzipMember(oldData.substr(50)));
    const std::string body = briefSiteLine("http://www.example.com", 3, "5", "6", "2", 3) + kDailyHead +
                             dateRow("2000-01-01", 2, 100) + dateRow("2000-01-02", 2, 100) +
                             dateRow("2000-01-03", 1, 50) + kTableEnd;
    EXPECT_EQ(run("Brief"), reportPage(1, body));
}

// No line is accepted: one is a comment and the other has "-" for its date. The page still shows 1
// day, while the table has its head and no rows. The log size of 2,000 bytes is shown as 2
// although nothing in it counts.
TEST_F(ReportsTest, BriefWithoutAcceptedLinesShowsOneDayAndAnEmptyTable) {
    writeSettings();
    Hit noDate;
    noDate.date = "-";
    writeLog("a.log", paddedTo("#Fields: date time\n" + logOf({noDate}), 2000));
    const std::string body =
        briefSiteLine("http://www.example.com", 1, "2", "0", "0", 1) + kDailyHead + kTableEnd;
    // An empty action gives the same page as "Brief", with the first menu row marked.
    EXPECT_EQ(run(""), reportPage(1, body));
}

// The name reaches the program raw and must come out as entities in both the address and the text
// of the link. A raw quote would end the HREF attribute early. The single request's 100 bytes are
// less than one kByte and show as 0.
TEST_F(ReportsTest, BriefEscapesTheSiteAddress) {
    writeSettings();
    writeLog("a.log", paddedTo(logOf({Hit()}), 1000));
    const std::string body = briefSiteLine("http://a&amp;b&lt;c&gt;&quot;d", 1, "1", "0", "0", 1) + kDailyHead +
                             dateRow("2000-01-01", 1, 100) + kTableEnd;
    EXPECT_EQ(run("Brief", "a&b<c>\"d"), reportPage(1, body));
}

// The port is left out just when it is the scheme's own: 80 for http, 443 for https. So https on
// port 80 and http on port 443 both show it. HTTPS is read in any letter case, an empty port
// counts as none, and REQUEST_SCHEME can set https when HTTPS is absent.
TEST_F(ReportsTest, BriefSiteLinkKeepsTheSchemeAndThePort) {
    writeSettings();
    // One log serves all the cases, since they differ in the server's variables and not in the
    // settings or the requests.
    writeLog("a.log", paddedTo(logOf({Hit()}), 1000));
    struct Case {
        std::map<std::string, std::string> server;
        std::string site;
    } cases[] = {
        {{{"SERVER_PORT", "8080"}}, "http://www.example.com:8080"},
        {{{"SERVER_PORT", "80"}}, "http://www.example.com"},
        {{{"SERVER_PORT", ""}}, "http://www.example.com"},
        {{{"HTTPS", "on"}}, "https://www.example.com"},
        {{{"HTTPS", "On"}, {"SERVER_PORT", "443"}}, "https://www.example.com"},
        {{{"HTTPS", "on"}, {"SERVER_PORT", "8443"}}, "https://www.example.com:8443"},
        {{{"HTTPS", "on"}, {"SERVER_PORT", "80"}}, "https://www.example.com:80"},
        {{{"REQUEST_SCHEME", "https"}, {"SERVER_PORT", "443"}}, "https://www.example.com"},
        {{{"HTTPS", "off"}, {"REQUEST_SCHEME", "http"}, {"SERVER_PORT", "443"}}, "http://www.example.com:443"},
    };
    for (const Case& c : cases) {
        // The trace lists the variables of the case, so a failure in this loop names the
        // combination that caused it.
        std::string trace;
        for (const auto& [name, value] : c.server) trace += name + "=" + value + " ";
        SCOPED_TRACE(trace);
        const std::string body = briefSiteLine(c.site, 1, "1", "0", "0", 1) + kDailyHead +
                                 dateRow("2000-01-01", 1, 100) + kTableEnd;
        EXPECT_EQ(run("Brief", "www.example.com", c.server), reportPage(1, body));
    }
}

// The list is cut to 30 dates but the totals aren't: the site line still counts all 31 dates and
// all 36,000 bytes. That gives 36 kBytes and an average of 1,161 bytes, shown as 1.
TEST_F(ReportsTest, BriefShowsTheLatestThirtyOfThirtyOneDates) {
    writeSettings();
    std::vector<Hit> hits;
    for (int day = 1; day <= 31; ++day) {
        Hit hit;
        // Days below 10 need the leading zero, because these dates must sort as text in calendar
        // order: "2000-01-9" would come after "2000-01-31".
        hit.date = std::string("2000-01-") + (day < 10 ? "0" : "") + std::to_string(day);
        hit.bytes = "1000";
        // The first date, not shown, has the most lines; the bars go by the shown ones.
        const int lines = day == 1 ? 5 : day == 31 ? 2 : 1;
        // That makes 5 + 29 + 2 = 36 lines. The bars are scaled to the 2 lines of the last date,
        // so one line gives 50; scaled to the hidden 5 it would give 20.
        for (int i = 0; i < lines; ++i) hits.push_back(hit);
    }
    writeLog("a.log", paddedTo(logOf(hits), 4000));
    std::string rows;
    for (int day = 2; day <= 30; ++day)
        rows += dateRow(std::string("2000-01-") + (day < 10 ? "0" : "") + std::to_string(day), 1, 50);
    // The newest date comes last and has the largest count of those shown, hence the full bar.
    rows += dateRow("2000-01-31", 2, 100);
    // 36 lines of 1000 bytes over 31 dates.
    const std::string body = briefSiteLine("http://www.example.com", 1, "4", "36", "1", 31) + kDailyHead + rows +
                             kTableEnd;
    EXPECT_EQ(run("Brief"), reportPage(1, body));
}

// A request on `date` from `client` for `url`, everything else as Hit's defaults.
Hit visit(const char* date, const char* client, const char* url) {
    Hit h;
    h.date = date;
    h.client = client;
    h.url = url;
    return h;
}

TEST_F(ReportsTest, UniqueVisitorsCountsTheClientsThatAskForAPage) {
    writeSettings();
    writeLog("a.log", logOf({
                          visit("2000-01-01", "10.0.0.2", "/img/a.gif"),          // no page
                          visit("2000-01-01", "10.0.0.4", "/cgi-bin/stats.cgi"),  // no page
                          visit("2000-01-01", "10.0.0.1", "/index.htm"),          // counted
                          visit("2000-01-01", "10.0.0.1", "/about.htm"),          // counted already
                          visit("2000-01-01", "10.0.0.2", "/index.htm"),          // counted: its first page
                          visit("2000-01-01", "host.example", "/index.htm"),      // no address
                          visit("2000-01-01", "0.0.0.0", "/index.htm"),           // no address
                          visit("2000-01-01", "-", "/index.htm"),                 // no address
                          visit("2000-01-01", "10.0.0.3", "/docs/"),              // counted
                          visit("2000-01-02", "10.0.0.1", "/index.htm?x=1"),      // another date: counted
                          visit("2000/01/03", "10.0.0.9", "/index.htm"),          // not a date with two '-'
                      }));
    const std::string body = kUniqueHead + dateRow("2000-01-01", 3, 100) + dateRow("2000-01-02", 1, 33) + kTableEnd;
    EXPECT_EQ(run("Unique"), reportPage(2, body));
}

TEST_F(ReportsTest, UniqueVisitorsCountEachDateWhereverItsLinesStand) {
    writeSettings();
    // a.log is read first, though it holds the later lines of 2000-01-02.
    writeLog("a.log", logOf({
                          visit("2000-01-02", "10.0.0.1", "/index.htm"),
                          visit("2000-01-02", "10.0.0.2", "/a.htm"),
                          visit("2000-01-02", "2001:db8::1", "/index.htm"),
                          visit("2000-01-10", "10.0.0.1", "/index.htm"),
                          visit("2000-10-01", "10.0.0.1", "/index.htm"),  // same character sum, another date
                      }));
    writeLog("b.log", logOf({
                          visit("2000-01-01", "10.0.0.1", "/index.htm"),
                          visit("2000-01-02", "10.0.0.1", "/b.htm"),             // counted in a.log
                          visit("2000-01-02", "::ffff:10.0.0.2", "/index.htm"),  // 10.0.0.2 again
                          visit("2000-01-02", "[2001:DB8::1]", "/index.htm"),    // 2001:db8::1 again
                          visit("2000-01-02", "10.0.0.3", "/docs/"),
                      }));
    const std::string body = kUniqueHead + dateRow("2000-01-01", 1, 25) + dateRow("2000-01-02", 4, 100) +
                             dateRow("2000-01-10", 1, 25) + dateRow("2000-10-01", 1, 25) + kTableEnd;
    EXPECT_EQ(run("Unique"), reportPage(2, body));
}

TEST_F(ReportsTest, UniqueVisitorsWithoutAUrlOrAnAddressColumn) {
    writeLog("a.log", logOf({
                          visit("2000-01-01", "10.0.0.1", "/img/a.gif"),
                          visit("2000-01-01", "10.0.0.1", "/index.htm"),
                          visit("2000-01-01", "10.0.0.2", "/img/b.gif"),
                          visit("2000-01-01", "host.example", "/index.htm"),
                      }));
    struct Case {
        const char* columns;
        int count;
    } cases[] = {
        {"nUrl=-1\n", 2},  // the distinct addresses of every line
        {"nIP=-1\n", 2},   // every page line
    };
    // The log stays as written above and the settings change before each run. The column settings
    // go in as the first argument because they belong to [LOG].
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        writeSettings(c.columns);
        EXPECT_EQ(run("Unique"), reportPage(2, kUniqueHead + dateRow("2000-01-01", c.count, 100) + kTableEnd));
    }
}

// As in the daily summary, the oldest of 31 dates is dropped. It has two visitors like the last
// one, so showing the wrong end of the list would change both the dates and the bars.
TEST_F(ReportsTest, UniqueVisitorsShowsTheLatestThirtyDates) {
    writeSettings();
    std::vector<Hit> hits;
    for (int day = 1; day <= 31; ++day) {
        Hit hit;
        hit.date = std::string("2000-01-") + (day < 10 ? "0" : "") + std::to_string(day);
        // The hit is copied into the list here, so changing its client below affects just the
        // second copy.
        hits.push_back(hit);
        if (day == 1 || day == 31) {  // a second visitor on the first and the last date
            hit.client = "10.0.0.2";
            hits.push_back(hit);
        }
    }
    writeLog("a.log", logOf(hits));
    std::string rows;
    for (int day = 2; day <= 30; ++day)
        rows += dateRow(std::string("2000-01-") + (day < 10 ? "0" : "") + std::to_string(day), 1, 50);
    rows += dateRow("2000-01-31", 2, 100);
    EXPECT_EQ(run("Unique"), reportPage(2, kUniqueHead + rows + kTableEnd));
}

// Nine lines go in and seven are counted: the one with a one-digit hour and the one without a date
// are left out. Each date gets its own header row within a single table, and the bars share one
// scale, so the largest hour, 00 on 2000-01-01 with 2 requests, has 100 and the others 50.
TEST_F(ReportsTest, HourlyGroupsTheHoursOfEachDate) {
    writeSettings();
    auto hit = [](const char* date, const char* time) {
        Hit h;
        h.date = date;
        h.time = time;
        return h;
    };
    writeLog("a.log", logOf({
                          hit("2000-01-02", "00:10:00"),
                          hit("2000-01-01", "01:00:00"),
                          hit("2000-01-01", "00:00:00"),
                          hit("2000-01-01", "00:30:00"),
                          hit("2000-01-01", "9:05:00"),  // one-digit hour
                          hit("-", "12:00:00"),          // no date
                          hit("2000-01-03<b>", "13:00:00"),
                          hit("2000-Jan-04", "10:00:00"),
                          hit("2000-JAN-04", "11:00:00"),  // same date in other letter case
                      }));
    // The date goes in as given, so the test passes "2000-01-03<b>" already escaped. For the two
    // spellings of 2000-Jan-04 the header shows the one met first.
    auto dateHeader = [](const std::string& date) {
        return "<tr><td width=\"10%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>Hour</B></td>\r\n"
               "<td width=\"5%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>#</B></td>\r\n"
               "<td width=\"85%\" bgcolor=\"#BFBF7F\"><B>" + date + "</B></td>\r\n</tr>\r\n";
    };
    // The widths of 10, 5 and 85 repeat those of the header row, unlike the 20, 5 and 75 of the
    // other date tables, which is why tableRow isn't used with a head from tableHead.
    auto hourRow = [](const std::string& hour, int count, int barLength) {
        return "<tr><td width=\"10%\" align=\"center\">" + hour + "</td>\r\n"
               "<td width=\"5%\" align=\"center\">" + std::to_string(count) + "</td>\r\n"
               "<td width=\"85%\">" + bar(barLength) + "</td></tr>\r\n";
    };
    // The date sort leaves 01 before 00 on the first date (the exchange order).
    const std::string body =
        "<P><BR></P><P><CENTER><H3>Hourly requests report</H3></CENTER></P>"
        "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"#7F7F00\">\r\n" +
        dateHeader("2000-01-01") + hourRow("01", 1, 50) + hourRow("00", 2, 100) + dateHeader("2000-01-02") +
        hourRow("00", 1, 50) + dateHeader("2000-01-03&lt;b&gt;") + hourRow("13", 1, 50) +
        dateHeader("2000-Jan-04") + hourRow("10", 1, 50) + hourRow("11", 1, 50) + kTableEnd;
    EXPECT_EQ(run("Hourly"), reportPage(3, body));
}

// A one-digit hour isn't accepted, so the only line drops out. Since header rows come with the
// dates, nothing stands between the opening of the table and its end, whereas the daily summary
// keeps its column heads when empty.
TEST_F(ReportsTest, HourlyWithoutAcceptedLinesIsAnEmptyTable) {
    writeSettings();
    Hit oneDigit;
    oneDigit.time = "9:00:00";
    writeLog("a.log", logOf({oneDigit}));
    const std::string body =
        "<P><BR></P><P><CENTER><H3>Hourly requests report</H3></CENTER></P>"
        "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"#7F7F00\">\r\n" +
        kTableEnd;
    EXPECT_EQ(run("Hourly"), reportPage(3, body));
}

// Files /a.htm 3 (one with a query, one in capitals), /b.htm 2, one escaped
// name 1, /z.htm 1, and an ignored /admin page; referers "-" 4, one outside
// page 3 (one with a query), the site's own page 1.
std::string topLog() {
    return logOf({
        referredHit("/a.htm?x=1", "http://other.example/page?q=1"),
        referredHit("/A.HTM", "-"),
        referredHit("/a.htm", "http://other.example/page"),
        referredHit("/b.htm", "-"),
        referredHit("/b.htm", "http://www.example.com/a.htm"),
        referredHit("/admin/x.htm", "http://other.example/page"),
        referredHit("/c&d<e>\".htm", "-"),
        referredHit("/z.htm", "-"),
    });
}

// The limit applies to the file table and the referer table separately, and percentages go by the
// table's largest count: 2 of 3 files is 66, 3 of 4 referers is 75. A limit of 0 keeps both heads
// without rows. A limit of -1 is read as an unsigned 32-bit number, so it shows everything and the
// titles say 4294967295.
TEST_F(ReportsTest, TopFilesAndReferersFollowTheRowLimit) {
    const std::string fileRows[] = {
        countRow(3, 100, "/a.htm"),
        countRow(2, 66, "/b.htm"),
        countRow(1, 33, "/c&amp;d&lt;e&gt;&quot;.htm"),
        countRow(1, 33, "/z.htm"),
    };
    const std::string refererRows[] = {
        countRow(4, 100, "-"),
        countRow(3, 75, "http://other.example/page"),
        countRow(1, 25, "http://www.example.com/a.htm"),
    };
    struct Case {
        const char* topN;
        const char* shownN;  // as the titles show it
        int fileRowsShown, refererRowsShown;
    } cases[] = {
        {"3", "3", 3, 3},
        {"20", "20", 4, 3},
        {"0", "0", 0, 0},
        {"-1", "4294967295", 4, 3},  // negative: no limit
    };
    writeLog("a.log", topLog());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topN);
        // TopN belongs to [Settings], hence the second argument.
        writeSettings("", std::string("TopN=") + c.topN + "\n");
        std::string body = tableHead(std::string("Top ") + c.shownN + " files", 5, "#", "%", "File");
        // The row counts in the cases may not exceed the arrays, 4 files and 3 referers, so the
        // case with limit 20 states 4 and 3.
        for (int i = 0; i < c.fileRowsShown; ++i) body += fileRows[i];
        body += kTableEnd + tableHead(std::string("Top ") + c.shownN + " referers", 5, "#", "%", "Referer");
        for (int i = 0; i < c.refererRowsShown; ++i) body += refererRows[i];
        body += kTableEnd;
        EXPECT_EQ(run("TopN"), reportPage(4, body));
    }
}

// A column of -1 means the log doesn't have it. The second table then keeps its title and head but
// gets no rows, not even a "-" row, and the file table is unaffected. The 20 in the titles is the
// limit when TopN isn't set.
TEST_F(ReportsTest, TopReferersWithoutAColumnIsAnEmptyTable) {
    writeSettings("nReferer=-1\n");
    writeLog("a.log", topLog());
    const std::string body = tableHead("Top 20 files", 5, "#", "%", "File") + countRow(3, 100, "/a.htm") +
                             countRow(2, 66, "/b.htm") + countRow(1, 33, "/c&amp;d&lt;e&gt;&quot;.htm") +
                             countRow(1, 33, "/z.htm") + kTableEnd +
                             tableHead("Top 20 referers", 5, "#", "%", "Referer") + kTableEnd;
    EXPECT_EQ(run("TopN"), reportPage(4, body));
}

// Codes are grouped by their text but labelled by their number, so 0404 has a row apart from 404
// and shows the same code and label. Bars go by the 3 lines of status 200: 2 gives 66 and 1 gives
// 33. Codes without an entry are labelled Unknown.
TEST_F(ReportsTest, StatusCodesShowTheirLabels) {
    writeSettings("", "[StatusCode]\n200=OK\n404=Not Found\n");
    std::vector<Hit> hits;
    for (const char* status : {"200", "404", "-", "200", "0404", "404", "-", "304", "200", "4294967700"}) {
        Hit hit;
        hit.status = status;
        hits.push_back(hit);
    }
    writeLog("a.log", logOf(hits));
    // Sorted: 200 (3), "-" (2), 404 (2), 0404 (1), 304 (1), 4294967700 (1); "-" is no number and
    // gets no row; 4294967700 is no 404 (its value less 2^32).
    const std::string body = tableHead("Status code report", 35, "Code", "#", "&nbsp;") +
                             tableRow(35, "<B>200</B> [OK]", "3", bar(100)) +
                             tableRow(35, "<B>404</B> [Not Found]", "2", bar(66)) +
                             tableRow(35, "<B>404</B> [Not Found]", "1", bar(33)) +
                             tableRow(35, "<B>304</B> [Unknown]", "1", bar(33)) +
                             tableRow(35, "<B>4294967700</B> [Unknown]", "1", bar(33)) + kTableEnd;
    EXPECT_EQ(run("SCode"), reportPage(5, body));
}

// This opens a section of its own, so it must come after any [Settings] lines in the text given to
// writeSettings. The order and names have to match the list in refererOptionsFor. Two entries are
// there for edge cases: a name with characters that need escaping, and a value that begins with a
// bracket.
const std::string kFileTypes =
    "[FileType]\nHtml_Pages=.htm;.html\nArchives=.zip\nOdd<&>\"_Type=.html;.htm\nClosed=]\n";

// Each type gives two menu options, plain and then detailed: Html_Pages gives RFR_1_Html_Pages,
// shown as "Referers to Html Pages", and RFR_2_Html_Pages with "(Detailed)" added. The argument is
// the raw action of the option to mark, and an empty string marks none.
std::string refererOptionsFor(const std::string& selected) {
    // Each class's name, and as the menu writes it: escaped, the administrator's text.
    const struct {
        std::string name;
        std::string html;
    } classes[] = {{"Html_Pages", "Html_Pages"},
                   {"Archives", "Archives"},
                   {"Odd<&>\"_Type", "Odd&lt;&amp;&gt;&quot;_Type"},
                   {"Closed", "Closed"}};
    std::string options;
    for (const auto& type : classes) {
        std::string shown = type.html;
        // Just the visible text trades underscores for spaces. The option's value keeps them,
        // because it comes back as the action and has to name the type in the settings.
        for (char& c : shown)
            if (c == '_') c = ' ';
        // The selection is compared with the raw name while the value is written with the escaped
        // one, so callers pass Odd<&>"_Type and not its entities. The comparison is exact in
        // letter case.
        options += option(selected == "RFR_1_" + type.name, "RFR_1_" + type.html, "Referers to " + shown) +
                   option(selected == "RFR_2_" + type.name, "RFR_2_" + type.html, "Referers to " + shown + " (Detailed)");
    }
    return options;
}

// The type .htm;.html takes in seven of the eight lines. The referer from the site itself is
// dropped even in capitals, and queries are cut, which leaves 3 for other.example/x, 2 for "-" and
// 1 for third.example. That one would be 2 if the image line counted.
TEST_F(ReportsTest, PlainReferersCountOutsideReferersOfTheType) {
    writeLog("a.log", logOf({
                          referredHit("/a.htm", "http://other.example/x?y=1"),
                          referredHit("/b.htm", "http://other.example/x"),
                          referredHit("/a.htm", "http://WWW.EXAMPLE.COM/b.htm"),  // the site itself
                          referredHit("/a.htm", "-"),
                          referredHit("/img.gif", "http://third.example/"),  // not of the type
                          referredHit("/c.html", "http://third.example/"),
                          referredHit("/c.html", "-"),
                          referredHit("/c.html", "http://other.example/x"),
                      }));
    // The site's own referer has no row here, and the percentages are of the largest count, 3.
    const std::string allRows = countRow(3, 100, "http://other.example/x") + countRow(2, 66, "-") +
                                countRow(1, 33, "http://third.example/");
    const std::string htmlPages = tableHead("Referers to Html Pages", 5, "#", "%", "Referer");
    // The cases separate two kinds of empty result. A known type without matching lines still gets
    // its title and head in the plain report, while an unknown type, a value that starts with a
    // bracket, or a detailed report without files gives no body at all. SubItems limits the rows,
    // and 0 leaves just the head.
    struct Case {
        std::string query, subItems, body;
        std::string selectedOption;  // the menu's referer option that the Action marks
    } cases[] = {
        {"RFR_1_Html_Pages", "10", htmlPages + allRows + kTableEnd, "RFR_1_Html_Pages"},
        // Any kind but '2' is plain; the key is found in any letter case and
        // the title keeps the Action's.
        {"rfr_3_html_pages", "10", tableHead("Referers to html pages", 5, "#", "%", "Referer") + allRows + kTableEnd,
         ""},
        {"RFR_1_Html_Pages", "2",
         htmlPages + countRow(3, 100, "http://other.example/x") + countRow(2, 66, "-") + kTableEnd,
         "RFR_1_Html_Pages"},
        {"RFR_1_Html_Pages", "0", htmlPages + kTableEnd, "RFR_1_Html_Pages"},
        {"RFR_1_Odd%3C%26%3E%22_Type", "10",
         tableHead("Referers to Odd&lt;&amp;&gt;&quot; Type", 5, "#", "%", "Referer") + allRows + kTableEnd,
         "RFR_1_Odd<&>\"_Type"},
        {"RFR_1_Archives", "10", tableHead("Referers to Archives", 5, "#", "%", "Referer") + kTableEnd,
         "RFR_1_Archives"},
        {"RFR_1_Missing", "10", "", ""},
        {"RFR_1_Closed", "10", "", "RFR_1_Closed"},      // a value beginning with ']'
        {"RFR_2_Archives", "10", "", "RFR_2_Archives"},  // detailed, no file of the type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " SubItems " + c.subItems);
        // The limit line goes ahead of kFileTypes so that it still falls under [Settings].
        writeSettings("", "Referers_SubItems=" + c.subItems + "\n" + kFileTypes);
        // The menu is expected to list the same options in every case, even when the body is
        // empty; just the marked one changes.
        EXPECT_EQ(run(c.query), reportPage(0, c.body, refererOptionsFor(c.selectedOption)));
    }
}

// The site here is https on port 8443. Its own three referers are left out, while the same host
// under http without a port counts as an outside page with 1 line, half of the other referer's 2.
// Comparing the host alone would lose that row, and ignoring the port or scheme would do the same.
TEST_F(ReportsTest, OwnReferersAreThoseOfTheSiteSchemeAndPort) {
    const char* own = "https://www.example.com:8443/b.htm";
    const char* otherPort = "http://www.example.com/b.htm";
    writeLog("a.log", logOf({referredHit("/a.htm", own), referredHit("/a.htm", otherPort),
                             referredHit("/a.htm", "http://other.example/x"), referredHit("/a.htm", own),
                             referredHit("/a.htm", "http://other.example/x"), referredHit("/a.htm", own)}));
    writeSettings("", kFileTypes);
    const std::string body = tableHead("Referers to Html Pages", 5, "#", "%", "Referer") +
                             countRow(2, 100, "http://other.example/x") + countRow(1, 50, otherPort) + kTableEnd;
    EXPECT_EQ(run("RFR_1_Html_Pages", "www.example.com", {{"HTTPS", "on"}, {"SERVER_PORT", "8443"}}),
              reportPage(0, body, refererOptionsFor("RFR_1_Html_Pages")));
}

// After the count sort the rows are (file, referer, count): /a.htm R3 3, /c.htm
// R6 3, /b.htm R1 2, /a.htm R5 1, /a.htm R2 1, /b.htm R4 1, then the escaped
// file R7 1. R5 ends ahead of R2 (the exchange order of a tie), /a.htm ahead of
// /c.htm (equal best counts go by name), and each file's table passes over the
// rows of the others.
std::string detailedLog() {
    // Thirteen lines, twelve of them of the type. The three lines that make up the largest count
    // of /a.htm spell the file in three ways: plain, with a query and with a capital. They meet in
    // one row just if the name is reduced before counting. The same holds for the two one.example
    // referers of /b.htm.
    return logOf({
        referredHit("/b.htm", "http://one.example/?from=1"),
        referredHit("/a.htm", "http://two.example/"),
        referredHit("/a.htm", "http://www.example.com/index.htm"),  // the site's own pages count here
        referredHit("/b.htm", "-"),
        referredHit("/a.htm", "http://five.example/p"),
        referredHit("/c.htm", "http://six.example/"),
        referredHit("/d\"<&>.htm", "http://x.example/p<&>\""),
        referredHit("/img.gif", "http://one.example/"),  // not of the type
        referredHit("/b.htm", "http://one.example/"),
        referredHit("/a.htm?q=2", "http://www.example.com/index.htm"),
        referredHit("/A.htm", "http://www.example.com/index.htm"),
        referredHit("/c.htm", "http://six.example/"),
        referredHit("/c.htm", "http://six.example/"),
    });
}

// The tables are listed in the order of each file's best single referer, not its total.
// Percentages start afresh for each file: one line is 33 under /a.htm, whose best is 3, and 50
// under /b.htm, whose best is 2.
TEST_F(ReportsTest, DetailedReferersWriteOneTablePerFile) {
    writeLog("a.log", detailedLog());
    struct FileTable {
        // The name is stored escaped because it is used twice in the title, once in the address
        // and once as the text.
        std::string file;  // as escaped
        std::vector<std::string> rows;
    };
    const FileTable tables[] = {
        {"/a.htm",
         {countRow(3, 100, "http://www.example.com/index.htm"), countRow(1, 33, "http://five.example/p"),
          countRow(1, 33, "http://two.example/")}},
        {"/c.htm", {countRow(3, 100, "http://six.example/")}},
        {"/b.htm", {countRow(2, 100, "http://one.example/"), countRow(1, 50, "-")}},
        {"/d&quot;&lt;&amp;&gt;.htm", {countRow(1, 100, "http://x.example/p&lt;&amp;&gt;&quot;")}},
    };
    // Items limits the tables and SubItems the rows of each. They treat -1 differently: for Items
    // it gives no tables, for SubItems it means no limit. A rowsShown of 10 stands for all rows,
    // as the longest table has 3, and SubItems of 0 still writes the four heads.
    struct Case {
        const char* items;
        const char* subItems;
        int tablesShown;
        std::size_t rowsShown;
    } cases[] = {
        {"5", "10", 4, 10}, {"2", "10", 2, 10}, {"5", "1", 4, 1}, {"5", "0", 4, 0},
        {"0", "10", 0, 10}, {"-1", "10", 0, 10}, {"5", "-1", 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Items ") + c.items + " SubItems " + c.subItems);
        writeSettings("", std::string("Referers_Items=") + c.items + "\nReferers_SubItems=" + c.subItems + "\n" +
                              kFileTypes);
        std::string body;
        for (int t = 0; t < c.tablesShown; ++t) {
            const FileTable& table = tables[t];
            body += tableHead("Referers to <A HREF=\"http://www.example.com" + table.file + "\">" + table.file + "</A>",
                              5, "#", "%", "Referer");
            for (std::size_t r = 0; r < table.rows.size() && r < c.rowsShown; ++r) body += table.rows[r];
            body += kTableEnd;
        }
        EXPECT_EQ(run("RFR_2_Html_Pages"), reportPage(0, body, refererOptionsFor("RFR_2_Html_Pages")));
    }
}

// The site's address is part of the title's link here, so a name with angle brackets must be
// escaped inside the attribute too. The request has no referer, and its "-" still makes a row.
TEST_F(ReportsTest, DetailedTitleEscapesTheSiteAddress) {
    writeSettings("", kFileTypes);
    Hit hit;
    hit.url = "/a.htm";
    writeLog("a.log", logOf({hit}));
    const std::string body =
        tableHead("Referers to <A HREF=\"http://a&lt;b&gt;/a.htm\">/a.htm</A>", 5, "#", "%", "Referer") +
        countRow(1, 100, "-") + kTableEnd;
    EXPECT_EQ(run("RFR_2_Html_Pages", "a<b>"), reportPage(0, body, refererOptionsFor("RFR_2_Html_Pages")));
}

// Log text that a browser would run or open as another scheme stays text in
// every table and title that links keys; http and relative URLs stay links.
TEST_F(ReportsTest, KeysThatAreNoHttpOrRelativeUrlsAreNoLinks) {
    // Three, two and one lines give the referers different counts, so their order doesn't hang on
    // how ties are settled. The last line's file name itself starts with a scheme and still ends
    // in .htm, which makes it one of the Html_Pages type.
    std::vector<Hit> hits;
    for (int i = 0; i < 3; ++i) hits.push_back(referredHit("/a.htm", "JaVaScRiPt:alert(1)"));
    for (int i = 0; i < 2; ++i) hits.push_back(referredHit("/a.htm", "data:text/html,<script>alert(3)</script>"));
    hits.push_back(referredHit("javascript:alert(2)//x.htm", "http://other.example/"));
    writeLog("a.log", logOf(hits));
    writeSettings("", kFileTypes);
    // These rows call tableRow directly, since countRow would wrap the key in a link. The mixed
    // capitals make sure that the scheme is recognised in any letter case, and the data key must
    // still have its angle brackets escaped although it is plain text.
    const std::string script = tableRow(5, "3", "100", "JaVaScRiPt:alert(1)");
    const std::string data = tableRow(5, "2", "66", "data:text/html,&lt;script&gt;alert(3)&lt;/script&gt;");
    const std::string referers = script + data + countRow(1, 33, "http://other.example/");
    // The second file's title links the site's address followed by the file: an http URL.
    const std::string scriptFile = "javascript:alert(2)//x.htm";
    // The last case repeats the detailed report without a server name. The titles then link the
    // file name alone, so /a.htm stays a relative link while the file that starts with a scheme
    // becomes plain text.
    struct Case {
        std::string action, serverName, body;
    } cases[] = {
        {"TopN", "www.example.com",
         tableHead("Top 20 files", 5, "#", "%", "File") + countRow(5, 100, "/a.htm") +
             tableRow(5, "1", "20", scriptFile) + kTableEnd + tableHead("Top 20 referers", 5, "#", "%", "Referer") +
             referers + kTableEnd},
        {"RFR_1_Html_Pages", "www.example.com",
         tableHead("Referers to Html Pages", 5, "#", "%", "Referer") + referers + kTableEnd},
        {"RFR_2_Html_Pages", "www.example.com",
         tableHead("Referers to <A HREF=\"http://www.example.com/a.htm\">/a.htm</A>", 5, "#", "%", "Referer") +
             script + data + kTableEnd +
             tableHead("Referers to <A HREF=\"http://www.example.com" + scriptFile + "\">" + scriptFile + "</A>", 5,
                       "#", "%", "Referer") +
             countRow(1, 100, "http://other.example/") + kTableEnd},
        {"RFR_2_Html_Pages", "",
         tableHead("Referers to <A HREF=\"/a.htm\">/a.htm</A>", 5, "#", "%", "Referer") + script + data +
             kTableEnd + tableHead("Referers to " + scriptFile, 5, "#", "%", "Referer") +
             countRow(1, 100, "http://other.example/") + kTableEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + " SERVER_NAME " + c.serverName);
        // The top table is marked by its menu row, the referer reports by their entry in the
        // option list, so just one of these two values is set in each case.
        const int selectedRow = c.action == "TopN" ? 4 : 0;
        const std::string options = refererOptionsFor(c.action == "TopN" ? "" : c.action);
        EXPECT_EQ(run(c.action, c.serverName), reportPage(selectedRow, c.body, options));
    }
}

// ---- log formats ----

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The request of `hit` from `agent` (a text without spaces) as an NCSA
// combined line; the zone is logged, never applied.
std::string combinedLine(const Hit& hit, const std::string& agent = "Mozilla/5.0") {
    // The month is taken from characters 5 and 6, so the date must be in the form 2000-01-05,
    // which becomes 05/Jan/2000. The array starts at 0, hence the 1 taken off. A month outside 01
    // to 12 would read past the names.
    const int month = std::stoi(hit.date.substr(5, 2));
    return hit.client + " - - [" + hit.date.substr(8, 2) + "/" + kMonthNames[month - 1] + "/" + hit.date.substr(0, 4) +
           ":" + hit.time + " +0200] \"GET " + hit.url + " HTTP/1.1\" " + hit.status + " " + hit.bytes + " \"" +
           hit.referer + "\" \"" + agent + "\"\n";
}

// The fields of an IIS log, in its own order, and the request of `hit` as a line under them.
const std::string kIisFields =
    "#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query c-ip cs(User-Agent) cs(Referer) sc-status sc-bytes\n";
// The fields follow the order of kIisFields, and a change to one needs the same change to the
// other. The format keeps path and query in separate columns: /a.htm?x=1 becomes "/a.htm x=1", and
// a URL without a query gets "-" there, so the number of columns stays the same.
std::string iisLine(const Hit& hit, const std::string& agent) {
    // Without a question mark, find returns npos, and substr then takes the whole URL as the path.
    const std::size_t query = hit.url.find('?');
    const std::string stem = hit.url.substr(0, query);
    const std::string rest = query == std::string::npos ? "-" : hit.url.substr(query + 1);
    return hit.date + " " + hit.time + " 10.0.0.254 GET " + stem + " " + rest + " " + hit.client + " " + agent +
           " " + hit.referer + " " + hit.status + " " + hit.bytes + "\n";
}

// The line of the default columns with the agent in column 16.
std::string agentLine(const Hit& hit, const std::string& agent) {
    // The newline is cut off and put back after the agent. The referer is column 15, so the agent
    // becomes column 16, the number the settings have to name.
    const std::string line = logLine(hit);
    return line.substr(0, line.size() - 1) + " " + agent + "\n";
}

// Five of the nine lines are accepted, and each report checks a different part of them. The
// request without a target has no URL, so it is missing from the files but counts in the daily
// summary, the status codes and the "-" referers. The last line ends after the bytes and is
// accepted without a referer or agent. Escaped quotes inside a field don't end it and are shown as
// quotes.
TEST_F(ReportsTest, CombinedLinesGiveTheFieldsOfW3cLines) {
    writeLog("a.log", paddedTo(
        "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /q\\\"x.htm?x=1 HTTP/1.0\" 200 2326 "
        "\"http://other.example/say\\\"hi\\\"\" \"Mozilla/4.08 [en] (Win98; I ;Nav)\"\n"
        "1.2.3.4 - frank [10/Oct/2000:13:56:00 -0700] \"GET /q\\\"x.htm HTTP/1.0\" 304 - \"-\" \"-\"\n"
        "5.6.7.8 - - [11/Oct/2000:00:00:01 +0000] \"\\x16\\x03\\x01\" 400 0 \"-\" \"-\"\n"  // no target: no URL
        "not a log line at all\n"
        "9.9.9.9 - - [11/Oct/2000:01:00:00 +0000] \"GET /b.htm HTTP/1.1\" 200 100 "
        "\"http://other.example/say\\\"hi\\\"\" \"curl/8\"\n"
        "9.9.9.9 - - [11/Okt/2000:01:00:00 +0000] \"GET /c.htm HTTP/1.1\" 200 100 \"-\" \"-\"\n"  // no month
        "9.9.9.9 - - [11/Oct/2000:01:00:00 +0000] \"GET /c.htm HTTP/1.1 200 100\n"  // the quote never closes
        "9.9.9.9 - - [11/Oct/2000:02:00:00 +0000] \"GET /b.htm HTTP/1.1\" 404 7\n",  // a common line
        3000));
    writeSettings("LogFormat=combined\n");
    // The "-" of a line without a referer is a row, as in W3C lines; the common line has no referer.
    EXPECT_EQ(run("TopN"),
              reportPage(4, tableHead("Top 20 files", 5, "#", "%", "File") + countRow(2, 100, "/b.htm") +
                                countRow(2, 100, "/q&quot;x.htm") + kTableEnd +
                                tableHead("Top 20 referers", 5, "#", "%", "Referer") + countRow(2, 100, "-") +
                                countRow(2, 100, "http://other.example/say&quot;hi&quot;") + kTableEnd));
    // Bytes 2326 + 0 + 0 + 100 + 7 over two dates.
    EXPECT_EQ(run("Brief"), reportPage(1, briefSiteLine("http://www.example.com", 1, "3", "2", "1", 2) + kDailyHead +
                                              dateRow("2000-10-10", 2, 66) + dateRow("2000-10-11", 3, 100) +
                                              kTableEnd));
    // The status counts add up to 5, the same lines as the 2 and 3 of the daily summary. The 404
    // comes from the line without a referer and agent.
    EXPECT_EQ(run("SCode"), reportPage(5, tableHead("Status code report", 35, "Code", "#", "&nbsp;") +
                                              tableRow(35, "<B>200</B> [Unknown]", "2", bar(100)) +
                                              tableRow(35, "<B>304</B> [Unknown]", "1", bar(50)) +
                                              tableRow(35, "<B>400</B> [Unknown]", "1", bar(50)) +
                                              tableRow(35, "<B>404</B> [Unknown]", "1", bar(50)) + kTableEnd));
}

// The first file changes its columns halfway. Its first part has neither sc-bytes nor a referer,
// the second has both in another order. Reading the second part with the first part's columns
// would take wrong fields for the URL and status. /b.htm is logged once under each layout, so its
// count of 2 needs both to be read.
TEST_F(ReportsTest, FieldsLinesSetTheColumnsOfTheLinesAfterThemInTheirFile) {
    writeLog("a.log", paddedTo(
        "#Software: Microsoft Internet Information Services 8.5\n"
        "#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip cs(User-Agent) "
        "sc-status sc-substatus sc-win32-status time-taken\n"
        "2024-05-01 10:00:00 10.0.0.9 GET /a.htm x=1 80 - 1.1.1.1 Mozilla/5.0 200 0 0 15\n"
        "2024-05-01 10:05:00 10.0.0.9 GET /b.htm - 80 - 1.1.1.1 Mozilla/5.0 404 0 2 15\n"
        "#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(Referer)\n"
        "2024-05-02 11:00:00 2.2.2.2 /b.htm 200 300 http://x.example/\n"
        "2024-05-02 11:00:01 2.2.2.2 /c.htm 200 - -\n",
        2000));
    // A file without a #Fields line reads the configured columns, whatever the file before it said.
    Hit d;
    d.date = "2024-05-03";
    d.url = "/d.htm";
    d.bytes = "1000";
    d.referer = "http://y.example/";
    // This file is written in the default columns and read after a.log, so it shows that a layout
    // ends with its file.
    writeLog("b.log", paddedTo(logLine(d), 1000));
    // The bytes are 300 + 1,000 = 1,300 over three dates, shown as 1 with an average of 433, shown
    // as 0. The padding makes the log size 2,000 + 1,000 bytes, shown as 3.
    writeSettings("AutoColumns=1\n");
    EXPECT_EQ(run("TopN"),
              reportPage(4, tableHead("Top 20 files", 5, "#", "%", "File") + countRow(2, 100, "/b.htm") +
                                countRow(1, 50, "/a.htm") + countRow(1, 50, "/c.htm") + countRow(1, 50, "/d.htm") +
                                kTableEnd + tableHead("Top 20 referers", 5, "#", "%", "Referer") +
                                countRow(1, 100, "-") + countRow(1, 100, "http://x.example/") +
                                countRow(1, 100, "http://y.example/") + kTableEnd));
    // The first part logs no bytes: its lines count, with nothing transferred.
    EXPECT_EQ(run("Brief"), reportPage(1, briefSiteLine("http://www.example.com", 2, "3", "1", "0", 3) + kDailyHead +
                                              dateRow("2024-05-01", 2, 100) + dateRow("2024-05-02", 2, 100) +
                                              dateRow("2024-05-03", 1, 50) + kTableEnd));
    // Nor a referer: its lines are in no referer table, as with no referer column at all. The
    // rows tie on count and on key1 (all "X"), so they stay in the order they were met.
    writeSettings("AutoColumns=1\n", kFileTypes);
    const std::string htmlPages = tableHead("Referers to Html Pages", 5, "#", "%", "Referer");
    EXPECT_EQ(run("RFR_1_Html_Pages"),
              reportPage(0, htmlPages + countRow(1, 100, "http://x.example/") + countRow(1, 100, "-") +
                                countRow(1, 100, "http://y.example/") + kTableEnd,
                         refererOptionsFor("RFR_1_Html_Pages")));
    // Without a referer column the plain report keeps its title and head and has no rows, while
    // the detailed report, which writes a table per file, writes nothing.
    writeSettings("nReferer=-1\n", kFileTypes);
    EXPECT_EQ(run("RFR_1_Html_Pages"), reportPage(0, htmlPages + kTableEnd, refererOptionsFor("RFR_1_Html_Pages")));
    EXPECT_EQ(run("RFR_2_Html_Pages"), reportPage(0, "", refererOptionsFor("RFR_2_Html_Pages")));
}

// The offset must carry from the clock into the date. One hour forward takes 2024-02-28 23:10 to
// the 29th, since 2024 is a leap year, but 2023-02-28 23:10 to 1 March, and the last second of
// 2024 into 2025. The line at 10:00 stays on its date and moves to hour 11.
TEST_F(ReportsTest, TimeOffsetMovesLinesAcrossDayMonthAndYearEnds) {
    // This helper writes a header row and one hour row per entry, with count 1 and a full bar, so
    // the log may hold just one line for each date after the shift.
    const auto hourlyBody = [](const std::vector<std::pair<std::string, std::string>>& dateHours) {
        std::string body =
            "<P><BR></P><P><CENTER><H3>Hourly requests report</H3></CENTER></P>"
            "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"#7F7F00\">\r\n";
        for (const auto& [date, hour] : dateHours)
            body += "<tr><td width=\"10%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>Hour</B></td>\r\n"
                    "<td width=\"5%\" bgcolor=\"#BFBF7F\" align=\"center\"><B>#</B></td>\r\n"
                    "<td width=\"85%\" bgcolor=\"#BFBF7F\"><B>" + date + "</B></td>\r\n</tr>\r\n"
                    "<tr><td width=\"10%\" align=\"center\">" + hour + "</td>\r\n"
                    "<td width=\"5%\" align=\"center\">1</td>\r\n<td width=\"85%\">" + bar(100) + "</td></tr>\r\n";
        return body + kTableEnd;
    };
    const auto hit = [](const char* date, const char* time) {
        Hit h;
        h.date = date;
        h.time = time;
        return h;
    };
    // The lines aren't in date order, and the expected rows are sorted by the shifted dates.
    writeLog("a.log", logOf({hit("2024-01-31", "23:30:00"), hit("2024-02-28", "23:10:00"),
                             hit("2023-02-28", "23:10:00"), hit("2024-12-31", "23:59:59"),
                             hit("2024-03-01", "10:00:00")}));
    writeSettings("TimeOffset=+01:00\n");
    EXPECT_EQ(run("Hourly"), reportPage(3, hourlyBody({{"2023-03-01", "00"}, {"2024-02-01", "00"},
                                                       {"2024-02-29", "00"}, {"2024-03-01", "11"},
                                                       {"2025-01-01", "00"}})));

    // The same file name is written again, so the second run reads these three lines alone. Five
    // and a half hours back turns 03:00 on 1 March into 21:30 on 29 February, and 05:29 and 05:30
    // on 1 January into 23:59 of the old year and 00:00 of the new one.
    writeLog("a.log", "1.1.1.1 - - [01/Mar/2024:03:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"-\"\n"
                      "1.1.1.1 - - [01/Jan/2025:05:29:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"-\"\n"
                      "1.1.1.1 - - [01/Jan/2025:05:30:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"-\"\n");
    writeSettings("LogFormat=combined\nTimeOffset=-05:30\n");
    EXPECT_EQ(run("Hourly"),
              reportPage(3, hourlyBody({{"2024-02-29", "21"}, {"2024-12-31", "23"}, {"2025-01-01", "00"}})));
}

// One set of requests logged in the default W3C columns, as IIS writes them
// under its "#Fields:" line, and as combined lines: every report is the same.
TEST_F(ReportsTest, SameRequestsGiveTheSamePagesInEveryFormat) {
    std::vector<Hit> hits;
    // The mix covers a query, capitals, a directory, an image, the ignored /admin page and both
    // endings of the Html_Pages type, so each format passes through the same rules.
    const char* const urls[] = {"/a.htm?x=1", "/A.HTM", "/b.htm", "/img/p.gif", "/admin/x.htm", "/dir/", "/c.html"};
    const char* const referers[] = {"-", "http://other.example/page?q=1", "http://www.example.com/a.htm",
                                    "http://third.example/"};
    const char* const clients[] = {"10.0.0.1", "10.0.0.2", "2001:db8::1", "10.0.0.1"};
    // The second and fourth are robots, whose lines the reports leave out.
    const char* const agents[] = {"Mozilla/5.0+(X11;+Linux+x86_64)", "Googlebot/2.1", "-", "curl/8.0",
                                  "Mozilla/5.0+(Windows+NT+10.0)+Firefox/120.0"};
    // The three texts grow side by side, one line each per request. Just the IIS text starts with
    // comment lines, which name its columns.
    std::string fixed, combined, iis = "#Software: Microsoft Internet Information Services 10.0\n" + kIisFields;
    // The fields repeat with different periods, such as 5 for the agent and 7 for the URL, so 40
    // lines give many combinations without chance. Client and referer share the period 4, so each
    // client entry goes with one referer.
    for (int i = 0; i < 40; ++i) {
        Hit h;
        h.date = "2000-0" + std::to_string(1 + i % 2) + "-0" + std::to_string(1 + i % 3);
        // Appended piece by piece: a literal + std::string sets off GCC 12's false -Wrestrict.
        h.time = std::to_string(100 + i % 24).substr(1);
        h.time += ":1";
        h.time += std::to_string(i % 6);
        h.time += ":00";
        h.client = clients[i % 4];
        h.url = urls[i % 7];
        // The test for 404 comes first, so a line where both 5 and 7 divide i, such as 0 or 35, is
        // a 404 and not a 304.
        h.status = i % 5 == 0 ? "404" : i % 7 == 0 ? "304" : "200";
        h.bytes = i % 6 == 0 ? "-" : std::to_string(100 * i + 7);
        h.referer = referers[i % 4];
        fixed += agentLine(h, agents[i % 5]);
        combined += combinedLine(h, agents[i % 5]);
        iis += iisLine(h, agents[i % 5]);
    }
    // The files the same size, so that the Brief's log size agrees too.
    const std::size_t size = std::max({fixed.size(), combined.size(), iis.size()}) + 100;
    // Each entry holds the format's name, its [LOG] setting and its text. The order matters: the
    // comparisons below take index 0 as the columns, 1 as combined and 2 as IIS.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> formats = {
        {"columns", {"nUserAgent=16\n", paddedTo(fixed, size)}},
        {"combined", {"LogFormat=combined\n", paddedTo(combined, size)}},
        {"iis", {"AutoColumns=1\n", paddedTo(iis, size)}},
    };
    const char* const actions[] = {"Brief",  "Unique", "Hourly",   "TopN",           "SCode",
                                   "Monthly", "Robots", "Browsers", "RFR_1_Html_Pages", "RFR_2_Html_Pages"};
    // For each action the vector gathers one page per format, in the order of the list above.
    std::map<std::string, std::vector<std::string>> pages;
    for (const auto& [name, format] : formats) {
        // The robot words match the second and fourth agents, and ExcludeRobots leaves their lines
        // out. The two [HTML] settings add the monthly and agent entries to the menu, which the
        // expected status page below has to include.
        writeSettings(format.first,
                      "Robots=bot;curl\nExcludeRobots=1\n[HTML]\nMonthlyView=1\nAgentViews=1\n" + kFileTypes);
        writeLog("a.log", format.second);
        for (const char* action : actions) pages[action].push_back(run(action));
    }
    // The row check looks for a table row that starts after the first header row. A page without a
    // header row fails it too, because a search that starts at npos finds nothing.
    for (const auto& [action, each] : pages) {
        SCOPED_TRACE(action);
        // The page from the default columns is the measure for the other two, and the added word
        // tells which format differs.
        EXPECT_EQ(each[0], each[1]) << "combined";
        EXPECT_EQ(each[0], each[2]) << "iis";
        // Every page has rows: the formats agree on counts, not on nothing.
        EXPECT_NE(each[0].find("<tr><td width=\"", each[0].find("</B></td>\r\n</tr>\r\n")), std::string::npos);
    }
    // Two of them by hand. Of each 20 lines in turn, those of i % 5 of 0, 2
    // and 4 are no robot's: 24 lines in all. 404 when i % 5 is 0: 8 lines; 304
    // when i % 7 is 0 besides: i of 7 and 14 only; 200 the other 14.
    EXPECT_EQ(pages["SCode"][0],
              expectedPage({.selectedRow = 5,
                            .credentials = expectedHiddenFields("", ""),
                            .body = tableHead("Status code report", 35, "Code", "#", "&nbsp;") +
                                    tableRow(35, "<B>200</B> [Unknown]", "14", bar(100)) +
                                    tableRow(35, "<B>404</B> [Unknown]", "8", bar(57)) +
                                    tableRow(35, "<B>304</B> [Unknown]", "2", bar(14)) + kTableEnd,
                            .refererOptions = refererOptionsFor(""),
                            .monthlyOption = true,
                            .agentOptions = true}));
    // Those 12 of every 20 take each referer 3 times, the site's own pages and
    // "-" included; equal counts go by the referer.
    EXPECT_NE(pages["TopN"][0].find(tableHead("Top 20 referers", 5, "#", "%", "Referer") + countRow(6, 100, "-") +
                                    countRow(6, 100, "http://other.example/page") +
                                    countRow(6, 100, "http://third.example/") +
                                    countRow(6, 100, "http://www.example.com/a.htm") + kTableEnd),
              std::string::npos);
}

}  // namespace
