// The administration pages through the real program: the Preferences form and
// its save into the settings file, and the three log deletion pages, with the
// access tokens masked where pages carry them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../gzip_bytes.h"
#include "cgi_harness.h"
#include "page_expect.h"

namespace {

const std::string kPassword = "Pa55-word";
const std::string kCredentials = "[Authentificate]\nAdminLogin=root\nAdminPassword=" + kPassword +
                                 "\nGuestLogin=visitor\nGuestPassword=secret\n";
const std::string kAdmin = "Login=root&Password=" + kPassword;
const std::string kScript = "/cgi-bin/stats.cgi";

// The text from behind `marker` (found from `from` on) up to the next of
// `stops`; empty when the marker is missing.
std::string valueAfter(const std::string& page, const std::string& marker, std::size_t from = 0,
                       const char* stops = "\"") {
    const std::size_t at = page.find(marker, from);
    if (at == std::string::npos) return "";
    const std::size_t start = at + marker.size();
    return page.substr(start, page.find_first_of(stops, start) - start);
}

// The page with every value behind `marker` replaced by "TOKEN".
std::string maskValues(std::string page, const std::string& marker) {
    for (std::size_t at = 0; (at = page.find(marker, at)) != std::string::npos;) {
        at += marker.size();
        page.replace(at, page.find_first_of("\"&", at) - at, "TOKEN");
    }
    return page;
}

// What the hidden Password fields and the frame address carry, masked.
std::string maskTokens(const std::string& page) {
    return maskValues(maskValues(page, "name=\"Password\" value=\""), "&Password=");
}

// The page with the digest of every shown_N field replaced by "DIGEST".
std::string maskDigests(std::string page) {
    for (std::size_t at = 0; (at = page.find("name=\"shown_", at)) != std::string::npos;) {
        at = page.find("value=\"", at) + 7;
        page.replace(at, page.find('"', at) - at, "DIGEST");
    }
    return page;
}

// An answer as the expected pages write it: tokens, digests and the foot's time masked.
std::string maskAnswer(const std::string& page) { return maskDigests(maskTokens(maskFooter(page))); }

// The value of the first hidden Password field after `from`.
std::string hiddenToken(const std::string& page, std::size_t from = 0) {
    return valueAfter(page, "name=\"Password\" value=\"", from);
}

// The value of key in section of an INI text, as the file holds it; nullopt
// when missing.
std::optional<std::string> iniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::string current;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
        } else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// The text a browser shows for an attribute value.
std::string unescapeHtml(std::string text) {
    for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&lt;", "<"},
                                            {"&gt;", ">"}, {"&amp;", "&"}})
        for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at)
            text.replace(at, entity.size(), character);
    return text;
}

// A value as a browser posts it in a form body.
std::string formEncode(const std::string& text) {
    std::string encoded;
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : c == ' ' ? std::string("+") : std::string(hex);
    }
    return encoded;
}

const std::string kSaved = "<H3><P>Settings saved.</P></H3>\r\n";

class AdminTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTempFolder(); }
    void TearDown() override { removeTree(folder); }

    CgiResult post(const std::string& body, const std::string& query = "") {
        return runCgi(folder + "/stats.cgi",
                      {{"QUERY_STRING", query},
                       {"SCRIPT_NAME", kScript},
                       {"CONTENT_LENGTH", std::to_string(body.size())}},
                      body);
    }
    CgiResult get(const std::string& query) {
        return runCgi(folder + "/stats.cgi", {{"QUERY_STRING", query}, {"SCRIPT_NAME", kScript}});
    }
    void writeSettings(const std::string& text) { writeTextFile(settingsPath(), text); }
    std::string settingsPath() const { return folder + "/stats.cfg"; }
    std::optional<std::string> stored(const std::string& section, const std::string& key) const {
        return iniValue(readTextFile(settingsPath()), section, key);
    }
    std::string logFolder() {
        const std::string logs = folder + "/logs";
        ::mkdir(logs.c_str(), 0755);
        return logs;
    }

    std::string folder;
};

// ---- the Preferences form, written out from its templates ----

enum RowKind { kHeading, kText, kPasswordInput, kLogFormat, kSeparator, kColumn, kChoice };

struct FormRow {
    const char* label;
    RowKind kind;
};

// Row N is stp_N.
const FormRow kFormRows[50] = {
    {"", kHeading},
    {"Admin area", kHeading},
    {"Log File Path", kText},
    {"Hoster Login URL", kText},
    {"Hoster Stop Log URL", kText},
    {"Hoster Start Log URL", kText},
    {"Admin username", kText},
    {"Admin password", kPasswordInput},
    {"Guest username", kText},
    {"Guest password", kPasswordInput},
    {"Settings", kHeading},
    {"Number of referers items", kText},
    {"Number of referers subitems", kText},
    {"Top N files/referers", kText},
    {"Ignore URLs", kText},
    {"HTML pages file mask", kText},
    {"Images file mask", kText},
    {"Archives file mask", kText},
    {"Text file mask", kText},
    {"HTML settings", kHeading},
    {"Report page title", kText},
    {"Text color", kText},
    {"Background color", kText},
    {"Link color", kText},
    {"Visited link color", kText},
    {"Hover link color", kText},
    {"Active link color", kText},
    {"Table border color", kText},
    {"Table header color", kText},
    {"Header file location", kText},
    {"Footer file location", kText},
    {"LOG file format", kLogFormat},
    {"Separator symbol", kSeparator},
    {"Date", kColumn},
    {"Time", kColumn},
    {"File", kColumn},
    {"Referer", kColumn},
    {"Status code", kColumn},
    {"Bytes transfered", kColumn},
    {"IP address", kColumn},
    {"Log format", kChoice},
    {"Columns from #Fields lines", kChoice},
    {"ClickHouse", kHeading},
    {"Reports read from", kChoice},
    {"ClickHouse URL", kText},
    {"ClickHouse database", kText},
    {"ClickHouse table", kText},
    {"ClickHouse user", kText},
    {"ClickHouse password (kept in plain text, as ClickHouse needs it)", kPasswordInput},
    {"This server's name", kText},
};

const std::string kSectionTable = "<table border=\"0\" width=\"100%\" cellspacing=\"2\" cellpadding=\"2\">\r\n";
const std::string kTableClosing = "</TABLE><BR>\r\n";

std::string sectionTitle(const std::string& title) {
    return "<P><BR></P><P><CENTER><H2>" + title + "</H2></CENTER></P>";
}

std::string labelHead(const std::string& label) {
    return "<TR><TD width=\"40%\" align=\"right\"><B>" + label + "</B></TD>\r\n<TD width=\"60%\" align=\"left\">";
}

std::string rowHead(int row) { return labelHead(kFormRows[row].label); }

// The hidden field beside row N, its digest masked.
std::string shownField(int row) {
    return "<input type=\"hidden\" name=\"shown_" + std::to_string(row) + "\" value=\"DIGEST\">";
}

// The end of row N's cell after its select.
std::string selectEnd(int row) { return "</select>" + shownField(row) + "</TD></TR>\r\n"; }

// An option the choices lack, offered as its number and selected.
std::string extraOption(int value) {
    return "<option selected value=\"" + std::to_string(value) + "\">" + std::to_string(value) + "</option>\r\n";
}

// The separator row with the option of code `selected` marked; a code that
// is no choice is added as one.
std::string separatorRow(int selected) {
    const std::pair<int, const char*> choices[] = {{32, "Space"}, {44, "Comma"}, {59, "Semicolon"}, {58, "Colon"}, {45, "Minus"}};
    std::string text = rowHead(32) + "<select name=\"stp_32\" size=\"1\">";
    bool offered = false;
    for (const auto& [code, name] : choices) {
        offered = offered || code == selected;
        text += std::string("<option") + (code == selected ? " selected" : "") + " value=\"" + std::to_string(code) +
                "\">" + name + "</option>\r\n";
    }
    return text + (offered ? "" : extraOption(selected)) + selectEnd(32);
}

// A column row offering `fields` (as escaped), with choice `selected` marked
// (-1 the blank one); a column beyond the fields is added as a choice.
std::string columnRow(int row, int selected, const std::vector<std::string>& fields) {
    std::string text = rowHead(row) + "<select name=\"stp_" + std::to_string(row) + "\" size=\"1\">" +
                       "<option" + (selected < 0 ? " selected" : "") + " value=\"-1\"> </option>\r\n";
    for (std::size_t n = 0; n < fields.size(); ++n)
        text += std::string("<option") + (static_cast<int>(n) == selected ? " selected" : "") + " value=\"" +
                std::to_string(n) + "\">" + fields[n] + "</option>\r\n";
    if (selected >= static_cast<int>(fields.size())) text += extraOption(selected);
    return text + selectEnd(row);
}

// The columns of rows 33 to 39 (nDate, nTime, nUrl, nReferer, nStatusCode,
// nBytesTransfered, nIP) when the file has none of them.
const int kDefaultColumns[7] = {0, 1, 6, 15, 8, 9, 2};

// What the text rows show for keys the file lacks: the program's defaults;
// the other rows (file, hoster pages, logins, file masks, include files) empty.
const std::map<int, std::string> kDefaultTexts = {
    {11, "5"},       {12, "10"},      {13, "20"},      {14, "."},       {20, "Quorvane"},
    {21, "black"},   {22, "#DFDFBF"}, {23, "brown"},   {24, "#000080"}, {25, "#CC0000"},
    {26, "blue"},    {27, "#7F7F00"}, {28, "#BFBF7F"},
};

// A choice row offering `choices` (value, name) with the one of value `selected` marked.
std::string choiceRow(int row, const std::vector<std::pair<std::string, std::string>>& choices,
                      const std::string& selected) {
    std::string text = rowHead(row) + "<select name=\"stp_" + std::to_string(row) + "\" size=\"1\">";
    for (const auto& [value, name] : choices)
        text += "<option" + std::string(value == selected ? " selected" : "") + " value=\"" + value + "\">" + name +
                "</option>\r\n";
    return text + selectEnd(row);
}

// The rows of the log format (40) and of AutoColumns (41), with the values selected.
std::string formatChoiceRows(const std::string& logFormat = "w3c", const std::string& autoColumns = "0") {
    return choiceRow(40, {{"w3c", "W3C fields"}, {"common", "Common (NCSA)"}, {"combined", "Combined (NCSA)"}},
                     logFormat) +
           choiceRow(41, {{"0", "Off"}, {"1", "On"}}, autoColumns);
}

// The log-format table: separator choice, rows 33 to 39 with their stored
// columns, then the format's choice rows.
std::string logFormatTable(int separator, const int (&columns)[7], const std::vector<std::string>& fields,
                           const std::string& choiceRows = formatChoiceRows()) {
    std::string text = kSectionTable + separatorRow(separator);
    for (int row = 33; row <= 39; ++row) text += columnRow(row, columns[row - 33], fields);
    return text + choiceRows + kTableClosing;
}

// Text row N showing `value` (as escaped); a password row always shows none
// and carries no digest.
std::string textRow(int row, const std::string& value) {
    const bool password = kFormRows[row].kind == kPasswordInput;
    return rowHead(row) + "<input type=\"" + (password ? "password" : "text") + "\" name=\"stp_" +
           std::to_string(row) + "\" size=\"50\" value=\"" + (password ? "" : value) + "\">" +
           (password ? "" : shownField(row)) + "</TD></TR>\r\n";
}

// The whole form: rows 1 to 30 with the texts shown (as escaped; the defaults
// of kDefaultTexts, else empty, when absent), then the log-format section's
// title and `logFormat`, then `clickHouse`, the section shown while the
// reports read from ClickHouse.
std::string expectedSetupForm(std::map<int, std::string> shown, const std::string& logFormat,
                              const std::string& login = "root", const std::string& clickHouse = "") {
    shown.insert(kDefaultTexts.begin(), kDefaultTexts.end());
    std::string text = "<form method=\"POST\" action=\"" + kScript + "\" target=\"_top\">\r\n"
                       "<input type=\"hidden\" name=\"Action\" value=\"Setup\">\r\n" +
                       expectedHiddenFields(login, "TOKEN");
    bool open = false;
    for (int row = 1; row <= 39; ++row) {
        const FormRow& entry = kFormRows[row];
        if (entry.kind == kHeading || entry.kind == kLogFormat) {
            if (open) text += kTableClosing;
            open = false;
            text += sectionTitle(entry.label);
            if (entry.kind == kLogFormat) {
                text += logFormat + clickHouse;
                break;
            }
            text += kSectionTable;
            open = true;
            continue;
        }
        const auto value = shown.find(row);
        text += textRow(row, value != shown.end() ? value->second : "");
    }
    return text + "<CENTER><input type=\"submit\" value=\" Update \"></CENTER>\r\n</form>\r\n";
}

// An admin's framed page: no elapsed time, the hidden fields carry the token.
std::string adminPage(int selectedRow, const std::string& body, const std::string& login, const Look& look) {
    return expectedPage({.selectedRow = selectedRow,
                         .credentials = expectedHiddenFields(login, "TOKEN"),
                         .body = body,
                         .elapsed = "&nbsp;",
                         .look = look,
                         .scriptPath = kScript});
}

std::string setupPage(const std::string& form, const Look& look = Look(), const std::string& login = "root") {
    return adminPage(8, form, login, look);
}

TEST_F(AdminTest, SaveStoresThePostedRowsAndTheAnswerShowsThem) {
    const std::string logs = logFolder();
    writeTextFile(logs + "/a.log", "#Fields: date time c-ip cs-uri\r\n2000-01-05 10:00:01 1.2.3.4 /a?b=<c>&\"d\"\r\n");
    writeTextFile(logs + "/b.log", "2001-01-01 never read\n");
    writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\nnDate=0\nnTime=7\nnIP=2\n[Settings]\nTopN=5\n");
    const CgiResult result =
        post(kAdmin + "&Action=Setup&stp_13=30&stp_20=My+%22stats%22&stp_14=a%26b;c&stp_33=1&stp_23=");

    EXPECT_EQ(stored("Settings", "TopN"), "30");
    EXPECT_EQ(stored("HTML", "PageTitle"), "My \"stats\"");
    EXPECT_EQ(stored("Settings", "IgnoreUrl"), "a&b;c");
    EXPECT_EQ(stored("LOG", "nDate"), "1");
    EXPECT_EQ(stored("HTML", "cLink"), "");  // posted empty: present and empty
    EXPECT_EQ(stored("Authentificate", "AdminPassword"), kPassword);  // not posted

    Look look;
    look.title = "My &quot;stats&quot;";
    look.cLink = "";
    const std::vector<std::string> fields = {"2000-01-05", "10:00:01", "1.2.3.4", "/a?b=&lt;c&gt;&amp;&quot;d&quot;"};
    // nTime and the defaults of nUrl, nReferer, nStatusCode and nBytesTransfered
    // lie beyond the sample's fields.
    const int columns[7] = {1, 7, 6, 15, 8, 9, 2};
    const std::string form = expectedSetupForm(
        {{2, logs + "/*.log"}, {6, "root"}, {8, "visitor"}, {13, "30"}, {14, "a&amp;b;c"},
         {20, "My &quot;stats&quot;"}, {23, ""}},
        logFormatTable(32, columns, fields));
    EXPECT_EQ(maskAnswer(result.output), setupPage(kSaved + form, look));
    EXPECT_EQ(result.exitStatus, 0);
}

// Whether a form posts its hidden shown_N digests, as a browser does, or only
// its stp_N rows, as a form saved before them or a script.
enum class Digests { kPosted, kLeftOut };

// What a browser posts for the form's rows as shown, in the page's order: each
// input's value and each choice's selected option, the first when none is;
// the rows of `typed` with the values typed in instead.
std::string formAsPosted(const std::string& page, Digests digests = Digests::kPosted,
                         const std::map<int, std::string>& typed = {}) {
    std::string body;
    for (std::size_t at = 0; (at = page.find(" name=\"", at)) != std::string::npos; ++at) {
        const std::string name = valueAfter(page, "name=\"", at);
        const bool row = name.rfind("stp_", 0) == 0;
        if (!row && (name.rfind("shown_", 0) != 0 || digests == Digests::kLeftOut)) continue;
        std::string value;
        if (page.compare(page.rfind('<', at), 7, "<select") == 0) {
            const std::size_t selected = page.find("<option selected", at);
            const std::size_t chosen = selected < page.find("</select>", at) ? selected : page.find("<option", at);
            value = valueAfter(page, "value=\"", chosen);
        } else {
            value = unescapeHtml(valueAfter(page, "value=\"", at));
        }
        if (row) {
            const auto change = typed.find(std::stoi(name.substr(4)));
            if (change != typed.end()) value = change->second;
        }
        body += "&" + name + "=" + formEncode(value);
    }
    return body;
}

TEST_F(AdminTest, PostingTheFormBackUnchangedLeavesTheFileAsItWas) {
    const std::string logs = logFolder();
    writeTextFile(logs + "/a.log", "skipped\n2000-01-05 10:00:01 1.2.3.4 /a\n");
    const std::string mask = "[LOG]\nFile=" + logs + "/*.log\n";
    const std::string files[] = {
        // Every colour, number and column missing: the form shows the defaults,
        // four columns of them beyond the sample's fields.
        kCredentials + mask,
        // Values that read as other than they stand, a separator and a column
        // the choices lack, present empty keys and CR LF line ends.
        "[Authentificate]\r\nAdminLogin=root\r\nAdminPassword=" + kPassword + "\r\n[LOG]\r\nFile=" + logs +
            "/*.log\r\ncSeparator=9\r\nnIP=-5\r\nnUrl=06\r\nnTime=\r\nUrl_Login=http://h/?a=1&b=2\r\n"
            "[Settings]\r\nTopN=\r\nReferers_Items=x\r\nIgnoreUrl=say \"hi\" & <go>;.gif\r\n"
            "[HTML]\r\nPageTitle=\r\ncText = red \r\n[FileType]\r\nImages=\r\n",
    };
    for (const std::string& before : files) {
        for (const Digests digests : {Digests::kPosted, Digests::kLeftOut}) {
            SCOPED_TRACE(before + (digests == Digests::kPosted ? "with" : "without") + " digests");
            writeSettings(before);
            const std::string page = post(kAdmin + "&Action=Setup").output;
            const std::string answer = post(kAdmin + "&Action=Setup" + formAsPosted(page, digests)).output;
            EXPECT_EQ(readTextFile(settingsPath()), before);
            std::string expected = maskAnswer(page);
            expected.insert(expected.find("<form method=\"POST\" action=\"" + kScript + "\" target=\"_top\">\r\n"
                                          "<input type=\"hidden\" name=\"Action\" value=\"Setup\">"),
                            kSaved);
            EXPECT_EQ(maskAnswer(answer), expected);
        }
    }
}

TEST_F(AdminTest, SaveFollowsTheRulesForStpParameters) {
    const std::string before = kCredentials + "[Settings]\nTopN=5\n[HTML]\nPageTitle=Old\n";
    struct Case {
        std::string body;   // after the admin's credentials and Action
        std::string query;
        std::string section, key;
        std::optional<std::string> expected;  // nullopt: the file stays byte for byte as it was
    } cases[] = {
        {"&stp_13=30", "", "Settings", "TopN", "30"},
        {"&STP_13=31", "", "Settings", "TopN", "31"},
        {"&xstp_13=30", "", "", "", std::nullopt},
        {"&stp_13%3D30", "", "", "", std::nullopt},         // the '=' must stand in the text itself
        {"", "stp_13+=30", "", "", std::nullopt},            // a space after the digits
        {"&stp_0=x&stp_42=x&stp_1=x&stp_10=x&stp_31=x&stp_=x&stp_x13=x&stp_99999999999999999999=x", "", "", "",
         std::nullopt},                                      // out of range, headings, no digits
        {"&stp_020=Leading+zeros", "", "HTML", "PageTitle", "Leading zeros"},
        {"&stp_13=1&stp_13=2", "stp_13=3", "Settings", "TopN", "3"},  // the last occurrence wins
        {"&stp_13=", "", "Settings", "TopN", ""},
        {"&stp_14=a%26b%3Dc;%25", "", "Settings", "IgnoreUrl", "a&b=c;%"},
        {"&stp_20=stp_13=9", "", "HTML", "PageTitle", "stp_13=9"},  // inside a value is no parameter
        {"&stp_20=one%0D%0Atwo%0Athree", "", "HTML", "PageTitle", "one  two three"},
        {"&stp_20=cut%00here", "", "HTML", "PageTitle", "cut"},
        {"&stp_13=7%00x&stp_20=after", "", "HTML", "PageTitle", "after"},  // %00 ends only its own value
        {"&stp_20=" + std::string(1100, 'x'), "", "HTML", "PageTitle", std::string(1023, 'x')},
        {"&stp_16=.gif;.png", "", "FileType", "Images", ".gif;.png"},
        {"&stp_7=&stp_9=", "", "", "", std::nullopt},        // empty passwords leave them as they are
        // A value the program already takes is not written, so a missing key stays missing.
        {"&stp_13=5&stp_13=+05+&stp_20=Old&stp_21=black&stp_11=5&stp_15=&stp_32=288&stp_33=0&stp_40=W3C&stp_41=0",
         "", "", "", std::nullopt},
        {"&stp_21=", "", "HTML", "cText", ""},               // the default black, now empty
        {"&stp_15=.htm", "", "FileType", "Html_Pages", ".htm"},
        {"&stp_32=44", "", "LOG", "cSeparator", "44"},
        {"&stp_36=-1", "", "LOG", "nReferer", "-1"},
        {"&stp_40=combined", "", "LOG", "LogFormat", "combined"},
        {"&stp_41=1", "", "LOG", "AutoColumns", "1"},
        // A shown_N that is no digest counts as none; one that is the digest of
        // neither the posted value nor the stored one is another save's change.
        {"&stp_20=New&shown_20=xyz", "", "HTML", "PageTitle", "New"},
        {"&stp_20=New&shown_20=00000000000000000", "", "HTML", "PageTitle", "New"},
        {"&stp_20=New&shown_20=0000000000000000", "", "", "", std::nullopt},
        {"&shown_20=0000000000000000", "", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " ? " + c.query);
        writeSettings(before);
        const CgiResult result = post(kAdmin + "&Action=Setup" + c.body, c.query);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.output.find("<input type=\"submit\" value=\" Update \">"), std::string::npos);
        if (!c.expected) {
            EXPECT_EQ(readTextFile(settingsPath()), before);
        } else {
            EXPECT_EQ(stored(c.section, c.key), c.expected);
        }
    }
}

// Admins A and B open the form; B saves a new title; A saves the form it
// opened with only TopN changed. A browser's form carries what each row
// showed, so A's save keeps B's title; a form without it (saved before the
// digests, or a script posting every row) writes every row that differs from
// the file, and B's title is lost as before.
TEST_F(AdminTest, SaveOfAnOlderFormKeepsTheRowsAnotherSaveChanged) {
    const std::string logs = logFolder();
    writeTextFile(logs + "/a.log", "skipped\n2000-01-05 10:00:01 1.2.3.4 /a\n");
    const std::string head = kCredentials + "[LOG]\nFile=" + logs + "/*.log\n[HTML]\n";
    const std::string before = head + "PageTitle=Old title\n";
    for (const auto& [digests, title] : {std::pair<Digests, std::string>{Digests::kPosted, "Title of B"},
                                         {Digests::kLeftOut, "Old title"}}) {
        SCOPED_TRACE(title);
        writeSettings(before);
        const std::string formOfA = post(kAdmin + "&Action=Setup").output;
        const std::string formOfB = post(kAdmin + "&Action=Setup").output;
        post(kAdmin + "&Action=Setup" + formAsPosted(formOfB, digests, {{20, "Title of B"}}));
        ASSERT_EQ(stored("HTML", "PageTitle"), "Title of B");

        const CgiResult answer = post(kAdmin + "&Action=Setup" + formAsPosted(formOfA, digests, {{13, "30"}}));
        EXPECT_EQ(readTextFile(settingsPath()), head + "PageTitle=" + title + "\n[Settings]\nTopN=30\n");
        Look look;
        look.title = title;
        const std::string form =
            expectedSetupForm({{2, logs + "/*.log"}, {6, "root"}, {8, "visitor"}, {13, "30"}, {20, title}},
                              logFormatTable(32, kDefaultColumns, {"2000-01-05", "10:00:01", "1.2.3.4", "/a"}));
        EXPECT_EQ(maskAnswer(answer.output), setupPage(kSaved + form, look));
    }
}

// A row this admin changed that another save changed meanwhile to something
// else: nothing of the save is stored, and the answer says which row and
// shows the values now stored, with which the next save goes through.
TEST_F(AdminTest, SaveThatMeetsAnotherSavesChangeOfTheSameRowStoresNothing) {
    const std::string before = kCredentials + "[HTML]\nPageTitle=Old title\n";
    const std::string kNoLog =
        "<H3><P>Cann't open file [] for reading</P><P>No such file or directory\r\n</P></H3>";
    struct Case {
        std::map<int, std::string> ofB, ofA;  // the rows each admin changes
        std::string notSaved;                 // the reason; empty: saved
        std::map<int, std::string> shown;     // what the answer then shows
    } cases[] = {
        {{{20, "Title of B"}},
         {{20, "Title of A"}, {13, "30"}},
         "another save changed Report page title meanwhile",
         {{20, "Title of B"}}},
        {{{20, "Title of B"}, {21, "red"}},
         {{20, "Title of A"}, {21, "blue"}, {13, "30"}},
         "another save changed Report page title and 1 other setting meanwhile",
         {{20, "Title of B"}, {21, "red"}}},
        {{{12, "7"}, {21, "red"}, {23, "green"}},
         {{12, "8"}, {21, "blue"}, {23, "navy"}},
         "another save changed Number of referers subitems and 2 other settings meanwhile",
         {{12, "7"}, {21, "red"}, {23, "green"}}},
        // Both made the same change, or the same number: nothing to overwrite.
        {{{20, "Same title"}, {13, "30"}}, {{20, "Same title"}, {13, "030"}, {11, "9"}}, "",
         {{20, "Same title"}, {13, "30"}, {11, "9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notSaved);
        writeSettings(before);
        const std::string formOfA = post(kAdmin + "&Action=Setup").output;
        const std::string formOfB = post(kAdmin + "&Action=Setup").output;
        post(kAdmin + "&Action=Setup" + formAsPosted(formOfB, Digests::kPosted, c.ofB));
        const std::string afterB = readTextFile(settingsPath());

        const CgiResult answer = post(kAdmin + "&Action=Setup" + formAsPosted(formOfA, Digests::kPosted, c.ofA));
        if (!c.notSaved.empty()) {
            EXPECT_EQ(readTextFile(settingsPath()), afterB);
        }
        Look look;
        std::map<int, std::string> shown = c.shown;
        shown.insert({{6, "root"}, {8, "visitor"}, {20, "Old title"}});
        look.title = shown[20];
        if (shown.count(21)) look.cText = shown[21];
        if (shown.count(23)) look.cLink = shown[23];
        const std::string message =
            c.notSaved.empty() ? kSaved : "<H3><P>Settings NOT saved: " + c.notSaved + "</P></H3>\r\n";
        EXPECT_EQ(maskAnswer(answer.output), setupPage(message + expectedSetupForm(shown, kNoLog), look));

        if (c.notSaved.empty()) continue;
        // The answer's form shows the rows as now stored: its save goes through.
        const std::string again =
            post(kAdmin + "&Action=Setup" + formAsPosted(answer.output, Digests::kPosted, c.ofA)).output;
        EXPECT_NE(again.find(kSaved), std::string::npos);
        for (const auto& [row, value] : c.ofA)
            EXPECT_NE(again.find("name=\"stp_" + std::to_string(row) + "\" size=\"50\" value=\"" + value + "\""),
                      std::string::npos)
                << row;
    }
}

TEST_F(AdminTest, ParameterAtTheStartOfTheBodyCounts) {
    writeSettings(kCredentials);
    post("stp_13=30&" + kAdmin + "&Action=Setup");
    EXPECT_EQ(stored("Settings", "TopN"), "30");
}

TEST_F(AdminTest, SaveBelowAdminStoresNothing) {
    const std::string before = kCredentials + "[Settings]\nTopN=5\n";
    for (const std::string& credentials : {std::string("Login=visitor&Password=secret"), std::string("Login=root&Password=wrong"),
                                           std::string("")}) {
        SCOPED_TRACE(credentials);
        writeSettings(before);
        const CgiResult result = post(credentials + "&Action=Setup&stp_13=30");
        EXPECT_EQ(readTextFile(settingsPath()), before);
        EXPECT_EQ(result.output.find("stp_"), std::string::npos);
    }
}

TEST_F(AdminTest, NewPasswordIsStoredAsItsHashAndWorksForTheNextLogin) {
    writeSettings(kCredentials);
    const std::string newPassword = "n3w&pass word";
    const CgiResult saved = post(kAdmin + "&Action=Setup&stp_7=n3w%26pass+word&stp_9=guest%21");
    const std::string file = readTextFile(settingsPath());
    const std::optional<std::string> admin = stored("Authentificate", "AdminPassword");
    const std::optional<std::string> guest = stored("Authentificate", "GuestPassword");
    ASSERT_TRUE(admin && guest);
    EXPECT_EQ(admin->rfind("$argon2id$", 0), 0u) << *admin;
    EXPECT_EQ(guest->rfind("$argon2id$", 0), 0u) << *guest;
    // Whole texts: three letters alone turn up in a random hash or token now and then.
    EXPECT_EQ(file.find(newPassword), std::string::npos);
    EXPECT_EQ(file.find("guest!"), std::string::npos);
    for (const std::string& spelling : {newPassword, std::string("n3w%26pass+word")})
        EXPECT_EQ(saved.output.find(spelling), std::string::npos) << spelling;

    // The token of the answer was made for the old password: it opens nothing now.
    const std::string oldToken = hiddenToken(saved.output);
    ASSERT_FALSE(oldToken.empty());
    EXPECT_EQ(post("Login=root&Password=" + oldToken + "&Action=Setup").output.find("stp_"), std::string::npos);
    EXPECT_EQ(post(kAdmin + "&Action=Setup").output.find("stp_"), std::string::npos);

    // The new password opens the form, and a save without it keeps the hash.
    const CgiResult next = post("Login=root&Password=n3w%26pass+word&Action=Setup&stp_7=&stp_13=9");
    EXPECT_NE(next.output.find("name=\"stp_7\""), std::string::npos);
    EXPECT_EQ(next.output.find(newPassword), std::string::npos);
    EXPECT_EQ(stored("Authentificate", "AdminPassword"), admin);
    EXPECT_EQ(stored("Settings", "TopN"), "9");
    const CgiResult asGuest = post("Login=visitor&Password=guest!&Action=Brief");
    EXPECT_NE(asGuest.output.find(expectedHiddenFields("visitor", hiddenToken(asGuest.output))), std::string::npos);
    EXPECT_FALSE(hiddenToken(asGuest.output).empty());
}

TEST_F(AdminTest, FormTokensAreNotThePassword) {
    writeSettings(kCredentials);
    const std::string page = post(kAdmin + "&Action=Setup").output;
    const std::size_t form = page.find("name=\"Action\" value=\"Setup\"");
    ASSERT_NE(form, std::string::npos);
    const std::string token = hiddenToken(page, form);
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(page.find(kPassword), std::string::npos);
    // The form's token carries the admin on to the next save.
    post("Login=root&Password=" + token + "&Action=Setup&stp_13=12");
    EXPECT_EQ(stored("Settings", "TopN"), "12");
}

// ---- the ClickHouse rows ----

const std::string kNoLogFile = "<H3><P>Cann't open file [] for reading</P><P>No such file or directory\r\n</P></H3>";
const std::string kClickHousePassword = "Ch-s3cret pw";

// The ClickHouse section: the source choice on clickhouse, rows 44 to 49
// showing `shown` (the defaults, else empty, when absent) and the password row empty.
std::string clickHouseSection(std::map<int, std::string> shown) {
    shown.insert({{45, "default"}, {46, "access_log"}, {47, "default"}});
    std::string text = sectionTitle("ClickHouse") + kSectionTable +
                       choiceRow(43, {{"files", "Log files"}, {"clickhouse", "ClickHouse"}}, "clickhouse");
    for (int row = 44; row <= 49; ++row) text += textRow(row, shown.count(row) ? shown[row] : "");
    return text + kTableClosing;
}

// Whether the password shows anywhere in the text, as typed or as posted.
void expectNoClickHousePassword(const std::string& text) {
    for (const std::string& spelling : {kClickHousePassword, formEncode(kClickHousePassword), std::string("s3cret")})
        EXPECT_EQ(text.find(spelling), std::string::npos) << spelling;
}

TEST_F(AdminTest, ClickHouseSectionShowsOnlyWhileTheReportsReadFromIt) {
    const std::string keys = "[ClickHouse]\nUrl=http://db:8123/\nUser=reader\nPassword=" + kClickHousePassword +
                             "\nServer=web1\n";
    const std::map<int, std::string> logins = {{6, "root"}, {8, "visitor"}};
    struct Case {
        std::string source;  // the LOG section's Source line; empty: none
        bool shown;
    } cases[] = {{"", false}, {"Source=files\n", false}, {"Source=elsewhere\n", false},
                 {"Source=clickhouse\n", true}, {"Source=ClickHouse\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        writeSettings(kCredentials + "[LOG]\n" + c.source + keys);
        const std::string page = post(kAdmin + "&Action=Setup").output;
        const std::string section =
            c.shown ? clickHouseSection({{44, "http://db:8123/"}, {47, "reader"}, {49, "web1"}}) : "";
        EXPECT_EQ(maskAnswer(page), setupPage(expectedSetupForm(logins, kNoLogFile, "root", section)));
        expectNoClickHousePassword(page);
    }
}

TEST_F(AdminTest, ClickHouseRowsAreStoredAsPostedAndThePasswordNeverShows) {
    const std::string before = kCredentials + "[LOG]\nSource=clickhouse\n[ClickHouse]\nPassword=old pw\n";
    writeSettings(before);
    const std::string form = post(kAdmin + "&Action=Setup").output;
    EXPECT_EQ(form.find("old pw"), std::string::npos);
    EXPECT_EQ(form.find("shown_48"), std::string::npos);

    // Posted back unchanged, the empty password included: the file stays as it was.
    post(kAdmin + "&Action=Setup" + formAsPosted(form));
    EXPECT_EQ(readTextFile(settingsPath()), before);

    const std::map<int, std::string> typed = {{44, "http://db:8123/"}, {45, "logs"},  {46, "hits"},
                                              {47, "reader"},          {48, kClickHousePassword + "&\"<x>"},
                                              {49, "web2"}};
    const CgiResult saved = post(kAdmin + "&Action=Setup" + formAsPosted(form, Digests::kPosted, typed));
    EXPECT_EQ(stored("ClickHouse", "Url"), "http://db:8123/");
    EXPECT_EQ(stored("ClickHouse", "Database"), "logs");
    EXPECT_EQ(stored("ClickHouse", "Table"), "hits");
    EXPECT_EQ(stored("ClickHouse", "User"), "reader");
    EXPECT_EQ(stored("ClickHouse", "Password"), kClickHousePassword + "&\"<x>");  // no hash: ClickHouse needs it
    EXPECT_EQ(stored("ClickHouse", "Server"), "web2");
    const std::map<int, std::string> shownNow = {{44, "http://db:8123/"}, {45, "logs"}, {46, "hits"},
                                                 {47, "reader"},          {49, "web2"}};
    const std::map<int, std::string> logins = {{6, "root"}, {8, "visitor"}};
    EXPECT_EQ(maskAnswer(saved.output),
              setupPage(kSaved + expectedSetupForm(logins, kNoLogFile, "root", clickHouseSection(shownNow))));
    expectNoClickHousePassword(saved.output);

    // An empty password keeps the stored one, whatever else changes.
    const CgiResult next =
        post(kAdmin + "&Action=Setup" + formAsPosted(saved.output, Digests::kPosted, {{49, "web3"}}));
    EXPECT_EQ(stored("ClickHouse", "Password"), kClickHousePassword + "&\"<x>");
    EXPECT_EQ(stored("ClickHouse", "Server"), "web3");
    expectNoClickHousePassword(next.output);

    // Switched back to the files, the form is the one without the section.
    const CgiResult files =
        post(kAdmin + "&Action=Setup" + formAsPosted(next.output, Digests::kPosted, {{43, "files"}}));
    EXPECT_EQ(stored("LOG", "Source"), "files");
    EXPECT_EQ(maskAnswer(files.output), setupPage(kSaved + expectedSetupForm(logins, kNoLogFile)));
    expectNoClickHousePassword(files.output);
}

// The ClickHouse rows carry digests as the others do; the password carries
// none, so that the last password posted is the one stored.
TEST_F(AdminTest, ClickHouseRowsMeetAnotherSavesChangeAsTheOtherRowsDo) {
    struct Case {
        std::map<int, std::string> ofB, ofA;  // the rows each admin changes
        std::string notSaved;                 // the reason; empty: saved
        std::string table, password;          // what the file then holds
    } cases[] = {
        {{{46, "of_b"}}, {{46, "of_a"}}, "another save changed ClickHouse table meanwhile", "of_b", "old pw"},
        {{{46, "of_b"}}, {{47, "user_a"}}, "", "of_b", "old pw"},
        {{{48, "pw of B"}}, {{48, "pw of A"}}, "", "access_log", "pw of A"},
        {{{48, "pw of B"}}, {{46, "of_a"}}, "", "of_a", "pw of B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notSaved + c.table + c.password);
        writeSettings(kCredentials + "[LOG]\nSource=clickhouse\n[ClickHouse]\nPassword=old pw\n");
        const std::string formOfA = post(kAdmin + "&Action=Setup").output;
        const std::string formOfB = post(kAdmin + "&Action=Setup").output;
        post(kAdmin + "&Action=Setup" + formAsPosted(formOfB, Digests::kPosted, c.ofB));
        const std::string afterB = readTextFile(settingsPath());

        const CgiResult answer = post(kAdmin + "&Action=Setup" + formAsPosted(formOfA, Digests::kPosted, c.ofA));
        if (c.notSaved.empty()) {
            EXPECT_NE(answer.output.find(kSaved), std::string::npos);
        } else {
            EXPECT_NE(answer.output.find("<H3><P>Settings NOT saved: " + c.notSaved + "</P></H3>\r\n"),
                      std::string::npos);
            EXPECT_EQ(readTextFile(settingsPath()), afterB);
        }
        EXPECT_EQ(stored("ClickHouse", "Table").value_or("access_log"), c.table);
        EXPECT_EQ(stored("ClickHouse", "Password"), c.password);
        for (const char* password : {"old pw", "pw of A", "pw of B"})
            EXPECT_EQ(answer.output.find(password), std::string::npos) << password;
    }
}

// Fifteen admins press Update at the same moment, each with a different row:
// every answer reports its value saved, so the file must hold all fifteen.
TEST_F(AdminTest, ConcurrentSavesLoseNoUpdate) {
    const std::pair<int, std::pair<const char*, const char*>> rows[] = {
        {11, {"Settings", "Referers_Items"}}, {12, {"Settings", "Referers_SubItems"}}, {13, {"Settings", "TopN"}},
        {14, {"Settings", "IgnoreUrl"}},      {15, {"FileType", "Html_Pages"}},       {16, {"FileType", "Images"}},
        {17, {"FileType", "Archives"}},       {18, {"FileType", "Text"}},             {20, {"HTML", "PageTitle"}},
        {21, {"HTML", "cText"}},              {22, {"HTML", "cBody"}},                {23, {"HTML", "cLink"}},
        {24, {"HTML", "cVisited"}},           {25, {"HTML", "cHover"}},               {26, {"HTML", "cActive"}},
    };
    constexpr int kRounds = 5;
    const auto valueOf = [](int round, int row) { return std::to_string(round) + "-" + std::to_string(row); };
    writeSettings(kCredentials);
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> writers;
        for (const auto& [row, key] : rows) {
            const std::string value = valueOf(round, row);
            const pid_t writer = fork();
            if (writer == 0) {
                close(start[1]);
                char byte;
                while (read(start[0], &byte, 1) > 0) {
                }
                const std::string page = post(kAdmin + "&Action=Setup&stp_" + std::to_string(row) + "=" + value).output;
                const bool shown = page.find("name=\"stp_" + std::to_string(row) + "\" size=\"50\" value=\"" + value +
                                             "\"") != std::string::npos;
                _exit(shown && page.find("NOT saved") == std::string::npos ? 0 : 1);
            }
            writers.push_back(writer);
        }
        close(start[0]);
        close(start[1]);  // all writers go at once
        for (const pid_t writer : writers) {
            int status = 0;
            waitpid(writer, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an answer did not show its save";
        }
        for (const auto& [row, key] : rows)
            if (stored(key.first, key.second) != valueOf(round, row)) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << kRounds * 15 << " saves";
    EXPECT_EQ(stored("Authentificate", "AdminPassword"), kPassword);
}

// Two program names whose settings files are one file through a symbolic
// link: an admin of each presses Update at the same moment, each with a row of
// its own, round after round; the file holds both rows after every round.
TEST_F(AdminTest, SavesThroughTwoProgramNamesOfOneFileLoseNoUpdate) {
    if (runsOnWindows()) GTEST_SKIP() << "symbolic links";
    constexpr int kRounds = 40;
    const struct {
        const char* program;
        int row;
        const char* section;
        const char* key;
    } writers[] = {{"stats.cgi", 13, "Settings", "TopN"}, {"other.cgi", 20, "HTML", "PageTitle"}};
    writeSettings(kCredentials);
    ASSERT_EQ(::symlink("stats.cfg", (folder + "/other.cfg").c_str()), 0);
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> children;
        for (const auto& writer : writers) {
            const std::string body =
                kAdmin + "&Action=Setup&stp_" + std::to_string(writer.row) + "=" + std::to_string(round);
            const pid_t child = fork();
            if (child == 0) {
                close(start[1]);
                char byte;
                while (read(start[0], &byte, 1) > 0) {
                }
                const std::string page = runCgi(folder + "/" + writer.program,
                                                {{"QUERY_STRING", ""},
                                                 {"SCRIPT_NAME", std::string("/cgi-bin/") + writer.program},
                                                 {"CONTENT_LENGTH", std::to_string(body.size())}},
                                                body)
                                             .output;
                _exit(page.find("NOT saved") == std::string::npos ? 0 : 1);
            }
            children.push_back(child);
        }
        close(start[0]);
        close(start[1]);  // both go at once
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
        }
        for (const auto& writer : writers)
            if (stored(writer.section, writer.key) != std::to_string(round)) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * kRounds << " saves";
    EXPECT_FALSE(fileExists(folder + "/other.cfg.lock"));
}

// A save that cannot be made says so where the form starts, above the form
// showing the values still stored.
TEST_F(AdminTest, FailedSaveSaysSoAboveTheForm) {
    if (runsOnWindows()) GTEST_SKIP() << "the lock is held with flock, which Windows' locks do not see";
    const std::string before = kCredentials + "[Settings]\nTopN=5\n";
    writeSettings(before);
    writeTextFile(settingsPath() + ".lock", "");
    const int lock = ::open((settingsPath() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);  // another save, holding on
    const CgiResult result = post(kAdmin + "&Action=Setup&stp_13=30");
    ::close(lock);

    EXPECT_EQ(readTextFile(settingsPath()), before);
    const std::string form = expectedSetupForm(
        {{6, "root"}, {8, "visitor"}, {13, "5"}},
        "<H3><P>Cann't open file [] for reading</P><P>No such file or directory\r\n</P></H3>");
    const std::string expected = setupPage("<H3><P>Settings NOT saved: the settings file is busy</P></H3>\r\n" + form);
    EXPECT_EQ(maskAnswer(result.output), expected);
}

// A settings file that is a link (here two, the second relative to the
// first's folder): the save replaces the file at the end, keeping its mode and
// owner, and the links stay as they were.
TEST_F(AdminTest, SaveThroughLinksReplacesTheTargetAndKeepsTheLinks) {
    if (runsOnWindows()) GTEST_SKIP() << "symbolic links";
    const std::string conf = folder + "/conf";
    ASSERT_EQ(::mkdir(conf.c_str(), 0755), 0);
    const std::string target = conf + "/real.cfg";
    writeTextFile(target, kCredentials + "[Settings]\nTopN=5\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);  // a file root does not own
    }
    struct stat old;
    ASSERT_EQ(::stat(target.c_str(), &old), 0);
    ASSERT_EQ(::symlink("real.cfg", (conf + "/mid.cfg").c_str()), 0);
    ASSERT_EQ(::symlink("conf/mid.cfg", settingsPath().c_str()), 0);

    const CgiResult result = post(kAdmin + "&Action=Setup&stp_13=30");
    EXPECT_NE(result.output.find("name=\"stp_13\" size=\"50\" value=\"30\""), std::string::npos);
    EXPECT_EQ(result.output.find("NOT saved"), std::string::npos);

    EXPECT_EQ(readTextFile(target), kCredentials + "[Settings]\nTopN=30\n");
    struct stat now;
    ASSERT_EQ(::lstat(target.c_str(), &now), 0);
    EXPECT_TRUE(S_ISREG(now.st_mode));
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    for (const auto& [link, text] : {std::pair<std::string, std::string>{settingsPath(), "conf/mid.cfg"},
                                     {conf + "/mid.cfg", "real.cfg"}}) {
        char shown[64] = "";
        EXPECT_EQ(::readlink(link.c_str(), shown, sizeof shown - 1), static_cast<ssize_t>(text.size())) << link;
        EXPECT_EQ(std::string(shown), text);
    }
}

// A log of numbered 64-byte lines ("L00000" and a 57-character field) cut to
// exactly `size` bytes.
std::string numberedLog(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        char number[16];
        std::snprintf(number, sizeof number, "L%05d", line);
        text += std::string(number) + " " + std::string(56, 'f') + "\n";
    }
    text.resize(size);
    return text;
}

TEST_F(AdminTest, SampleLineIsTheFirstWholeLineAfterAPointBeforeTheMiddle) {
    const std::string logs = logFolder();
    writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\nnDate=0\n");
    struct Case {
        std::size_t size;
        int sampleLine;  // position 0 skips line 0; position 2048 skips line 32
    } cases[] = {
        {4095, 1}, {4096, 33}, {4097, 33}, {4098, 1}, {8191, 1}, {8192, 33}, {1000000, 7781},  // 497,952 lies in line 7780
    };
    // A compressed log gives the line of its data, whose size sets the point.
    for (const bool compressed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.size) + (compressed ? " compressed" : ""));
            const std::string text = numberedLog(c.size);
            writeTextFile(logs + "/a.log", compressed ? gzipMember(text) : text);
            const std::string page = maskDigests(post(kAdmin + "&Action=Setup").output);
            char number[16];
            std::snprintf(number, sizeof number, "L%05d", c.sampleLine);
            EXPECT_NE(page.find(columnRow(33, 0, {number, std::string(56, 'f')})), std::string::npos);
        }
    }
}

TEST_F(AdminTest, SampleSkipsCommentsAndBlankLines) {
    const std::string logs = logFolder();
    writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\n");
    struct Case {
        std::string log;
        std::vector<std::string> fields;
    } cases[] = {
        {"skipped\n#comment\n\n \t \r\nx y\nz\n", {"x", "y"}},
        {"skipped\n#comment\nlast  line", {"last", "line"}},  // the unfinished last line
        {"skipped\n#comment\n\n", {}},
        {"skipped\n#unfinished comment", {}},
        {"only line\n", {}},
        {"", {}},
        {"skipped\n  lead\ttab x\n", {"lead", "x"}},  // a tab ends a field's text but separates nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        writeTextFile(logs + "/a.log", c.log);
        const std::string page = maskDigests(post(kAdmin + "&Action=Setup").output);
        EXPECT_NE(page.find(logFormatTable(32, kDefaultColumns, c.fields)), std::string::npos) << page;
    }
}

TEST_F(AdminTest, SeparatorChoiceMarksTheLoadedSeparator) {
    const std::string logs = logFolder();
    writeTextFile(logs + "/a.log", "skipped\na,b c;d\n");
    struct Case {
        std::string setting;
        int selected;
        std::vector<std::string> fields;
    } cases[] = {
        {"", 32, {"a,b", "c;d"}},
        {"cSeparator=44\n", 44, {"a", "b"}},    // white space still ends a field's text
        {"cSeparator=300\n", 44, {"a", "b"}},   // low 8 bits
        {"cSeparator=59\n", 59, {"a,b", "d"}},
        {"cSeparator=9\n", 9, {"a,b"}},         // a tab is no choice: added as its code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\n" + c.setting);
        const std::string page = maskDigests(post(kAdmin + "&Action=Setup").output);
        EXPECT_NE(page.find(logFormatTable(c.selected, kDefaultColumns, c.fields)), std::string::npos) << page;
    }
    // The posted code is stored as it is.
    post(kAdmin + "&Action=Setup&stp_32=59");
    EXPECT_EQ(stored("LOG", "cSeparator"), "59");
}

// The log-format table of the common and combined formats: the line that
// says the format sets the columns, then the format's choice rows.
std::string ncsaFormatTable(const std::string& format, const std::string& choiceRows) {
    return kSectionTable + "<TR><TD colspan=\"2\" align=\"center\">The columns are set by the log format (" + format +
           ").</TD></TR>\r\n" + choiceRows + kTableClosing;
}

TEST_F(AdminTest, FormatChoicesMarkTheStoredValues) {
    const std::string logs = logFolder();
    writeTextFile(logs + "/a.log", "skipped\na b\n");
    struct Case {
        std::string setting;
        std::string extra40, extra41;  // an option added for a stored value that is no choice
        std::string logFormat, autoColumns;
        std::string ncsa;  // the NCSA format that sets the columns; empty: W3C, with the column choices
    } cases[] = {
        {"LogFormat=combined\nAutoColumns=1\n", "", "", "combined", "1", "combined"},  // no #Fields lines read
        {"LogFormat=COMMON\n", "", "", "common", "0", "common"},  // a choice in another letter case is that choice
        {"LogFormat=\nAutoColumns=\n", "", "", "w3c", "0", ""},  // empty: the defaults
        {"LogFormat=x<y\nAutoColumns=7\n", "x&lt;y", "7", "", "", ""},  // unknown is W3C; only 1 is on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\n" + c.setting);
        const std::string page = maskDigests(post(kAdmin + "&Action=Setup").output);
        std::string rows = formatChoiceRows(c.logFormat, c.autoColumns);
        const auto addOption = [&](int row, const std::string& value) {
            if (value.empty()) return;
            const std::string closing = "</select>";
            const std::size_t at = rows.find(closing, rows.find("stp_" + std::to_string(row)));
            rows.insert(at, "<option selected value=\"" + value + "\">" + value + "</option>\r\n");
        };
        addOption(40, c.extra40);
        addOption(41, c.extra41);
        const std::string table =
            c.ncsa.empty() ? logFormatTable(32, kDefaultColumns, {"a", "b"}, rows) : ncsaFormatTable(c.ncsa, rows);
        EXPECT_NE(page.find(sectionTitle("LOG file format") + table + "<CENTER>"), std::string::npos) << page;
    }
}

// The common and combined formats read no separator or columns: the form
// says so in their place and posts none of them, so a save, switching back to
// W3C included, leaves them as they are stored.
TEST_F(AdminTest, CommonAndCombinedFormatsSayTheySetTheColumns) {
    const std::string logs = logFolder();
    writeTextFile(logs + "/a.log", "skipped\n1.2.3.4 - - [05/Jan/2000:10:00:01 +0000] \"GET /a HTTP/1.1\" 200 5\n");
    for (const std::string format : {"common", "combined"}) {
        SCOPED_TRACE(format);
        writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\nLogFormat=" + format +
                      "\ncSeparator=44\nnDate=3\n");
        const std::string page = maskDigests(post(kAdmin + "&Action=Setup").output);
        EXPECT_NE(page.find(sectionTitle("LOG file format") + ncsaFormatTable(format, formatChoiceRows(format)) +
                            "<CENTER>"),
                  std::string::npos)
            << page;
        EXPECT_EQ(page.find("stp_33"), std::string::npos);

        const std::string answer =
            maskDigests(post(kAdmin + "&Action=Setup" + formAsPosted(page, Digests::kPosted, {{40, "w3c"}})).output);
        EXPECT_EQ(stored("LOG", "LogFormat"), "w3c");
        EXPECT_EQ(stored("LOG", "cSeparator"), "44");
        EXPECT_EQ(stored("LOG", "nDate"), "3");
        EXPECT_EQ(stored("LOG", "nTime"), std::nullopt);
        // A comma parts no field of the line, and white space ends a field's text.
        const int columns[7] = {3, 1, 6, 15, 8, 9, 2};
        EXPECT_NE(answer.find(kSaved), std::string::npos);
        EXPECT_NE(answer.find(logFormatTable(44, columns, {"1.2.3.4"})), std::string::npos) << answer;
    }
}

// With AutoColumns on, the section ends with the field each column takes from
// the last "#Fields:" line among the comments that open the sample file.
TEST_F(AdminTest, AutoColumnsShowsTheFieldsTheFieldsLineMaps) {
    const std::string logs = logFolder();
    writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\nAutoColumns=1\n");
    struct Case {
        std::string log;
        std::string mapping;
    } cases[] = {
        {"#Software: IIS\n#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes\n"
         "2000-01-05 10:00:01 1.2.3.4 GET /a 200 5\n",
         "Date: date, Time: time, File: cs-uri-stem, Referer: none, Status code: sc-status, "
         "Bytes transfered: sc-bytes, IP address: c-ip"},
        // The names in the line's own letter case; cs-uri-stem gives the file before cs-uri does.
        {"#Fields:\tDATE cs-uri  cs-uri-stem cs(referer)\nx\n",
         "Date: DATE, Time: none, File: cs-uri-stem, Referer: cs(referer), Status code: none, "
         "Bytes transfered: none, IP address: none"},
        {"\n#Fields: date\n#Version: 1.0\n\n#Fields: time\nx\n",
         "Date: none, Time: time, File: none, Referer: none, Status code: none, Bytes transfered: none, "
         "IP address: none"},
        {"#Fields: c-ip", "Date: none, Time: none, File: none, Referer: none, Status code: none, "
                          "Bytes transfered: none, IP address: c-ip"},  // the unfinished last line
        {"x y\n#Fields: date time\n", "none at the start of the log file"},
        {"", "none at the start of the log file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        writeTextFile(logs + "/a.log", c.log);
        const std::string page = maskDigests(post(kAdmin + "&Action=Setup").output);
        EXPECT_NE(page.find(formatChoiceRows("w3c", "1") + labelHead("Columns of the #Fields line") + c.mapping +
                            "</TD></TR>\r\n" + kTableClosing + "<CENTER>"),
                  std::string::npos)
            << page;
    }
}

TEST_F(AdminTest, UnreadableSampleFileLeavesTheSectionWithItsOpenError) {
    const std::string mask = folder + "/nowhere/*.log";
    writeSettings(kCredentials + "[LOG]\nFile=" + mask + "\n");
    const std::string page = maskAnswer(post(kAdmin + "&Action=Setup").output);
    const std::string section =
        "<H3><P>Cann't open file [" + mask + "] for reading</P><P>No such file or directory\r\n</P></H3>";
    EXPECT_EQ(page, setupPage(expectedSetupForm({{2, mask}, {6, "root"}, {8, "visitor"}}, section)));
}

// ---- log deletion ----

std::string buttonBar(const std::vector<std::string>& cells) {
    std::string text = "<center><table border=\"0\"><tr>\r\n";
    for (const std::string& cell : cells) text += "<td align=\"center\">" + cell + "</td>\r\n";
    return text + "</tr></table></center>\r\n";
}

std::string hosterButton(const std::string& url, const std::string& caption) {
    return "<form method=\"GET\" action=\"" + url + "\" target=\"xBOTTOM\"><input type=\"submit\" value=\" " + caption +
           " \"></form>";
}

std::string deleteButton(const std::string& login) {
    return "<form method=\"POST\" action=\"" + kScript + "?Action=Delete_2\" target=\"xBOTTOM\"><input type=\"submit\" "
           "value=\" Delete Log \"><input type=\"hidden\" name=\"Action\" value=\"Delete_2\"><input type=\"hidden\" "
           "name=\"Login\" value=\"" + login + "\"><input type=\"hidden\" name=\"Password\" value=\"TOKEN\"></form>";
}

std::string buttonPage(const std::string& bar, const std::string& login, const Look& look = Look()) {
    return adminPage(9, bar, login, look);
}

const std::string kErased = "<P><BR></P><CENTER><H3>The log was successfully erased.</H3></CENTER>\r\n";

std::string deletionPage(const std::string& messages, const std::string& cBody = "#DFDFBF") {
    return expectedResponseHead() + "<html>\r\n<body bgcolor=\"" + cBody +
           "\">\r\n" + messages + "</body>\r\n</html>\r\n";
}

TEST_F(AdminTest, DeletionRunsFromFramesetThroughButtonsToTheResult) {
    const std::string logs = logFolder();
    for (const char* name : {"a.log", "c.log", "d.log", "keep.txt"}) writeTextFile(logs + "/" + name, "x\n");
    ASSERT_EQ(::mkdir((logs + "/b.log").c_str(), 0755), 0);  // a directory that matches
    ASSERT_EQ(::mkdir((logs + "/sub").c_str(), 0755), 0);
    writeTextFile(logs + "/sub/e.log", "x\n");
    writeSettings("[Authentificate]\nAdminLogin=r&t \"o\"\nAdminPassword=" + kPassword +
                  "\nGuestLogin=visitor\nGuestPassword=secret\n[LOG]\nFile=" + logs +
                  "/*.log\nUrl_Login=http://hoster/login?u=1&v=2\nUrl_Start=http://hoster/start\n"
                  "Url_Bottom=http://hoster/home\n[HTML]\ncBody=#FFFFFF\n");
    std::vector<std::string> responses;

    const CgiResult frameset = post("Login=r%26t+%22o%22&Password=" + kPassword + "&Action=Delete");
    responses.push_back(frameset.output);
    EXPECT_EQ(maskTokens(frameset.output),
              expectedResponseHead() + "<html>\r\n"
              "<head><title>Delete</title></head>\r\n"
              "<frameset frameborder=\"1\" framespacing=\"1\" border=\"1\" rows=\"25%,*\">\r\n"
              "  <frame name=\"xTOP\" src=\"" + kScript + "?Action=Delete_1&Login=r%26t%20%22o%22&Password=TOKEN\" "
              "scrolling=\"Auto\">\r\n"
              "  <frame name=\"xBOTTOM\" src=\"http://hoster/home\" scrolling=\"Auto\">\r\n</frameset>\r\n</html>\r\n");

    // The top frame loads its address as it stands.
    const std::size_t top = frameset.output.find("src=\"/cgi-bin/stats.cgi?");
    ASSERT_NE(top, std::string::npos);
    const std::size_t query = top + std::strlen("src=\"/cgi-bin/stats.cgi?");
    const CgiResult buttons = get(frameset.output.substr(query, frameset.output.find('"', query) - query));
    responses.push_back(buttons.output);
    const std::string login = "r&amp;t &quot;o&quot;";
    const std::string bar = buttonBar({hosterButton("http://hoster/login?u=1&amp;v=2", "Login"), deleteButton(login),
                                       hosterButton("http://hoster/start", "Start Logging")});
    Look look;
    look.cBody = "#FFFFFF";
    EXPECT_EQ(maskAnswer(buttons.output), buttonPage(bar, login, look));

    // The Delete Log button posts its hidden fields.
    const std::size_t form = buttons.output.find("target=\"xBOTTOM\"><input type=\"submit\" value=\" Delete Log");
    ASSERT_NE(form, std::string::npos);
    const std::string token = hiddenToken(buttons.output, form);
    const CgiResult deleted = post("Action=Delete_2&Login=r%26t+%22o%22&Password=" + token, "Action=Delete_2");
    responses.push_back(deleted.output);
    EXPECT_EQ(deleted.output, deletionPage(kErased +
                                               "<H3><P>Cann't delete log</P><P>\r\nIs a directory\r\n</P></H3><BR>\r\n" +
                                               kErased + kErased,
                                           "#FFFFFF"));
    for (const char* gone : {"a.log", "c.log", "d.log"}) EXPECT_FALSE(fileExists(logs + "/" + gone)) << gone;
    for (const char* kept : {"b.log", "keep.txt", "sub/e.log"}) EXPECT_TRUE(fileExists(logs + "/" + kept)) << kept;

    for (const std::string& response : responses) EXPECT_EQ(response.find(kPassword), std::string::npos);
}

TEST_F(AdminTest, ButtonBarShowsTheHosterButtonsThatAreSet) {
    struct Case {
        std::string urls;
        std::vector<std::string> cells;
    } cases[] = {
        {"", {deleteButton("root")}},
        {"Url_Login=\nUrl_Stop=http://h/stop\n", {hosterButton("http://h/stop", "Stop Logging"), deleteButton("root")}},
        {"Url_Start=http://h/start\nUrl_Stop=http://h/stop\nUrl_Login=http://h/login\n",
         {hosterButton("http://h/login", "Login"), hosterButton("http://h/stop", "Stop Logging"), deleteButton("root"),
          hosterButton("http://h/start", "Start Logging")}},
        // Only http, https and relative addresses are buttons, written as attribute values.
        {"Url_Login=javascript:alert(1)\nUrl_Stop= JaVa\tScript:x\nUrl_Start=/start\"><b>?a=1&b=2\n",
         {deleteButton("root"), hosterButton("/start&quot;&gt;&lt;b&gt;?a=1&amp;b=2", "Start Logging")}},
        {"Url_Login=data:text/html,x\nUrl_Stop=HTTPS://h/stop\n",
         {hosterButton("HTTPS://h/stop", "Stop Logging"), deleteButton("root")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls);
        writeSettings(kCredentials + "[LOG]\n" + c.urls);
        const CgiResult result = post(kAdmin + "&Action=delete_1");
        EXPECT_EQ(maskAnswer(result.output), buttonPage(buttonBar(c.cells), "root"));
    }
}

TEST_F(AdminTest, FramesetWithoutUrlBottomShowsTheHomePage) {
    writeSettings(kCredentials);
    const std::string page = post(kAdmin + "&Action=Delete_0").output;
    EXPECT_NE(page.find("<frame name=\"xBOTTOM\" src=\"https://quorvane.example/\" scrolling=\"Auto\">"),
              std::string::npos);
    EXPECT_NE(page.find("?Action=Delete_1&Login=root&Password="), std::string::npos);
    EXPECT_EQ(page.find(kPassword), std::string::npos);
}

TEST_F(AdminTest, FramesetUrlBottomThatIsNoLinkShowsTheHomePage) {
    struct Case {
        std::string url;
        std::string src;
    } cases[] = {
        {"javascript:alert(1)", "https://quorvane.example/"},
        {"vbscript:x", "https://quorvane.example/"},
        {"/hoster?a=1&b=\"2\"", "/hoster?a=1&amp;b=&quot;2&quot;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        writeSettings(kCredentials + "[LOG]\nUrl_Bottom=" + c.url + "\n");
        const std::string page = post(kAdmin + "&Action=Delete_0").output;
        EXPECT_NE(page.find("<frame name=\"xBOTTOM\" src=\"" + c.src + "\" scrolling=\"Auto\">\r\n</frameset>"),
                  std::string::npos)
            << page;
    }
}

TEST_F(AdminTest, DeletionKeepsTheProgramsOwnFilesAndAllButFilesAndLinks) {
    if (runsOnWindows()) GTEST_SKIP() << "symbolic links, hard links and FIFOs";
    // The mask takes everything in the program's own folder, spelt through
    // "..". The companions of the settings file stand there as the program
    // would make them; copy.log is a hard link of the settings file.
    const std::string leaf = folder.substr(folder.rfind('/') + 1);
    writeSettings(kCredentials + "[LOG]\nFile=" + folder + "/../" + leaf + "/*\n");
    writeTextFile(folder + "/stats.cgi", "the program");
    writeTextFile(folder + "/stats.cfg.key", std::string(32, 'k'));
    ::chmod((folder + "/stats.cfg.key").c_str(), 0600);
    const std::vector<std::string> companions = {"Ab12Cd", "key", "lock", "slot1", "slot2", "used"};
    for (const std::string& companion : companions)
        if (companion != "key") writeTextFile(folder + "/stats.cfg." + companion, "");
    for (const char* name : {"a.log", "b.log", "stats.cfgx"}) writeTextFile(folder + "/" + name, "x\n");
    ASSERT_EQ(::link(settingsPath().c_str(), (folder + "/copy.log").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    writeTextFile(folder + "/sub/target.log", "kept\n");
    ASSERT_EQ(::symlink("sub/target.log", (folder + "/link.log").c_str()), 0);
    ASSERT_EQ(::symlink("stats.cfg", (folder + "/cfglink.log").c_str()), 0);
    const std::string settingsBefore = readTextFile(settingsPath());

    const auto failure = [](const std::string& reason) {
        return "<H3><P>Cann't delete log</P><P>\r\n" + reason + "\r\n</P></H3><BR>\r\n";
    };
    const std::string folderFailure = failure("Is a directory");
    const std::string own = failure("This is a file of the report program");
    // In name order: ".", "..", a.log, b.log, cfglink.log, copy.log, fifo,
    // link.log, stats.cfg and its six companions, stats.cfgx, stats.cgi, sub.
    std::string messages = folderFailure + folderFailure + kErased + kErased + kErased + own +
                           failure("Not a regular file") + kErased + own;
    for (std::size_t i = 0; i < companions.size(); ++i) messages += own;
    messages += kErased + own + folderFailure;
    EXPECT_EQ(post(kAdmin + "&Action=Delete_2").output, deletionPage(messages));

    for (const char* gone : {"a.log", "b.log", "cfglink.log", "link.log", "stats.cfgx"})
        EXPECT_FALSE(fileExists(folder + "/" + gone)) << gone;
    for (const char* kept : {"stats.cgi", "copy.log", "fifo", "sub"}) EXPECT_TRUE(fileExists(folder + "/" + kept)) << kept;
    for (const std::string& companion : companions)
        EXPECT_TRUE(fileExists(folder + "/stats.cfg." + companion)) << companion;
    EXPECT_EQ(readTextFile(settingsPath()), settingsBefore);
    EXPECT_EQ(readTextFile(folder + "/sub/target.log"), "kept\n");  // a link goes, what it leads to stays
}

TEST_F(AdminTest, DeletionKeepsTheCompanionsBesideALinkedSettingsFile) {
    if (runsOnWindows()) GTEST_SKIP() << "symbolic links";
    // stats.cfg leads to site/site.cfg, beside which the save lock, the slots
    // and the save's temporary files are made; the mask takes that folder.
    const std::string site = folder + "/site";
    ASSERT_EQ(::mkdir(site.c_str(), 0755), 0);
    writeTextFile(site + "/site.cfg", kCredentials + "[LOG]\nFile=" + site + "/*\n");
    ::unlink(settingsPath().c_str());
    ASSERT_EQ(::symlink("site/site.cfg", settingsPath().c_str()), 0);
    for (const char* name : {"site.cfg.Ab12Cd", "site.cfg.lock", "site.cfg.slot1", "a.log"})
        writeTextFile(site + "/" + name, "x\n");

    const std::string folderFailure = "<H3><P>Cann't delete log</P><P>\r\nIs a directory\r\n</P></H3><BR>\r\n";
    const std::string own =
        "<H3><P>Cann't delete log</P><P>\r\nThis is a file of the report program\r\n</P></H3><BR>\r\n";
    // In name order: ".", "..", a.log, site.cfg and its three companions.
    EXPECT_EQ(post(kAdmin + "&Action=Delete_2").output,
              deletionPage(folderFailure + folderFailure + kErased + own + own + own + own));
    EXPECT_FALSE(fileExists(site + "/a.log"));
    for (const char* kept : {"site.cfg", "site.cfg.Ab12Cd", "site.cfg.lock", "site.cfg.slot1"})
        EXPECT_TRUE(fileExists(site + "/" + kept)) << kept;
}

TEST_F(AdminTest, DeletionNeedsAnAdminAndAPageFromZeroToTwo) {
    const std::string logs = logFolder();
    writeSettings(kCredentials + "[LOG]\nFile=" + logs + "/*.log\n");
    const std::string frameset = post(kAdmin + "&Action=Delete").output;
    const std::string frameToken = valueAfter(frameset, "&Password=", 0, "\"&");
    ASSERT_FALSE(frameToken.empty());
    struct Case {
        std::string body;
        std::string query;
    } forbidden[] = {
        {"Login=visitor&Password=secret&Action=Delete_2", ""},
        {"", "Action=Delete_2"},
        {"Login=root&Password=wrong&Action=Delete_2", ""},
        {kAdmin + "&Action=Delete_3", ""},
        {kAdmin + "&Action=Delete_-1", ""},
        {kAdmin + "&Action=Delete_4294967298", ""},  // would be page 2 in 32 bits
        {kAdmin + "&Action=Delete_4294967296", ""},  // would be page 0 in 32 bits
        {"Login=visitor&Password=secret&Action=Delete_4294967298", ""},
        {"", "Action=Delete_4294967296"},
        {"Login=root&Password=" + frameToken + "&Action=Delete_2", ""},  // a frame token opens page 1 only
    };
    for (const Case& c : forbidden) {
        SCOPED_TRACE(c.body + " ? " + c.query);
        writeTextFile(logs + "/a.log", "x\n");
        EXPECT_EQ(post(c.body, c.query).output, kAccessForbidden);
        EXPECT_TRUE(fileExists(logs + "/a.log"));
    }
    EXPECT_EQ(post(kAdmin + "&Action=delete_2").output, deletionPage(kErased));
    EXPECT_FALSE(fileExists(logs + "/a.log"));
    EXPECT_EQ(post(kAdmin + "&Action=Delete_2").output, deletionPage(""));  // nothing left to delete
}

// ---- log deletion in the modern look ----

const std::string kModernSettings = "[HTML]\nTheme=modern\n";

// The modern look is UTF-8 when the settings name no Charset.
std::string modernDeletionPage(const std::string& body) {
    return expectedResponseHead("text/html; charset=utf-8") +
           "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<title>Delete Log</title>\r\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
           "<style>\r\n"
           "body{font-family:system-ui,sans-serif;margin:1.5rem;color:#1f2933;background:#f7f8fa}\r\n"
           "h1{font-size:1.4rem;margin:0 0 1rem}\r\n"
           "table{border-collapse:collapse;background:#fff;box-shadow:0 1px 3px rgba(0,0,0,.12)}\r\n"
           "th,td{padding:.45rem .8rem;border-bottom:1px solid #e4e7eb;text-align:left}\r\n"
           "th{background:#eef1f5;font-weight:600}\r\n"
           "td.number{text-align:right;font-variant-numeric:tabular-nums}\r\n"
           ".deleted{color:#1e7b34}.refused{color:#b42318}\r\n"
           "button{margin-top:1rem;padding:.5rem 1.2rem;border:0;border-radius:4px;background:#b42318;color:#fff;"
           "font-size:1rem;cursor:pointer}\r\n"
           "</style>\r\n</head>\r\n<body>\r\n<h1>Delete Log</h1>\r\n" +
           body + "</body>\r\n</html>\r\n";
}

std::string listRow(int number, const std::string& value, const std::string& size, const std::string& first,
                    const std::string& last) {
    const std::string id = "log" + std::to_string(number);
    return "<tr><td><input type=\"checkbox\" name=\"Log\" value=\"" + value + "\" id=\"" + id +
           "\" checked></td><td><label for=\"" + id + "\">" + value + "</label></td><td class=\"number\">" + size +
           "</td><td>" + first + "</td><td>" + last + "</td></tr>\r\n";
}

std::string resultTable(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text = "<table>\r\n<tr><th>File</th><th>Result</th></tr>\r\n";
    for (const auto& [name, result] : rows)
        text += "<tr><td>" + name + "</td><td class=\"" + (result == "deleted" ? "deleted" : "refused") + "\">" +
                result + "</td></tr>\r\n";
    return text + "</table>\r\n";
}

const std::string kOwnRefusal = "not deleted: This is a file of the report program";
const std::string kOutsideMask = "not deleted: not a file the log mask matches";

TEST_F(AdminTest, ModernDeleteLogListsTheFilesWithTheirSizesAndDates) {
    // The mask takes the program's folder: the settings file and its key are
    // own files and the folders "." and ".." and sub are none to delete, so
    // the list leaves them out.
    writeSettings(kCredentials + kModernSettings + "[LOG]\nFile=" + folder + "/*\n");
    writeTextFile(folder + "/a.log", "2026-03-01 08:00:00 x\n2026-03-02 09:00:00 y\n2026-03-05 23:59:59 z\n");
    writeTextFile(folder + "/b.log", "#Software: test\n2025-12-31 23:00:00 q\n");
    writeTextFile(folder + "/empty.log", "");
    writeTextFile(folder + "/it's&.log", "junk\n");
    // A compressed file's last line would need it inflated whole: its first date only.
    writeTextFile(folder + "/old.gz", gzipMember("2026-02-01 00:00:00 g\n2026-02-02 00:00:00 h\n", 0));
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);

    const CgiResult list = post(kAdmin + "&Action=Delete_2");
    // a.log: three lines of 21 characters and their LFs; b.log: a 15-character
    // comment and a date line, each with its LF; old.gz: 44 bytes stored, with
    // the member's 10-byte head, 5-byte block head and 8-byte trailer.
    EXPECT_EQ(maskTokens(list.output),
              modernDeletionPage(
                  "<form method=\"POST\" action=\"" + kScript + "?Action=Delete_2\">\r\n<table>\r\n"
                  "<tr><th>Delete</th><th>File</th><th>Size, bytes</th><th>First date</th><th>Last date</th></tr>\r\n" +
                  listRow(1, "a.log", "66", "2026-03-01", "2026-03-05") +
                  listRow(2, "b.log", "38", "2025-12-31", "2025-12-31") + listRow(3, "empty.log", "0", "-", "-") +
                  listRow(4, "it&#39;s&amp;.log", "5", "-", "-") + listRow(5, "old.gz", "67", "2026-02-01", "-") +
                  "</table>\r\n<input type=\"hidden\" name=\"Action\" value=\"Delete_2\"><input type=\"hidden\" "
                  "name=\"Confirm\" value=\"1\"><input type=\"hidden\" name=\"Login\" value=\"root\"><input "
                  "type=\"hidden\" name=\"Password\" value=\"TOKEN\">\r\n"
                  "<button type=\"submit\">Delete the checked files</button>\r\n</form>\r\n"));
    EXPECT_EQ(list.output.find(kPassword), std::string::npos);
    for (const char* kept : {"a.log", "b.log", "empty.log", "it's&.log", "old.gz"})
        EXPECT_TRUE(fileExists(folder + "/" + kept)) << kept;

    writeSettings(kCredentials + kModernSettings + "[LOG]\nFile=" + folder + "/*.none\n");
    EXPECT_EQ(post(kAdmin + "&Action=Delete_2").output,
              modernDeletionPage("<p>The log mask matches no file that can be deleted.</p>\r\n"));
}

TEST_F(AdminTest, ModernConfirmationDeletesOnlyTheCheckedFilesTheMaskMatches) {
    if (runsOnWindows()) GTEST_SKIP() << "file names with '<' and '>'";
    const std::string logs = logFolder();
    writeSettings(kCredentials + kModernSettings + "[LOG]\nFile=" + logs + "/*\n");
    for (const char* name : {"a.log", "c.log", "<i>&.log"}) writeTextFile(logs + "/" + name, "x\n");
    writeTextFile(folder + "/outside.log", "x\n");
    const std::string before = readTextFile(settingsPath());

    // The page's own token, as the list page's form posts it back.
    const std::string token = hiddenToken(post(kAdmin + "&Action=Delete_2").output);
    ASSERT_FALSE(token.empty());
    const std::string posted = "Action=Delete_2&Confirm=1&Login=root&Password=" + token;
    // c.log is unchecked. The other names go no further than the mask's
    // folder, however they are spelt; one posted twice has one result.
    const std::string names[] = {"a.log", "%3Ci%3E%26.log", "..%2Fstats.cfg", "..%2Foutside.log", "a.log",
                                 formEncode(logs + "/c.log"), "%3Cscript%3E", "."};
    std::string body = posted;
    for (const std::string& name : names) body += "&Log=" + name;
    EXPECT_EQ(post(body, "Action=Delete_2").output,
              modernDeletionPage(resultTable({
                  {".", "not deleted: Is a directory"},
                  {"&lt;i&gt;&amp;.log", "deleted"},
                  {"a.log", "deleted"},
                  {"../stats.cfg", kOutsideMask},
                  {"../outside.log", kOutsideMask},
                  {logs + "/c.log", kOutsideMask},
                  {"&lt;script&gt;", kOutsideMask},
              })));
    EXPECT_FALSE(fileExists(logs + "/a.log"));
    EXPECT_FALSE(fileExists(logs + "/<i>&.log"));
    EXPECT_TRUE(fileExists(logs + "/c.log"));
    EXPECT_TRUE(fileExists(folder + "/outside.log"));
    EXPECT_EQ(readTextFile(settingsPath()), before);

    // An own file the mask matches is named and kept.
    writeSettings(kCredentials + kModernSettings + "[LOG]\nFile=" + folder + "/*\n");
    EXPECT_EQ(post(kAdmin + "&Action=Delete_2&Confirm=1&Log=stats.cfg&Log=outside.log").output,
              modernDeletionPage(resultTable({{"outside.log", "deleted"}, {"stats.cfg", kOwnRefusal}})));
    EXPECT_TRUE(fileExists(settingsPath()));

    // No box checked deletes nothing.
    EXPECT_EQ(post(kAdmin + "&Action=Delete_2&Confirm=1&Log=").output,
              modernDeletionPage("<p>No file was checked; nothing was deleted.</p>\r\n"));
    EXPECT_TRUE(fileExists(logs + "/c.log"));
}

TEST_F(AdminTest, ModernConfirmationNeedsAnAdminAndAWholePost) {
    const std::string logs = logFolder();
    writeSettings(kCredentials + kModernSettings + "[LOG]\nFile=" + logs + "/*.log\n");
    writeTextFile(logs + "/a.log", "x\n");
    const std::string frameset = post(kAdmin + "&Action=Delete").output;
    const std::string frameToken = valueAfter(frameset, "&Password=", 0, "\"&");
    ASSERT_FALSE(frameToken.empty());
    for (const std::string& credentials :
         {std::string("Login=visitor&Password=secret"), std::string(""), std::string("Login=root&Password=wrong"),
          "Login=root&Password=" + frameToken}) {
        SCOPED_TRACE(credentials);
        EXPECT_EQ(post(credentials + "&Action=Delete_2&Confirm=1&Log=a.log").output, kAccessForbidden);
        EXPECT_TRUE(fileExists(logs + "/a.log"));
    }
    // A post cut at the request's length limit may hold a cut name: nothing goes.
    std::string body = kAdmin + "&Action=Delete_2&Confirm=1&Log=a.log";
    while (body.size() < 13000) body += "&Log=" + std::string(200, 'n');
    EXPECT_EQ(post(body).output,
              modernDeletionPage("<p class=\"refused\">The list of files was too long to be posted whole; nothing "
                                 "was deleted.</p>\r\n"));
    EXPECT_TRUE(fileExists(logs + "/a.log"));
}

}  // namespace
