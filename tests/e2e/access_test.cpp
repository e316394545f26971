// Access through the real program: logging in through the login block's POST,
// moving on with the hidden fields of the answer, and no password in any
// response.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cgi_harness.h"
#include "page_expect.h"

namespace {

const std::string kAdminPassword = "Top$ecret&100%";           // as typed
const std::string kAdminPasswordPosted = "Top%24ecret%26100%25";  // as a browser posts it

// The hash string that quorvane-passwd prints for `password`.
std::string hashWithTool(const std::string& folder, const std::string& password) {
    const std::string input = folder + "/password.txt";
    writeTextFile(input, password + "\n");
    const std::string command = std::string(QUORVANE_TOOLS_DIR) + "/quorvane-passwd < " + input;
    std::FILE* tool = ::popen(command.c_str(), "r");
    if (!tool) return "";
    char line[256] = "";
    if (!std::fgets(line, sizeof line, tool)) line[0] = '\0';
    ::pclose(tool);
    std::string hash = line;
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    return hash;
}

struct HiddenFields {
    bool present;
    std::string login;     // as written into the page, HTML-escaped
    std::string password;  // what the page sends back as Password
};

HiddenFields hiddenFieldsOf(const std::string& page) {
    const std::string loginOpening = "<input type=\"hidden\" name=\"Login\" value=\"";
    const std::string passwordOpening = "\"><input type=\"hidden\" name=\"Password\" value=\"";
    const std::size_t login = page.find(loginOpening);
    if (login == std::string::npos) return {false, "", ""};
    const std::size_t from = login + loginOpening.size();
    const std::size_t password = page.find(passwordOpening, from);
    if (password == std::string::npos) return {false, "", ""};
    const std::size_t tokenFrom = password + passwordOpening.size();
    const std::size_t end = page.find("\">\r\n", tokenFrom);
    if (end == std::string::npos) return {false, "", ""};
    return {true, page.substr(from, password - from), page.substr(tokenFrom, end - tokenFrom)};
}

bool urlSafe(const std::string& token) {
    return token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

class AccessE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        adminHash = hashWithTool(folder, kAdminPassword);
        ASSERT_EQ(adminHash.rfind("$argon2id$", 0), 0u) << adminHash;
        writeSettings(adminHash);
    }
    void TearDown() override { removeTree(folder); }

    void writeSettings(const std::string& adminPassword) {
        writeTextFile(folder + "/stats.cfg", "[Authentificate]\nGuestLogin=visitor\nGuestPassword=secret\n"
                                             "AdminLogin=boss\nAdminPassword=" + adminPassword + "\n");
    }

    // A form post as the browser sends it: the body on standard input.
    std::string post(const std::string& body) {
        const CgiResult result = runCgi(folder + "/stats.cgi",
                                        {{"CONTENT_LENGTH", std::to_string(body.size())},
                                         {"QUERY_STRING", ""},
                                         {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}},
                                        body);
        EXPECT_EQ(result.exitStatus, 0);
        responses.push_back(result.output);
        return result.output;
    }

    // The page head up to the end of its form, with the hidden fields.
    static std::string headWithFields(int selectedRow, const std::string& login, const std::string& token) {
        return expectedHead() + expectedFormOpening("/cgi-bin/stats.cgi") + expectedMenu(selectedRow) +
               kMenuClosing + expectedHiddenFields(login, token) + kFormClosing;
    }

    static bool showsLoginBlock(const std::string& page) { return page.find(kLoginBlock) != std::string::npos; }

    void expectNoResponseHolds(const std::string& text) {
        for (const std::string& response : responses) EXPECT_EQ(response.find(text), std::string::npos) << text;
    }

    std::string folder;
    std::string adminHash;
    std::vector<std::string> responses;
};

TEST_F(AccessE2eTest, AdminLogsInOnceAndMovesOnWithTheHiddenFields) {
    const std::string first = post("Action=TopN&Login=boss&Password=" + kAdminPasswordPosted);
    const HiddenFields fields = hiddenFieldsOf(first);
    ASSERT_TRUE(fields.present) << first;
    EXPECT_FALSE(fields.password.empty());
    EXPECT_TRUE(urlSafe(fields.password)) << fields.password;
    EXPECT_EQ(first.rfind(headWithFields(4, "boss", fields.password), 0), 0u) << first;

    // Preferences stay open to the admin without the password: the page keeps
    // the hidden fields, with a fresh token, instead of the login block.
    const std::string setup = post("Action=Setup&Login=boss&Password=" + fields.password);
    const HiddenFields next = hiddenFieldsOf(setup);
    ASSERT_TRUE(next.present) << setup;
    EXPECT_EQ(setup.rfind(headWithFields(8, "boss", next.password), 0), 0u) << setup;
    EXPECT_FALSE(showsLoginBlock(setup));

    // The deletion pages are the admin's: neither the login page nor forbidden.
    for (const char* action : {"Delete", "Delete_1"}) {
        SCOPED_TRACE(action);
        const std::string page = post(std::string("Action=") + action + "&Login=boss&Password=" + next.password);
        EXPECT_FALSE(showsLoginBlock(page));
        EXPECT_NE(page, kAccessForbidden);
    }

    expectNoResponseHolds(kAdminPassword);
    expectNoResponseHolds(kAdminPasswordPosted);
    expectNoResponseHolds("ecret&100");
    expectNoResponseHolds(adminHash);
}

TEST_F(AccessE2eTest, GuestTokenGivesGuestAccessOnly) {
    const std::string first = post("Action=Hourly&Login=visitor&Password=secret");
    const HiddenFields fields = hiddenFieldsOf(first);
    ASSERT_TRUE(fields.present) << first;
    EXPECT_EQ(first.rfind(headWithFields(3, "visitor", fields.password), 0), 0u) << first;

    const std::string report = post("Action=TopN&Login=visitor&Password=" + fields.password);
    EXPECT_EQ(report.rfind(headWithFields(4, "visitor", hiddenFieldsOf(report).password), 0), 0u) << report;

    EXPECT_TRUE(showsLoginBlock(post("Action=Setup&Login=visitor&Password=" + fields.password)));
    EXPECT_EQ(post("Action=Delete_1&Login=visitor&Password=" + fields.password), kAccessForbidden);
    // Presented with the admin's login, the guest's token proves nothing.
    EXPECT_TRUE(showsLoginBlock(post("Action=TopN&Login=boss&Password=" + fields.password)));

    expectNoResponseHolds("secret");
}

TEST_F(AccessE2eTest, WrongOrStaleProofGivesTheLoginBlock) {
    const std::string first = post("Action=TopN&Login=boss&Password=" + kAdminPasswordPosted);
    const std::string token = hiddenFieldsOf(first).password;
    ASSERT_FALSE(token.empty());

    EXPECT_TRUE(showsLoginBlock(post("Action=TopN&Login=boss&Password=Top%24ecret")));
    EXPECT_TRUE(showsLoginBlock(post("Action=TopN&Login=boss&Password=" + token.substr(1))));
    // A password changed in the settings ends every token made before.
    writeSettings(hashWithTool(folder, "another one"));
    EXPECT_TRUE(showsLoginBlock(post("Action=TopN&Login=boss&Password=" + token)));
    EXPECT_EQ(post("Action=Delete_1&Login=boss&Password=" + token), kAccessForbidden);
}

TEST_F(AccessE2eTest, LoginIsEscapedInTheHiddenFieldAndTravelsDecoded) {
    writeTextFile(folder + "/stats.cfg", "[Authentificate]\nGuestLogin=a\"<b>&'\nGuestPassword=p&w\n");
    const std::string first = post("Action=TopN&Login=a%22%3Cb%3E%26%27&Password=p%26w");
    const HiddenFields fields = hiddenFieldsOf(first);
    ASSERT_TRUE(fields.present) << first;
    EXPECT_EQ(fields.login, "a&quot;&lt;b&gt;&amp;&#39;");
    // The browser posts the field's unescaped value back, encoded.
    const std::string next = post("Action=TopN&Login=a%22%3Cb%3E%26%27&Password=" + fields.password);
    EXPECT_TRUE(hiddenFieldsOf(next).present) << next;
    expectNoResponseHolds("p&w");
    expectNoResponseHolds("p%26w");
}

TEST_F(AccessE2eTest, OpenGuestAccessKeepsTheHiddenFieldsEmpty) {
    writeTextFile(folder + "/stats.cfg", "[Authentificate]\nAdminLogin=boss\nAdminPassword=" + adminHash + "\n");
    const std::string page = post("Action=TopN");
    EXPECT_EQ(page.rfind(headWithFields(4, "", ""), 0), 0u) << page;
    EXPECT_TRUE(showsLoginBlock(post("Action=Setup")));
}

}  // namespace
