// The page frame through the real program: head, menu, login block, include
// files and foot, byte for byte.
#include <gtest/gtest.h>

#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

// Setting a guest login closes the access that is open without one, so a request that sends no
// Login and Password gets the login block instead of a report.
const std::string kGuestPair = "[Authentificate]\nGuestLogin=visitor\nGuestPassword=secret\n";

// Each test has a folder of its own. The program is started with a path below that folder as its
// argv[0] and finds stats.cfg from that path, so settings written here reach only this test's
// requests.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTempFolder(); }
    void TearDown() override { removeTree(folder); }

    // The query goes in undecoded, so escapes such as %20 are the program's to read. SCRIPT_NAME
    // is fixed because the form's action repeats it; a test that needs another value, or none,
    // calls runCgi itself.
    CgiResult run(const std::string& query, const std::string& program = "/stats.cgi") {
        return runCgi(folder + program, {{"QUERY_STRING", query}, {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}});
    }
    void writeSettings(const std::string& text) { writeTextFile(folder + "/stats.cfg", text); }

    std::string folder;
};

// The text of the foot cell whose font has `colour`.
std::string footCell(const std::string& page, const std::string& colour) {
    const std::string opening = "color=\"" + colour + "\">";
    // Searched from the end, since the foot stands near the end of the page and the same colour
    // may occur earlier in it.
    const std::size_t from = page.rfind(opening);
    // The empty text matches neither shape the tests ask for, so a missing cell fails the check
    // instead of throwing.
    if (from == std::string::npos) return "";
    const std::size_t start = from + opening.size();
    // Without a closing tag the count stays larger than what is left, and substr stops at the end
    // of the page.
    return page.substr(start, page.find("</font>", start) - start);
}

// Whether `text` has the shape of `shape`: '9' one or more digits, 'A' an
// upper-case letter, 'a' one or more lower-case letters, anything else itself.
bool matchesShape(const std::string& text, const std::string& shape) {
    // Everything before `at` has matched; each shape character takes its part from there on.
    std::size_t at = 0;
    for (const char s : shape) {
        // Takes as many characters as it can and never gives one back, so a shape like "99" could
        // not match: the first '9' would take every digit. The cast is needed because the ctype
        // functions are undefined for negative char values.
        const auto run = [&](int (*is)(int)) {
            const std::size_t start = at;
            while (at < text.size() && is(static_cast<unsigned char>(text[at]))) ++at;
            return at > start;
        };
        if (s == '9') {
            if (!run(isdigit)) return false;
        } else if (s == 'a') {
            if (!run(islower)) return false;
        } else if (s == 'A') {
            // The bounds test must come first; the increment then steps past the letter in the
            // same condition.
            if (at >= text.size() || !isupper(static_cast<unsigned char>(text[at++]))) return false;
        } else if (at >= text.size() || text[at++] != s) {
            return false;
        }
    }
    // Text left over is a mismatch too. With "Aa, 9, 9 - 9:9", "Mar, 5, 2026 - 10:07" passes: 'A'
    // takes "M", 'a' takes "ar", and each '9' a whole number.
    return at == text.size();
}

// The whole page a visitor without access gets: head, menu, login block, foot.
std::string loginPage(int selectedRow, const std::string& elapsed, const Look& look = Look(),
                      const std::string& refererOptions = "") {
    // Row numbers start at 1, and 0 marks no fixed row. Fields left out of the braces keep their
    // own defaults.
    return expectedPage({.selectedRow = selectedRow, .elapsed = elapsed, .refererOptions = refererOptions, .look = look});
}

TEST_F(FrameTest, ReportPageWithoutAccessShowsTheLoginBlockAndTheElapsedTime) {
    writeSettings(kGuestPair);
    const CgiResult result = run("Action=TopN");
    // The time and date differ from run to run, so the page is compared with them masked; the two
    // shape checks below look at the unmasked output.
    EXPECT_EQ(maskFooter(result.output), loginPage(4, "ELAPSED"));
    EXPECT_TRUE(matchesShape(footCell(result.output, "white"), "9.9 seconds"));
    EXPECT_TRUE(matchesShape(footCell(result.output, "#CCFFCC"), "Aa, 9, 9 - 9:9"));
}

TEST_F(FrameTest, MenuMarksTheRowOfTheAction) {
    writeSettings(kGuestPair + "[FileType]\nImages=.gif\n");
    const std::string images = option(false, "RFR_1_Images", "Referers to Images") +
                               option(false, "RFR_2_Images", "Referers to Images (Detailed)");
    const std::string imagesDetailed = option(false, "RFR_1_Images", "Referers to Images") +
                                       option(true, "RFR_2_Images", "Referers to Images (Detailed)");
    // Matching ignores case but takes the whole name, after one round of decoding: "%2520" becomes
    // "%20" and is not decoded again. A missing or empty Action counts as Brief, row 1.
    struct Case {
        std::string query;
        int row;
        std::string refererOptions;
    } cases[] = {
        {"", 1, images},
        {"Action=", 1, images},
        {"Action=brief", 1, images},
        {"Action=UNIQUE", 2, images},
        {"Action=Unique%20", 0, images},  // a trailing space names no row
        {"Action=hourly", 3, images},
        {"Action=R*", 0, images},
        {"Action=%2520", 7, images},  // the separator row's value is the literal "%20"
        {"Action=setup", 8, images},
        {"Action=Delete_0", 9, images},
        {"Action=Deletex", 0, images},
        {"Action=rfr_2_IMAGES", 0, imagesDetailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string page = run(c.query).output;
        const std::string expected = expectedMenu(c.row, c.refererOptions);
        // Joined into one search text, so an extra option or anything else between the form's
        // opening and the menu's end fails the case.
        EXPECT_NE(page.find(expectedFormOpening("/cgi-bin/stats.cgi") + expected + kMenuClosing), std::string::npos)
            << page;
    }
}

TEST_F(FrameTest, RefererOptionsFollowTheFileTypeSection) {
    // Long enough to show that the option's value keeps all 130 letters while its label keeps 126,
    // with " (Detailed)" added after the cut.
    const std::string longName(130, 'L');
    writeSettings(kGuestPair + "[FileType]\nHtml_Pages=.htm;.html\n; a comment\nno equals sign\nImages=.gif\n" +
                  longName + "=.x\n");
    const std::string expected =
        option(false, "RFR_1_Html_Pages", "Referers to Html Pages") +
        option(false, "RFR_2_Html_Pages", "Referers to Html Pages (Detailed)") +
        option(false, "RFR_1_Images", "Referers to Images") +
        option(false, "RFR_2_Images", "Referers to Images (Detailed)") +
        option(false, "RFR_1_" + longName, "Referers to " + std::string(126, 'L')) +
        option(false, "RFR_2_" + longName, "Referers to " + std::string(126, 'L') + " (Detailed)");
    EXPECT_EQ(maskFooter(run("Action=Delete").output), loginPage(9, "&nbsp;", Look(), expected));
}

TEST_F(FrameTest, IncludeFilesAreCopiedByteForByte) {
    // The length 11 covers the literal without its terminator. The zero byte would end a copy made
    // as a C string, "%s%d" would change if the text were used as a format, and "\r\n" would show
    // a line-end conversion.
    const std::string top = std::string("<b>top 100%", 11) + std::string(1, '\0') + "%s%d\r\n";
    writeTextFile(folder + "/top.inc", top);
    writeSettings(kGuestPair + "[HTML]\nincTop=" + folder + "/top.inc\nincBotom=" + folder + "/missing.inc\n");
    const std::string missingBox =
        "<P><BR></P><center><table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" bgcolor=\"white\"><tr>"
        "<td align=\"center\"><FONT color=\"blue\"><B>Footer file not found</B></FONT><BR>\r\n<FONT color=\"red\">"
        "No such file or directory\r\n"
        "</FONT></td></tr></table></center><P><BR></P>\r\n";
    // The top file goes between the head and the form, the bottom one, here its error box, between
    // the foot and the page's closing.
    const std::string expected = expectedHead() + top + expectedFormOpening("/cgi-bin/stats.cgi") + expectedMenu(9) +
                                 kMenuClosing + kLoginBlock + kFormClosing + expectedFoot("&nbsp;") + missingBox +
                                 kPageClosing;
    EXPECT_EQ(maskFooter(run("Action=Delete").output), expected);
}

TEST_F(FrameTest, LargeIncludeFilesAreCopiedWhole) {
    // Sizes on and around the copy's chunks, every byte value in them, each
    // byte told from its neighbours by its position.
    for (const std::size_t size : {std::size_t{65536}, std::size_t{3 * 65536 + 1}, std::size_t{5u << 20}}) {
        SCOPED_TRACE(size);
        std::string bottom(size, '\0');
        // With i * 7 alone the pattern would repeat every 256 bytes, and a 65536-byte chunk
        // written twice would go unnoticed. Over one chunk i / 251 grows by 261 or 262, which is 5
        // or 6 modulo 256, so neighbouring chunks differ.
        for (std::size_t i = 0; i < size; ++i) bottom[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        writeTextFile(folder + "/bottom.inc", bottom);
        writeSettings(kGuestPair + "[HTML]\nincBotom=" + folder + "/bottom.inc\n");
        const std::string expected =
            expectedPageHead({.selectedRow = 9}) + expectedFoot("&nbsp;") + bottom + kPageClosing;
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary text.
        EXPECT_TRUE(maskFooter(run("Action=Delete").output) == expected);
    }
}

TEST_F(FrameTest, MissingSettingsFileGivesTheDefaultLook) {
    // No settings file: guest access is open, so Delete shows the login page
    // only because deletion is for admins.
    EXPECT_EQ(maskFooter(run("Action=Delete").output), loginPage(9, "&nbsp;"));
}

TEST_F(FrameTest, PartialSettingsKeepDefaultsForTheRest) {
    writeSettings(kGuestPair + "[HTML]\nPageTitle=My site\ncBody=#FFFFFF\ncLink=\n");
    Look look;
    look.title = "My site";
    look.cBody = "#FFFFFF";
    look.cLink = "";  // present but empty is the empty text, not the default
    EXPECT_EQ(maskFooter(run("Action=Delete").output), loginPage(9, "&nbsp;", look));
}

TEST_F(FrameTest, LookValuesStayInTheirPlace) {
    // The title is text; a colour with a character no colour has reads as its
    // default, one that could be a colour stands as it is.
    Look hostile;
    // The fields not set here, cLink, cBody, cHover and cActive, are expected at their defaults
    // although the settings name them.
    hostile.title = "&lt;/title&gt;&lt;form action=&quot;//evil.example/&quot;&gt;&lt;input name=Password&gt;";
    hostile.cText = "rgb(1, 2, 3)";
    hostile.cVisited = "#ABCDEF";
    Look quoted;
    quoted.title = "Tom's &amp; Jerry's";
    quoted.cBody = "hsl(0,0%,90%)";
    struct Case {
        std::string html;
        Look look;
    } cases[] = {
        {"PageTitle=</title><form action=\"//evil.example/\"><input name=Password>\n"
         "cLink=\"><script>x\ncBody=red}</style>\ncHover=red;x:y\ncActive=&quot;\n"
         "cText=rgb(1, 2, 3)\ncVisited=#ABCDEF\n",
         hostile},
        {"PageTitle=Tom's & Jerry's\ncBody=hsl(0,0%,90%)\n", quoted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        writeSettings(kGuestPair + "[HTML]\n" + c.html);
        EXPECT_EQ(maskFooter(run("Action=Delete").output), loginPage(9, "&nbsp;", c.look));
    }
}

TEST_F(FrameTest, DeletePagesBeyondTheFirstAreForbiddenBelowAdmin) {
    writeSettings(kGuestPair);
    // The right guest login does not help, and "Delete-1" is refused like "Delete_1"; Delete_0, in
    // the menu test, still gets a page.
    for (const char* query : {"Action=Delete_1", "Action=delete_2", "Action=Delete-1", "Action=Delete_1&Login=visitor&Password=secret"}) {
        SCOPED_TRACE(query);
        const CgiResult result = run(query);
        EXPECT_EQ(result.output, kAccessForbidden);
        EXPECT_EQ(result.exitStatus, 0);
    }
}

// Only an extension in the last path part is replaced: the dot in "my.dir" is not one, and
// "stats.v2.cgi" loses just ".cgi". Without SCRIPT_NAME the form's action is the program's file
// name.
TEST_F(FrameTest, SettingsPathAndScriptPathComeFromTheProgramPath) {
    struct Case {
        std::string program;   // argv[0] below the folder
        std::string settings;  // the settings file it must read
        std::string script;    // the form's action without SCRIPT_NAME
    } cases[] = {
        {"/stats.cgi", "/stats.cfg", "stats.cgi"},
        {"/stats", "/stats.cfg", "stats"},
        {"/my.dir/stats", "/my.dir/stats.cfg", "stats"},
        {"/my.dir/stats.v2.cgi", "/my.dir/stats.v2.cfg", "stats.v2.cgi"},
    };
    ASSERT_EQ(::mkdir((folder + "/my.dir").c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        writeTextFile(folder + c.settings, kGuestPair + "[HTML]\nPageTitle=found\n");
        const std::string page = runCgi(folder + c.program, {{"QUERY_STRING", "Action=Delete"}}).output;
        // This title is not the default one, so it can only come from the settings file written
        // for this case.
        EXPECT_NE(page.find("<title>found</title>"), std::string::npos);
        EXPECT_NE(page.find(expectedFormOpening(c.script)), std::string::npos);
        ::unlink((folder + c.settings).c_str());
    }
}

TEST_F(FrameTest, EmptyScriptNameIsKept) {
    writeSettings(kGuestPair);
    // Set but empty differs from unset: the action stays empty and does not fall back to the
    // program's name.
    const std::string page = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", "Action=Delete"}, {"SCRIPT_NAME", ""}}).output;
    EXPECT_NE(page.find(expectedFormOpening("")), std::string::npos);
}

}  // namespace
