// The pages' encoding (HTML:Charset): keys of a W3C log in UTF-8, in
// windows-1251 and in broken UTF-8 through CSV, JSON, the classic page and the
// UTF-8 page; the Content-Type of every page; and a Preferences save on a
// UTF-8 page into a windows-1251 and into a UTF-8 settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cgi_harness.h"

namespace {

const std::string kAdmin = "Login=root&Password=secret&";
const std::string kCredentials = "[Authentificate]\nAdminLogin=root\nAdminPassword=secret\n";
const std::string kMark = "\xEF\xBB\xBF";  // the UTF-8 byte-order mark

// Each URL key as the log holds it, and as UTF-8 reads it: as it is when the
// whole key is well-formed UTF-8, else each byte as its windows-1251
// character (from the code page's chart, by hand).
const struct KeyCase {
    const char* name;
    std::string logged;
    std::string utf8;
} kKeys[] = {
    {"ASCII", "/index.htm", "/index.htm"},
    // As IIS logs a request for /caf%C3%A9/men%C3%BC.html: decoded, in UTF-8.
    {"UTF-8 from IIS", "/caf\xC3\xA9/men\xC3\xBC.html", "/caf\xC3\xA9/men\xC3\xBC.html"},
    {"windows-1251", "/\xEF\xF0\xE8.htm", "/\xD0\xBF\xD1\x80\xD0\xB8.htm"},  // "при"
    {"stray continuation byte", "/a\x80z", "/a\xD0\x82z"},                   // U+0402
    {"sequence cut at the end", "/x\xD0", "/x\xD0\xA0"},                      // U+0420
    {"overlong slash", "/\xC0\xAF", "/\xD0\x90\xD0\x87"},                     // U+0410 U+0407
};

// The header lines IIS writes and the lines in the default columns (date 0,
// time 1, client 2, URL 6, status 8, bytes 9, referer 15); key i is asked
// for i + 1 times, so the tables hold them in the table's order, most first.
std::string iisLog() {
    std::string log =
        "#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n#Date: 2000-01-01 10:00:00\n"
        "#Fields: date time c-ip cs-username s-sitename s-ip cs-uri-stem cs-uri-query sc-status sc-bytes "
        "cs-bytes time-taken cs-version cs-host cs(Cookie) cs(Referer) cs(User-Agent)\n";
    int i = 0;
    for (const KeyCase& key : kKeys) {
        ++i;
        for (int n = 0; n < i; ++n)
            log += "2000-01-01 10:00:00 10.0.0.1 - W3SVC1 10.0.0.9 " + key.logged +
                   " - 200 100 50 15 HTTP/1.1 www.example.com - - Firefox/120.0\n";
    }
    return log;
}

class CharsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
        writeTextFile(folder + "/logs/u_ex000101.log", iisLog());
    }
    void TearDown() override { removeTree(folder); }

    void writeSettings(const std::string& text) {
        writeTextFile(folder + "/stats.cfg",
                      text + "[LOG]\nFile=" + folder + "/logs/*.log\n[Settings]\nIgnoreUrl=/admin\n" + kCredentials);
    }
    std::string run(const std::string& query, const std::string& body = "") {
        const CgiResult result = runCgi(folder + "/stats.cgi",
                                        {{"QUERY_STRING", query},
                                         {"CONTENT_LENGTH", std::to_string(body.size())},
                                         {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                         {"SERVER_NAME", "www.example.com"}},
                                        body);
        EXPECT_EQ(result.exitStatus, 0);
        return result.output;
    }

    std::string folder;
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The exports are UTF-8 whatever the page: a key of UTF-8 is no longer read
// as windows-1251 a second time ("/cafÃ©"), the others are as before.
TEST_F(CharsetTest, ExportsCarryEachKeyInUtf8) {
    for (const char* charset : {"", "Charset=utf-8\n", "Charset=windows-1251\n"}) {
        writeSettings(std::string("[HTML]\n") + charset);
        const std::string csv = run("Action=TopN&Format=csv");
        const std::string json = run("Action=TopN&Format=json");
        for (const KeyCase& key : kKeys) {
            SCOPED_TRACE(std::string(charset) + key.name);
            EXPECT_TRUE(holds(csv, "," + key.utf8 + "\r\n"));
            EXPECT_TRUE(holds(json, ",\"" + key.utf8 + "\"]"));
        }
    }
}

// The classic page writes the log's bytes as they are; the UTF-8 page each
// key in UTF-8, link and text alike.
TEST_F(CharsetTest, PagesCarryKeysInTheirEncoding) {
    const struct {
        const char* settings;
        const char* contentType;
        bool converted;
    } pages[] = {
        {"", "text/html; charset=windows-1251", false},
        {"Charset=windows-1251\n", "text/html; charset=windows-1251", false},
        {"Charset=UTF-8\n", "text/html; charset=utf-8", true},
        {"Charset=koi8-r\n", "text/html; charset=windows-1251", false},  // no encoding of the program's: absent
    };
    for (const auto& page : pages) {
        writeSettings(std::string("[HTML]\n") + page.settings);
        const std::string html = run(kAdmin + "Action=TopN");
        EXPECT_EQ(html.substr(0, html.find("\r\n")), std::string("Content-Type: ") + page.contentType);
        for (const KeyCase& key : kKeys) {
            SCOPED_TRACE(std::string(page.settings) + key.name);
            const std::string shown = page.converted ? key.utf8 : key.logged;
            EXPECT_TRUE(holds(html, "<A HREF=\"" + shown + "\">" + shown + "</A>"));
        }
    }
}

TEST_F(CharsetTest, EveryPageDeclaresTheUtf8Encoding) {
    writeSettings("[HTML]\nCharset=utf-8\n");
    for (const char* action : {"Brief", "Setup", "Delete", "Delete_1", "Delete_2"}) {
        SCOPED_TRACE(action);
        const std::string page = run(kAdmin + "Action=" + action);
        EXPECT_EQ(page.substr(0, page.find("\r\n")), "Content-Type: text/html; charset=utf-8");
    }
}

// The title as the form's input shows it, and as the page's head does.
std::string titleInput(const std::string& title) {
    return "name=\"stp_20\" size=\"50\" value=\"" + title + "\">";
}
std::string titleHead(const std::string& title) { return "<title>" + title + "</title>"; }

// "Статистика" in UTF-8 (posted, percent-encoded) and in windows-1251.
const std::string kTitlePosted = "%D0%A1%D1%82%D0%B0%D1%82%D0%B8%D1%81%D1%82%D0%B8%D0%BA%D0%B0";
const std::string kTitleUtf8 = "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x82\xD0\xB8\xD1\x81\xD1\x82\xD0\xB8\xD0\xBA\xD0\xB0";
const std::string kTitle1251 = "\xD1\xF2\xE0\xF2\xE8\xF1\xF2\xE8\xEA\xE0";

// A UTF-8 page posts UTF-8: a windows-1251 file stores it in windows-1251, a
// file marked UTF-8 as it is; either way the form and the head show it again
// as it was posted, and a second save of the form as shown changes nothing.
TEST_F(CharsetTest, PreferencesStoreAPostedTitleInTheFilesEncoding) {
    for (const std::string& mark : {std::string(), kMark}) {
        SCOPED_TRACE(mark.empty() ? "windows-1251 file" : "UTF-8 file");
        writeSettings(mark + "[HTML]\nCharset=utf-8\n");
        const std::string saved = run("", kAdmin + "Action=Setup&stp_20=" + kTitlePosted);
        EXPECT_FALSE(holds(saved, "NOT saved"));
        const std::string file = readTextFile(folder + "/stats.cfg");
        EXPECT_TRUE(holds(file, "PageTitle=" + (mark.empty() ? kTitle1251 : kTitleUtf8) + "\n"));
        EXPECT_EQ(file.compare(0, mark.size(), mark), 0);
        EXPECT_TRUE(holds(saved, titleInput(kTitleUtf8)));
        EXPECT_TRUE(holds(saved, titleHead(kTitleUtf8)));
        run("", kAdmin + "Action=Setup&stp_20=" + kTitlePosted);
        EXPECT_EQ(readTextFile(folder + "/stats.cfg"), file);
    }
}

// A character windows-1251 has not is refused with the reason, and the file
// is left as it was.
TEST_F(CharsetTest, PreferencesRefuseACharacterTheFileCannotHold) {
    writeSettings("[HTML]\nCharset=utf-8\nPageTitle=" + kTitle1251 + "\n");
    const std::string before = readTextFile(folder + "/stats.cfg");
    for (const char* posted : {"caf%C3%A9", "%F0%9F%98%80", "%EF%F0%E8"}) {
        SCOPED_TRACE(posted);
        const std::string page = run("", kAdmin + "Action=Setup&stp_13=7&stp_20=" + posted);
        EXPECT_TRUE(holds(page, "<H3><P>Settings NOT saved: Report page title holds a character that "
                                "windows-1251 cannot store</P></H3>\r\n"));
        EXPECT_EQ(readTextFile(folder + "/stats.cfg"), before);
        EXPECT_TRUE(holds(page, titleInput(kTitleUtf8)));
    }
}

// The classic page shows and stores the file's bytes as they stand.
TEST_F(CharsetTest, ClassicPreferencesKeepTheFilesBytes) {
    writeSettings("[HTML]\nPageTitle=Old\n");
    const std::string page = run("", kAdmin + "Action=Setup&stp_20=%D1%F2%E0%F2");
    EXPECT_TRUE(holds(readTextFile(folder + "/stats.cfg"), "PageTitle=\xD1\xF2\xE0\xF2\n"));
    EXPECT_TRUE(holds(page, titleInput("\xD1\xF2\xE0\xF2")));
    EXPECT_TRUE(holds(page, titleHead("\xD1\xF2\xE0\xF2")));
}

}  // namespace
