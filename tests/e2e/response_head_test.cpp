// The head of every kind of answer through the real program (a report page,
// Preferences, the deletion frameset, the button bar, a deletion run, "Access
// forbidden") with HTML:ScriptSources in its policy or refused, and a hostile
// SCRIPT_NAME in every page that names the script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

// Runs the program once per query in a temporary folder and compares its raw output, headers
// first, with text built by the helpers. One test crosses the table of queries with settings lines
// and another crosses it with program paths; a third sets the two output forms side by side, and
// the last searches whole pages for an escaped name. The fixture makes just the folder and its
// logs directory, so a test has to write the settings before it runs the program.
const std::string kAdmin = "Login=root&Password=secret&";

struct AnswerKind {
    const char* name;
    std::string query;
    std::string contentType;
};

// The queries rely on kAdmin ending in '&', so that Action can be appended directly. The last
// entry repeats Action=Delete_2 without the login, which turns the deletion run into the refusal,
// and its content type carries no charset.
const AnswerKind kAnswers[] = {
    {"report page", kAdmin + "Action=Brief", "text/html; charset=windows-1251"},
    {"Preferences", kAdmin + "Action=Setup", "text/html; charset=windows-1251"},
    {"deletion frameset", kAdmin + "Action=Delete", "text/html; charset=windows-1251"},
    {"button bar", kAdmin + "Action=Delete_1", "text/html; charset=windows-1251"},
    {"deletion run", kAdmin + "Action=Delete_2", "text/html; charset=windows-1251"},
    {"Access forbidden", "Action=Delete_2", "text/html"},
};

class ResponseHeadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);  // empty: a deletion run deletes nothing
    }
    void TearDown() override { removeTree(folder); }

    // The argument comes last, under [HTML], so a line passed in lands in that section. The file
    // is written whole each time, which keeps one case's setting out of the next. The login pair
    // must match kAdmin.
    void writeSettings(const std::string& html) {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder + "/logs/*.log\n[Authentificate]\n"
                                             "AdminLogin=root\nAdminPassword=secret\n[HTML]\n" + html);
    }
    std::string run(const std::string& query, const std::string& scriptName = "/cgi-bin/stats.cgi") {
        const CgiResult result =
            runCgi(folder + "/stats.cgi", {{"QUERY_STRING", query}, {"SCRIPT_NAME", scriptName}});
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the output is still returned for comparison.
        EXPECT_EQ(result.exitStatus, 0);
        return result.output;
    }

    std::string folder;
};

// A value is taken whole or dropped whole: 'self' followed by a CR and another header gives
// 'none', not a shortened 'self'.
TEST_F(ResponseHeadTest, EveryAnswerCarriesTheSecurityHeadersAndScriptSourcesOnlyWhenClean) {
    struct Case {
        const char* name;
        std::string line;  // the settings line, or none
        std::string scriptSrc;
    } cases[] = {
        {"no key", "", "'none'"},
        {"an empty value", "ScriptSources=\n", "'none'"},
        {"sources of the admin", "ScriptSources='self' https://cdn.example/js/\n", "'self' https://cdn.example/js/"},
        {"a CR that would start another header", "ScriptSources='self'\rSet-Cookie: a=b\n", "'none'"},
        {"a ';' that would add a directive", "ScriptSources='self'; script-src *\n", "'none'"},
        {"a ',' that would add a policy", "ScriptSources='self', script-src *\n", "'none'"},
        {"a control character", std::string("ScriptSources='self'\x01\n"), "'none'"},
        {"a byte beyond ASCII", "ScriptSources='self' https://\xe9.example/\n", "'none'"},
    };
    for (const Case& c : cases) {
        writeSettings(c.line);
        for (const AnswerKind& answer : kAnswers) {
            SCOPED_TRACE(std::string(c.name) + ", " + answer.name);
            const std::string head = expectedResponseHead(answer.contentType, c.scriptSrc);
            const std::string page = run(answer.query);
            // substr clamps to the length of the output, so a truncated or empty answer shows up
            // as a mismatch instead of throwing.
            EXPECT_EQ(page.substr(0, head.size()), head);
        }
    }
}

// The form follows the last component of the program's path, matched in lower case and at its
// start. nph-stats.cgi run for /stats is nph, while stats.cgi run for /cgi-bin/nph-stats.cgi is
// cgi, as is nph-dir/stats.cgi.
TEST_F(ResponseHeadTest, OnlyAProgramFileNamedNphAnswersWithTheStatusLine) {
    struct Case {
        const char* program;     // argv[0] below the folder
        const char* settings;    // the settings file beside it
        const char* scriptName;  // the URL the server ran it for
        HeadForm form;
    } cases[] = {
        {"/stats.cgi", "/stats.cfg", "/cgi-bin/stats.cgi", HeadForm::cgi},
        {"/nph-stats.cgi", "/nph-stats.cfg", "/cgi-bin/nph-stats.cgi", HeadForm::nph},
        {"/nph-stats", "/nph-stats.cfg", "/cgi-bin/nph-stats", HeadForm::nph},
        {"/nph-stats.cgi", "/nph-stats.cfg", "/stats", HeadForm::nph},
        {"/stats.cgi", "/stats.cfg", "/cgi-bin/nph-stats.cgi", HeadForm::cgi},
        {"/NPH-stats.cgi", "/NPH-stats.cfg", "/cgi-bin/NPH-stats.cgi", HeadForm::cgi},
        {"/my-nph-stats.cgi", "/my-nph-stats.cfg", "/cgi-bin/my-nph-stats.cgi", HeadForm::cgi},
        {"/nph-dir/stats.cgi", "/nph-dir/stats.cfg", "/cgi-bin/stats.cgi", HeadForm::cgi},
    };
    // The directory has to exist before the loop writes nph-dir/stats.cfg into it.
    ASSERT_EQ(::mkdir((folder + "/nph-dir").c_str(), 0755), 0);
    writeSettings("");
    // The File entry is built from the fixture's folder, so a copy names the same logs wherever it
    // is placed.
    const std::string settings = readTextFile(folder + "/stats.cfg");
    for (const Case& c : cases) {
        writeTextFile(folder + c.settings, settings);
        for (const AnswerKind& answer : kAnswers) {
            SCOPED_TRACE(std::string(c.program) + " for " + c.scriptName + ", " + answer.name);
            // Calls runCgi directly because run() is tied to stats.cgi.
            const CgiResult result =
                runCgi(folder + c.program, {{"QUERY_STRING", answer.query}, {"SCRIPT_NAME", c.scriptName}});
            const std::string head = expectedResponseHead(answer.contentType, "'none'", c.form);
            EXPECT_EQ(result.output.substr(0, head.size()), head);
        }
    }
}

// Pages without credentials, which carry no token that differs from run to run.
TEST_F(ResponseHeadTest, AnNphProgramsAnswerIsTheCgiAnswerAfterItsStatusLine) {
    writeSettings("");
    writeTextFile(folder + "/nph-stats.cfg", readTextFile(folder + "/stats.cfg"));
    for (const char* query : {"Action=Brief", "Action=Setup", "Action=Delete_2"}) {
        SCOPED_TRACE(query);
        // Both programs get the same SCRIPT_NAME, so a page that prints it cannot differ for that
        // reason.
        const std::map<std::string, std::string> environment = {{"QUERY_STRING", query},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}};
        const std::string cgi = maskFooter(runCgi(folder + "/stats.cgi", environment).output);
        const std::string nph = maskFooter(runCgi(folder + "/nph-stats.cgi", environment).output);
        // Compares the full output, not a prefix: the status line is the sole addition, and the
        // headers and body after it must be unchanged.
        EXPECT_EQ(nph, "HTTP/1.0 200 OK\r\n" + cgi);
    }
}

TEST_F(ResponseHeadTest, AHostileScriptNameIsEscapedWhereverItGoes) {
    writeSettings("");
    // Holds all five characters that matter in HTML text and quoted attributes. The '&' entities
    // in the expected form also show that escaping happens once: a quote becomes &quot;, not
    // &amp;quot;.
    const std::string hostile = "/cgi-bin/a\"b'<c>&.cgi";
    const std::string escaped = "/cgi-bin/a&quot;b&#39;&lt;c&gt;&amp;.cgi";
    struct Case {
        const char* name;
        std::string query;
        // Markup that must appear somewhere in the page. The frame's piece stops after Password=
        // because the value that follows is not fixed text.
        std::string piece;
    } cases[] = {
        {"the menu form", kAdmin + "Action=Brief", expectedFormOpening(escaped)},
        {"the Preferences form", kAdmin + "Action=Setup",
         "<form method=\"POST\" action=\"" + escaped + "\" target=\"_top\">\r\n<input type=\"hidden\" "
         "name=\"Action\" value=\"Setup\">"},
        {"the frameset's top frame", kAdmin + "Action=Delete",
         "<frame name=\"xTOP\" src=\"" + escaped + "?Action=Delete_1&Login=root&Password="},
        {"the Delete Log button", kAdmin + "Action=Delete_1",
         "<form method=\"POST\" action=\"" + escaped + "?Action=Delete_2\" target=\"xBOTTOM\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = run(c.query, hostile);
        EXPECT_NE(page.find(c.piece), std::string::npos) << page.substr(0, 1500);
        // Finding the escaped piece proves one place; this rejects a raw copy of the name anywhere
        // else in the output. The escaped form reads a&quot;b, so it cannot match.
        EXPECT_EQ(page.find("a\"b"), std::string::npos);
    }
}

}  // namespace
