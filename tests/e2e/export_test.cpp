// A report's tables as CSV and JSON beyond the golden cases (tests/golden/,
// which hold every report's CSV and JSON): texts a spreadsheet would take for
// formulas, the CSV read back by a small RFC 4180 reader; the file names; the
// monthly byte sums past 32 bits; the access the page needs; the export links;
// and quorvane-report's HTML, CSV and JSON against the CGI's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// RFC 4180: records end with CR LF, a quoted field may hold ',', CR, LF and
// '""' for '"'. A lone LF or CR outside quotes is a fault and fails the test.
Records readCsv(const std::string& text) {
    Records records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            ++i;
        } else {
            EXPECT_TRUE(c != '\r' && c != '\n') << "a bare line end at " << i;
            field += c;
        }
    }
    EXPECT_TRUE(field.empty() && record.empty() && !quoted) << "the last record has no CR LF";
    return records;
}

// "При" in windows-1251.
const std::string kWord1251 = "\xCF\xF0\xE8";
const std::string kOddReferer = "http://a.example/x,\"y";

const std::string kCsvType = "text/csv; charset=utf-8";
const std::string kJsonType = "application/json";

// Three lines in the default columns: date 0, time 1, client 2, URL 6,
// status 8, bytes 9, referer 15; and the user agent in 16.
const std::string kRobotAgent = "Mozilla/5.0+(compatible;+Googlebot/2.1)";
const std::string kLog =
    "2000-01-01 10:00:00 10.0.0.1 - - - /index.htm - 200 100 - - - - - " + kOddReferer + " " + kRobotAgent + "\n"
    "2000-01-01 11:00:00 10.0.0.2 - - - /" + kWord1251 + ".htm - 404 100 - - - - - - Firefox/120.0\n"
    "2000-01-02 11:00:00 10.0.0.2 - - - /a.gif - 200 100 - - - - - http://b.example/ curl/8.0\n";

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
        writeTextFile(folder + "/logs/a.log", kLog);
        writeSettings();
    }
    void TearDown() override { removeTree(folder); }

    void writeSettings(const std::string& more = "") {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\nnUserAgent=16\n"
                                             "[Settings]\nIgnoreUrl=/admin\n"
                                             "[StatusCode]\n200=OK\n[FileType]\nHtml_Pages=.htm\n" + more);
    }

    CgiResult get(const std::string& query) {
        return runCgi(folder + "/stats.cgi", {{"QUERY_STRING", query},
                                              {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                              {"SERVER_NAME", "www.example.com"}});
    }
    CgiResult post(const std::string& body) {
        return runCgi(folder + "/stats.cgi",
                      {{"CONTENT_LENGTH", std::to_string(body.size())},
                       {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                       {"SERVER_NAME", "www.example.com"}},
                      body);
    }

    CgiResult runReportTool(const std::string& arguments) { return ::runReportTool(arguments, folder); }

    std::string folder;
};

// Every report, as its Action names it.
const char* const kReportActions[] = {"Brief",    "Unique",  "Hourly",   "TopN",    "SCode",
                                      "RFR_1_Html_Pages", "RFR_2_Html_Pages", "Monthly", "Robots", "Browsers",
                                      "Pages",    "NotFound", "Sites",   "Visitors"};

// Charts are the page's: with them on, every answer in CSV and JSON is the
// one without them, byte for byte (what that answer holds is a golden case).
TEST_F(ExportTest, ChartsLeaveTheCsvAndJsonAnswersAsTheyAre) {
    for (const char* action : kReportActions) {
        SCOPED_TRACE(action);
        for (const char* format : {"csv", "json"}) {
            const std::string query = std::string("Action=") + action + "&Format=" + format;
            writeSettings();
            const std::string without = get(query).output;
            writeSettings("[HTML]\nCharts=1\n");
            EXPECT_EQ(get(query).output, without) << format;
            EXPECT_NE(without.find(format[0] == 'c' ? "\r\n\r\n" : "\r\n\r\n["), std::string::npos) << format;
        }
    }
    EXPECT_NE(get("Action=SCode").output.find("<svg "), std::string::npos) << "the page draws its chart";
}

// Referers that a spreadsheet would read as formulas, each once in a combined
// log, in the order the report sorts equal counts: by their bytes. In CSV each
// text that begins with '=', '+', '-', '@', a tab or a CR begins with a "'";
// counts and per cents stay numbers (the fixture's "-", the no-referer key,
// gets the "'" as well, above). JSON keeps every text as it is.
TEST_F(ExportTest, ACsvTextThatASpreadsheetWouldReadAsAFormulaBeginsWithAnApostrophe) {
    const struct {
        std::string logged;  // as the log holds it, between its quotes
        std::string csv;     // the field, read back
        std::string json;    // the string, quotes included
    } cells[] = {
        {"\tx", "'\tx", "\"\\u0009x\""},
        {"\rcr", "'\rcr", "\"\\u000dcr\""},
        {"+1", "'+1", "\"+1\""},
        {"-1", "'-1", "\"-1\""},
        {"/index.html", "/index.html", "\"/index.html\""},
        {"=HYPERLINK(\\\"http://evil.example\\\",\\\"click\\\")", "'=HYPERLINK(\"http://evil.example\",\"click\")",
         "\"=HYPERLINK(\\\"http://evil.example\\\",\\\"click\\\")\""},
        {"@SUM(A1)", "'@SUM(A1)", "\"@SUM(A1)\""},
    };
    std::string log;
    Records csv = {{"Top 20 files"}, {"#", "%", "File"}, {"7", "100", "/a.htm"}, {""},
                   {"Top 20 referers"}, {"#", "%", "Referer"}};
    std::string json = "[{\"title\":\"Top 20 files\",\"columns\":[\"#\",\"%\",\"File\"],\"rows\":[[7,100,\"/a.htm\"]]},\n"
                       "{\"title\":\"Top 20 referers\",\"columns\":[\"#\",\"%\",\"Referer\"],\"rows\":[";
    for (const auto& cell : cells) {
        log += "10.0.0.1 - - [01/Jan/2000:10:00:00 +0000] \"GET /a.htm HTTP/1.1\" 200 100 \"" + cell.logged +
               "\" \"Firefox/120.0\"\n";
        csv.push_back({"1", "100", cell.csv});
        json += std::string(&cell == cells ? "" : ",") + "[1,100," + cell.json + "]";
    }
    json += "]}]\n";
    writeTextFile(folder + "/logs/a.log", log);
    writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\nLogFormat=combined\n"
                                         "[Settings]\nIgnoreUrl=/admin\n[FileType]\nHtml_Pages=.htm\n");
    const std::string csvHead = expectedExportHead(kCsvType, "quorvane-TopN.csv");
    const CgiResult answer = get("Action=TopN&Format=csv");
    ASSERT_EQ(answer.output.substr(0, csvHead.size()), csvHead);
    EXPECT_EQ(readCsv(answer.output.substr(csvHead.size())), csv);
    EXPECT_EQ(get("Action=TopN&Format=json").output, expectedExportHead(kJsonType, "quorvane-TopN.json") + json);
}

// The file name: the report as the page table spells it, the period, the
// format; a class from the request in safe characters only, so nothing of it
// can end the header line or the quoted name.
TEST_F(ExportTest, TheFileNameIsTheReportAndThePeriodInSafeCharacters) {
    const struct {
        const char* query;
        std::string contentType, fileName;
    } cases[] = {
        {"Action=TopN&Format=csv&From=2026-12-01&To=2026-12-31", kCsvType, "quorvane-TopN-2026-12-01-2026-12-31.csv"},
        {"Action=topn&Format=JSON", kJsonType, "quorvane-TopN.json"},
        {"Action=Nothing&Format=csv", kCsvType, "quorvane-Brief.csv"},
        {"Action=RFR_2_Html_Pages&Format=csv&To=2026-12-31", kCsvType, "quorvane-RFR_2_Html_Pages-to-2026-12-31.csv"},
        {"Action=RFR_x_Html_Pages&Format=json", kJsonType, "quorvane-RFR_1_Html_Pages.json"},
        {"Action=RFR_&Format=csv", kCsvType, "quorvane-RFR_1_.csv"},
        {"Action=RFR_1_a%22%0D%0ASet-Cookie:%20x=y;%20/..%E9&Format=csv", kCsvType,
         "quorvane-RFR_1_a___Set-Cookie__x_y___.._.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string head = expectedExportHead(c.contentType, c.fileName);
        EXPECT_EQ(get(c.query).output.substr(0, head.size()), head);
    }
}

// Across a month end, January's bytes past 32 bits: 2^32 + 1, which a 32-bit
// cell would show as 1. January has one page of 10.0.0.1 and an image of
// 10.0.0.2; February a page each of 10.0.0.1 and 10.0.0.3.
TEST_F(ExportTest, TheMonthlySummaryAcrossAMonthEndKeepsItsBytesWhole) {
    writeTextFile(folder + "/logs/a.log",
                  "2000-01-31 23:59:59 10.0.0.1 - - - /index.htm - 200 4294967296 - - - - - - -\n"
                  "2000-01-31 23:59:59 10.0.0.2 - - - /a.gif - 200 1 - - - - - - -\n"
                  "2000-02-01 00:00:00 10.0.0.1 - - - /b.html - 200 5 - - - - - - -\n"
                  "2000-02-01 00:00:01 10.0.0.3 - - - /c.asp - 200 7 - - - - - - -\n");
    const std::string csvHead = expectedExportHead(kCsvType, "quorvane-Monthly.csv");
    const CgiResult csv = get("Action=Monthly&Format=csv");
    ASSERT_EQ(csv.output.substr(0, csvHead.size()), csvHead);
    const Records expected = {{"Monthly summary"},
                              {"Month", "Requests", "Pages", "Visitors", "Bytes"},
                              {"2000-02", "2", "2", "2", "12"},
                              {"2000-01", "2", "1", "1", "4294967297"}};
    EXPECT_EQ(readCsv(csv.output.substr(csvHead.size())), expected);
    const std::string json =
        "[{\"title\":\"Monthly summary\",\"columns\":[\"Month\",\"Requests\",\"Pages\",\"Visitors\",\"Bytes\"],"
        "\"rows\":[[\"2000-02\",2,2,2,12],[\"2000-01\",2,1,1,4294967297]]}]\n";
    EXPECT_EQ(get("Action=Monthly&Format=json").output, expectedExportHead(kJsonType, "quorvane-Monthly.json") + json);
    const std::string tool = "--settings " + folder + "/stats.cfg --report Monthly --format ";
    EXPECT_EQ(csvHead + runReportTool(tool + "csv").output, csv.output);
    EXPECT_EQ(runReportTool(tool + "json").output, json);
}

TEST_F(ExportTest, ALogThatCannotBeOpenedIsAnErrorRecordAndNoPageText) {
    ::mkdir((folder + "/logs/b.log").c_str(), 0755);  // a folder the mask takes for a log
    const CgiResult csv = get("Action=SCode&Format=csv");
    const std::string head = expectedExportHead(kCsvType, "quorvane-SCode.csv");
    ASSERT_EQ(csv.output.substr(0, head.size()), head);
    const Records records = readCsv(csv.output.substr(head.size()));
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 3u);
    EXPECT_EQ(records[0][0], "error");
    EXPECT_EQ(records[0][1], folder + "/logs/b.log");
    EXPECT_EQ(records[1], std::vector<std::string>{""});
    EXPECT_EQ(csv.output.find('<'), std::string::npos);
}

// A visitor below the page's access gets the page itself, with its login
// block: the same bytes as without Format, and none of the data.
TEST_F(ExportTest, AClosedSiteAnswersTheLoginPageAndNoData) {
    writeSettings("[Authentificate]\nGuestLogin=visitor\nGuestPassword=secret\n");
    const std::string page = maskFooter(get("Action=TopN").output);
    const std::string refererOptions = option(false, "RFR_1_Html_Pages", "Referers to Html Pages") +
                                       option(false, "RFR_2_Html_Pages", "Referers to Html Pages (Detailed)");
    EXPECT_EQ(page, expectedPage({.selectedRow = 4, .refererOptions = refererOptions}));
    for (const char* format : {"csv", "json"}) {
        EXPECT_EQ(maskFooter(get(std::string("Action=TopN&Format=") + format).output), page);
        EXPECT_EQ(maskFooter(post(std::string("Action=TopN&Format=") + format + "&Login=visitor&Password=wrong").output)
                      .find("/index.htm"),
                  std::string::npos);
    }
    const CgiResult admitted = post("Action=SCode&Format=csv&Login=visitor&Password=secret");
    EXPECT_EQ(admitted.output, expectedExportHead(kCsvType, "quorvane-SCode.csv") +
                                   "Status code report\r\nCode,#,\r\n200 [OK],2,100\r\n404 [Unknown],1,50\r\n");
}

TEST_F(ExportTest, ExportLinksArePlainForGuestsAndFormsWithTheToken) {
    writeSettings("[HTML]\nExportLinks=1\n");
    const std::string links =
        "<P><CENTER><A HREF=\"/cgi-bin/stats.cgi?Action=RFR_1_Html_Pages&amp;Format=csv\">CSV</A>\r\n"
        "<A HREF=\"/cgi-bin/stats.cgi?Action=RFR_1_Html_Pages&amp;Format=json\">JSON</A>\r\n</CENTER></P>\r\n";
    const std::string open = get("Action=RFR_1_Html_Pages").output;
    EXPECT_NE(open.find("</TABLE><BR>\r\n" + links + "<p><br></p>"), std::string::npos) << open;

    writeSettings("[HTML]\nExportLinks=1\n[Authentificate]\nGuestLogin=visitor\nGuestPassword=secret\n");
    const std::string page = post("Action=SCode&Login=visitor&Password=secret").output;
    const std::size_t form = page.find("<form method=\"POST\" action=\"/cgi-bin/stats.cgi\" style=\"display:inline\">"
                                       "<input type=\"hidden\" name=\"Action\" value=\"SCode\">"
                                       "<input type=\"hidden\" name=\"Format\" value=\"csv\">"
                                       "<input type=\"hidden\" name=\"Login\" value=\"visitor\">"
                                       "<input type=\"hidden\" name=\"Password\" value=\"");
    ASSERT_NE(form, std::string::npos) << page;
    EXPECT_EQ(page.find("Format=", page.find("</form></center>")), std::string::npos) << "no export URL";
}

// The command line's page is the CGI page without the menu form: the same
// head, the same body between the form and the foot, the same foot. The log is
// brought to 5197 bytes, which the Brief's site line shows as 5 kBytes.
TEST_F(ExportTest, TheCommandLineWritesThePageBodyAndTheTables) {
    writeTextFile(folder + "/logs/a.log", kLog + "#" + std::string(5197 - kLog.size() - 2, 'x') + "\n");
    const std::string brief = "<B>1 log file(s) use</B> 5 kBytes<BR>";
    EXPECT_NE(get("Action=Brief").output.find(brief), std::string::npos);
    EXPECT_NE(runReportTool("--settings " + folder + "/stats.cfg --report Brief").output.find(brief),
              std::string::npos);
    for (const char* action : kReportActions) {
        SCOPED_TRACE(action);
        const std::string page = maskFooter(get(std::string("Action=") + action).output);
        const std::string formEnd = kFormClosing;
        const std::size_t bodyStart = page.find(formEnd);
        ASSERT_NE(bodyStart, std::string::npos);
        const std::string settings =
            "--settings " + folder + "/stats.cfg --site http://www.example.com --report " + action;
        const CgiResult html = runReportTool(settings);
        EXPECT_EQ(html.exitStatus, 0);
        const std::size_t headEnd = expectedResponseHead().size();
        EXPECT_EQ(maskFooter(html.output),
                  page.substr(headEnd, page.find("<form") - headEnd) + page.substr(bodyStart + formEnd.size()));
        const std::string csvHead = expectedExportHead(kCsvType, std::string("quorvane-") + action + ".csv");
        EXPECT_EQ(csvHead + runReportTool(settings + " --format csv").output,
                  get(std::string("Action=") + action + "&Format=csv").output);
        const CgiResult json = runReportTool(settings + " --format json");
        EXPECT_EQ(json.exitStatus, 0);
        const std::string jsonHead = expectedExportHead(kJsonType, std::string("quorvane-") + action + ".json");
        EXPECT_EQ(jsonHead + json.output, get(std::string("Action=") + action + "&Format=json").output);
    }
}

// The report names in menu order, the referers' for each class of the
// settings file, or for "<class>" without one; each runs as a report.
TEST_F(ExportTest, TheCommandLineListsTheCataloguesReports) {
    const std::string named =
        "Brief\nUnique\nHourly\nTopN\nSCode\nMonthly\nRobots\nBrowsers\nPages\nNotFound\nSites\nVisitors\n";
    const CgiResult listed = runReportTool("--settings " + folder + "/stats.cfg --list-reports");
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_EQ(listed.output, named + "RFR_1_Html_Pages\nRFR_2_Html_Pages\n");
    EXPECT_EQ(runReportTool("--list-reports").output, named + "RFR_1_<class>\nRFR_2_<class>\n");
    for (std::size_t at = 0, end; (end = listed.output.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string name = listed.output.substr(at, end - at);
        SCOPED_TRACE(name);
        EXPECT_EQ(runReportTool("--settings " + folder + "/stats.cfg --report " + name + " --format csv").exitStatus, 0);
    }
}

TEST_F(ExportTest, TheCommandLineRefusesBadArgumentsAndUnreadableFiles) {
    const std::string settings = "--settings " + folder + "/stats.cfg";
    const struct {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "--settings and --report are needed"},
        {settings, 2, "--settings and --report are needed"},
        {settings + " --report", 2, "--report needs a value"},
        {settings + " --report Brief --colour red", 2, "unknown argument --colour"},
        {settings + " --report Brief --format xml", 2, "unknown format xml"},
        {settings + " --report Setup", 2, "no such report: Setup"},
        {settings + " --report Briefly", 2, "no such report: Briefly"},
        {settings + " --report RFR_1_Images", 2, "no such report: RFR_1_Images"},
        {settings + " --report Brief --from 2000-02-30", 2, "not a date of the form yyyy-mm-dd: 2000-02-30"},
        {settings + " --report Brief --to 1.1.2000", 2, "not a date of the form yyyy-mm-dd: 1.1.2000"},
        {settings + " --report Brief --to", 2, "--to needs a value"},
        {settings + " --report Brief --from 2000-01-02 --to 2000-01-01", 2,
         "From 2000-01-02 lies after To 2000-01-01: the period holds no date."},
        {"--settings " + folder + "/none.cfg --report Brief", 1, "cannot read the settings file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CgiResult result = runReportTool(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE(result.errorOutput.find(c.message), std::string::npos) << result.errorOutput;
        EXPECT_EQ(result.output, "");
    }
    // A log that cannot be opened: the report all the same, and a failing exit.
    ::mkdir((folder + "/logs/b.log").c_str(), 0755);
    const CgiResult partial = runReportTool(settings + " --report SCode --format csv");
    EXPECT_EQ(partial.exitStatus, 1);
    EXPECT_NE(partial.output.find("Status code report\r\n"), std::string::npos);
}

// A log folder that cannot be listed (here a path through a file) is the
// page's line, an error record, and a failing exit of the command line.
TEST_F(ExportTest, ALogFolderThatCannotBeListedIsAnErrorInEveryAnswer) {
    if (runsOnWindows()) GTEST_SKIP() << "a path through a file";
    writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/a.log/*.log\n");
    const std::string line = "<H3><P>Cannot read the log folder [" + folder + "/logs/a.log]: Not a directory</P></H3>";
    const Records records = {{"error", folder + "/logs/a.log", "Cannot read the log folder: Not a directory"},
                             {""},
                             {"Daily request summary"},
                             {"Date", "#", ""}};
    const std::string csvHead = expectedExportHead("text/csv; charset=utf-8", "quorvane-Brief.csv");
    EXPECT_NE(get("Action=Brief").output.find(line + "<PRE>"), std::string::npos);
    const CgiResult csv = get("Action=Brief&Format=csv");
    ASSERT_EQ(csv.output.substr(0, csvHead.size()), csvHead);
    EXPECT_EQ(readCsv(csv.output.substr(csvHead.size())), records);

    const std::string tool = "--settings " + folder + "/stats.cfg --report Brief";
    const CgiResult html = runReportTool(tool);
    EXPECT_EQ(html.exitStatus, 1);
    EXPECT_NE(html.output.find(line + "<PRE>"), std::string::npos);
    EXPECT_NE(html.errorOutput.find("the logs could not all be read"), std::string::npos) << html.errorOutput;
    const CgiResult toolCsv = runReportTool(tool + " --format csv");
    EXPECT_EQ(toolCsv.exitStatus, 1);
    EXPECT_EQ(readCsv(toolCsv.output), records);
}

}  // namespace
