// Access through the real program: logging in through the login block's POST,
// moving on with the hidden fields of the answer, and no password in any
// response; the key file, the one-use frame address, failed logins on the
// page and in the error log, and the two password check slots, which refuse
// every check when they cannot be had.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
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
    // `program`: the name the program runs under in the folder, which names its settings file.
    CgiResult postFrom(const std::string& body, const std::map<std::string, std::string>& extra = {},
                       const std::string& program = "stats.cgi") {
        std::map<std::string, std::string> environment = {{"CONTENT_LENGTH", std::to_string(body.size())},
                                                          {"QUERY_STRING", ""},
                                                          {"SCRIPT_NAME", "/cgi-bin/" + program}};
        environment.insert(extra.begin(), extra.end());
        const CgiResult result = runCgi(folder + "/" + program, environment, body);
        EXPECT_EQ(result.exitStatus, 0);
        responses.push_back(result.output);
        return result;
    }
    std::string post(const std::string& body) { return postFrom(body).output; }

    // A frame's address as the browser loads it: the query string alone.
    std::string get(const std::string& query) {
        const CgiResult result =
            runCgi(folder + "/stats.cgi", {{"QUERY_STRING", query}, {"SCRIPT_NAME", "/cgi-bin/stats.cgi"}});
        responses.push_back(result.output);
        return result.output;
    }

    // The page head up to the end of its form, with the hidden fields.
    static std::string headWithFields(int selectedRow, const std::string& login, const std::string& token) {
        return expectedPageHead({.selectedRow = selectedRow, .credentials = expectedHiddenFields(login, token)});
    }

    static bool showsLoginBlock(const std::string& page) { return page.find(kLoginBlock) != std::string::npos; }

    // The page head up to the end of its form, with lines above the login block.
    static std::string headWithLoginBlock(int selectedRow, const std::vector<std::string>& notices) {
        std::string lines;
        for (const std::string& notice : notices) lines += "<BR><FONT color=\"red\"><B>" + notice + "</B></FONT>\r\n";
        return expectedPageHead({.selectedRow = selectedRow, .credentials = lines + kLoginBlock});
    }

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

const std::string kWrongPassword = "Wrong login or password.";
const std::string kBusy = "Too many logins at once; try again in a moment.";
const std::string kNoKeyFile = "The session key file cannot be made or read; sessions are signed without it.";

std::string hexOf(const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (const unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST_F(AccessE2eTest, KeyFileIsPrivateAndNoPageShowsIt) {
    const std::string first = post("Action=Setup&Login=boss&Password=" + kAdminPasswordPosted);
    const std::string token = hiddenFieldsOf(first).password;
    ASSERT_FALSE(token.empty());
    const std::string frameset = post("Action=Delete&Login=boss&Password=" + token);
    post("Action=Delete_1&Login=boss&Password=" + token);
    post("Action=TopN&Login=visitor&Password=secret");

    const std::string keyPath = folder + "/stats.cfg.key";
    struct stat status;
    ASSERT_EQ(::lstat(keyPath.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    if (!runsOnWindows()) {
        EXPECT_EQ(status.st_mode & 0777, 0600u);  // Windows files take their folder's rights
    }
    const std::string key = readTextFile(keyPath);
    ASSERT_EQ(key.size(), 32u);
    for (const std::string& form : {key, hexOf(key), upperCase(hexOf(key))}) expectNoResponseHolds(form);

    // Every request reads the one key: a token from one process opens the next.
    const std::string next = post("Action=TopN&Login=boss&Password=" + token);
    EXPECT_TRUE(hiddenFieldsOf(next).present) << next;
    EXPECT_EQ(readTextFile(keyPath), key);
}

TEST_F(AccessE2eTest, KeyFileThatCannotBeHadIsToldAndLoginsStillWork) {
    // A folder in the key file's place can be neither read nor replaced.
    ASSERT_EQ(::mkdir((folder + "/stats.cfg.key").c_str(), 0700), 0);
    const std::string page = post("Action=TopN");
    EXPECT_EQ(page.rfind(headWithLoginBlock(4, {kNoKeyFile}), 0), 0u) << page;

    const std::string first = post("Action=TopN&Login=boss&Password=" + kAdminPasswordPosted);
    const HiddenFields fields = hiddenFieldsOf(first);
    ASSERT_TRUE(fields.present) << first;
    EXPECT_EQ(first.rfind(headWithFields(4, "boss", fields.password), 0), 0u) << first;
    const std::string next = post("Action=Hourly&Login=boss&Password=" + fields.password);
    EXPECT_TRUE(hiddenFieldsOf(next).present) << next;

    const std::string wrong = post("Action=TopN&Login=boss&Password=nope");
    EXPECT_EQ(wrong.rfind(headWithLoginBlock(4, {kNoKeyFile, kWrongPassword}), 0), 0u) << wrong;
}

TEST_F(AccessE2eTest, FrameAddressOpensTheButtonBarOnce) {
    const std::string first = post("Action=TopN&Login=boss&Password=" + kAdminPasswordPosted);
    const std::string token = hiddenFieldsOf(first).password;
    const std::string opening = "<frame name=\"xTOP\" src=\"/cgi-bin/stats.cgi?";
    const auto frameQuery = [&opening](const std::string& frameset) {
        const std::size_t at = frameset.find(opening);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + opening.size();
        return frameset.substr(from, frameset.find('"', from) - from);
    };
    const std::string query = frameQuery(post("Action=Delete&Login=boss&Password=" + token));
    ASSERT_FALSE(query.empty());

    const std::string bar = get(query);
    EXPECT_NE(bar.find("value=\" Delete Log \">"), std::string::npos) << bar;
    EXPECT_TRUE(hiddenFieldsOf(bar).present) << bar;
    // The same address again, as copied from the web server's access log.
    EXPECT_EQ(get(query), kAccessForbidden);
    // A frameset asked for anew has a fresh address, good once as well.
    const std::string again = frameQuery(post("Action=Delete&Login=boss&Password=" + token));
    ASSERT_NE(again, query);
    EXPECT_NE(get(again).find("value=\" Delete Log \">"), std::string::npos);
    EXPECT_EQ(get(again), kAccessForbidden);
}

TEST_F(AccessE2eTest, FailedLoginIsToldAndLoggedWithoutThePassword) {
    struct Case {
        const char* name;
        std::string body;
        std::map<std::string, std::string> environment;
        std::string logLine;  // empty: nothing on standard error
        bool loggedIn;
    } cases[] = {
        {"wrong admin password", "Action=TopN&Login=boss&Password=Top%24ecret", {{"REMOTE_ADDR", "192.0.2.7"}},
         "quorvane: failed login for \"boss\" from 192.0.2.7\n", false},
        {"wrong login", "Action=TopN&Login=Boss&Password=" + kAdminPasswordPosted, {{"REMOTE_ADDR", "2001:db8::1"}},
         "quorvane: failed login for \"Boss\" from 2001:db8::1\n", false},
        {"login only", "Action=TopN&Login=boss", {{"REMOTE_ADDR", "192.0.2.7"}},
         "quorvane: failed login for \"boss\" from 192.0.2.7\n", false},
        {"a login that would forge a log line", "Action=TopN&Login=x%22+from+1.1.1.1%0Aquorvane%3A+%5C%7F%E9&Password=a",
         {{"REMOTE_ADDR", "192.0.2.7"}},
         "quorvane: failed login for \"x\\x22 from 1.1.1.1\\x0aquorvane: \\x5c\\x7f\\xe9\" from 192.0.2.7\n", false},
        {"no client address", "Action=TopN&Login=visitor&Password=wrong", {},
         "quorvane: failed login for \"visitor\" from unknown\n", false},
        {"a client address with a line end", "Action=TopN&Login=visitor&Password=wrong",
         {{"REMOTE_ADDR", "10.0.0.1\nquorvane: failed"}},
         "quorvane: failed login for \"visitor\" from 10.0.0.1\\x0aquorvane: failed\n", false},
        {"right password", "Action=TopN&Login=boss&Password=" + kAdminPasswordPosted, {{"REMOTE_ADDR", "192.0.2.7"}},
         "", true},
        {"no credentials", "Action=TopN", {{"REMOTE_ADDR", "192.0.2.7"}}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CgiResult result = postFrom(c.body, c.environment);
        EXPECT_EQ(result.errorOutput, c.logLine);
        if (c.loggedIn) {
            EXPECT_TRUE(hiddenFieldsOf(result.output).present) << result.output;
        } else {
            const std::vector<std::string> notices =
                c.logLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{kWrongPassword};
            EXPECT_EQ(result.output.rfind(headWithLoginBlock(4, notices), 0), 0u) << result.output;
        }
        EXPECT_EQ(result.errorOutput.find("ecret"), std::string::npos);
    }
}

// Holds the lock of a password check slot file, as a check in progress does.
struct HeldSlot {
    explicit HeldSlot(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldSlot() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
    bool locked;
};

TEST_F(AccessE2eTest, PasswordIsCheckedOnlyInAFreeSlot) {
    if (runsOnWindows()) GTEST_SKIP() << "the slots are held with flock, which Windows' locks do not see";
    const std::string body = "Action=TopN&Login=boss&Password=" + kAdminPasswordPosted;
    {
        HeldSlot one(folder + "/stats.cfg.slot1");
        ASSERT_TRUE(one.locked);
        // One slot taken: the check runs in the other.
        EXPECT_TRUE(hiddenFieldsOf(post(body)).present);
        HeldSlot two(folder + "/stats.cfg.slot2");
        ASSERT_TRUE(two.locked);
        // Both taken: after a few seconds the answer is "busy", with nothing
        // checked, so not even the right password logs in, and nothing is logged.
        const CgiResult busy = postFrom(body, {{"REMOTE_ADDR", "192.0.2.7"}});
        EXPECT_EQ(busy.output.rfind(headWithLoginBlock(4, {kBusy}), 0), 0u) << busy.output;
        EXPECT_EQ(busy.errorOutput, "");
        // Tokens need no slot.
        const std::string token = hiddenFieldsOf(responses[responses.size() - 2]).password;
        EXPECT_TRUE(hiddenFieldsOf(post("Action=TopN&Login=boss&Password=" + token)).present);
    }
    EXPECT_TRUE(hiddenFieldsOf(post(body)).present);
}

// Makes the program run as the user nobody while it lives, when the tests run
// as root, whose rights no permission bit limits. Real and effective user both
// change, so that the program runs as an ordinary process (the leak checker
// refuses one whose users differ); the saved one stays root, to come back.
struct RunAsNobody {
    explicit RunAsNobody(bool wanted) : active(wanted && ::geteuid() == 0) {
        if (active) active = ::setresuid(65534, 65534, 0) == 0;
    }
    ~RunAsNobody() {
        if (active) {
            EXPECT_EQ(::setresuid(0, 0, 0), 0);
        }
    }
    bool active;
};

// A slot file that cannot be had never lets a check run unthrottled: with no
// slot the answer is "busy", and the error log says which file and why.
TEST_F(AccessE2eTest, SlotFilesThatCannotBeHadRefuseTheCheckAndSayWhy) {
    const std::string slot1 = folder + "/stats.cfg.slot1";
    const std::string slot2 = folder + "/stats.cfg.slot2";
    const auto makeFolders = [](const std::string& a, const std::string& b) {
        return ::mkdir(a.c_str(), 0700) == 0 && (b.empty() || ::mkdir(b.c_str(), 0700) == 0);
    };
    struct Case {
        const char* name;
        bool windowsToo;                         // Windows has what the case needs
        bool asNobody;                           // the cause is a permission, which root passes
        std::function<bool()> cause;             // makes the slot files unavailable; false when it cannot
        std::function<void()> undo;
        bool loggedIn;                           // one slot stays free
        std::string error;                       // the system's text in the log line; empty: no line
    } cases[] = {
        {"a folder in place of each slot file", true, false, [&] { return makeFolders(slot1, slot2); },
         [&] { ::rmdir(slot1.c_str()), ::rmdir(slot2.c_str()); }, false, "Is a directory"},
        {"a symbolic link in place of each slot file", false, false,
         [&] { return ::symlink("stats.cfg", slot1.c_str()) == 0 && ::symlink("gone", slot2.c_str()) == 0; },
         [&] { ::unlink(slot1.c_str()), ::unlink(slot2.c_str()); }, false, "Too many levels of symbolic links"},
        {"slot files of another owner", false, true,
         [&] {
             writeTextFile(slot1, "");
             writeTextFile(slot2, "");
             return ::chmod(slot1.c_str(), 0) == 0 && ::chmod(slot2.c_str(), 0) == 0;
         },
         [&] { ::unlink(slot1.c_str()), ::unlink(slot2.c_str()); }, false, "Permission denied"},
        {"a folder the program may not write", false, true, [&] { return ::chmod(folder.c_str(), 0555) == 0; },
         [&] { ::chmod(folder.c_str(), 0755); }, false, "Permission denied"},
        {"one slot file a folder, the other free", true, false, [&] { return makeFolders(slot1, ""); },
         [&] { ::rmdir(slot1.c_str()); }, true, ""},
    };
    const std::string body = "Action=TopN&Login=boss&Password=" + kAdminPasswordPosted;
    // The key file is made first, so that only the slots are missing; the
    // folder and the files are open to the user the program runs as.
    ASSERT_TRUE(hiddenFieldsOf(post(body)).present);
    ::unlink(slot1.c_str());
    ::unlink(slot2.c_str());
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    for (const char* name : {"/stats.cfg", "/stats.cfg.key"}) ASSERT_EQ(::chmod((folder + name).c_str(), 0644), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (runsOnWindows() && !c.windowsToo) continue;
        ASSERT_TRUE(c.cause());
        CgiResult result;
        {
            RunAsNobody nobody(c.asNobody);
            result = postFrom(body, {{"REMOTE_ADDR", "192.0.2.7"}});
        }
        c.undo();
        if (c.loggedIn) {
            EXPECT_TRUE(hiddenFieldsOf(result.output).present) << result.output;
            EXPECT_EQ(result.errorOutput, "");
        } else {
            EXPECT_EQ(result.output.rfind(headWithLoginBlock(4, {kBusy}), 0), 0u) << result.output;
            const std::string opening = "quorvane: password logins refused: cannot open or lock ";
            const std::string ending = "stats.cfg.slot1: " + c.error + "\n";
            if (runsOnWindows()) {  // the program names its folder as Windows does
                EXPECT_EQ(result.errorOutput.rfind(opening, 0), 0u) << result.errorOutput;
                EXPECT_TRUE(result.errorOutput.ends_with(ending)) << result.errorOutput;
            } else {
                EXPECT_EQ(result.errorOutput, opening + folder + "/" + ending);
            }
        }
        // The cause gone, the right password logs in again.
        const CgiResult after = postFrom(body);
        EXPECT_TRUE(hiddenFieldsOf(after.output).present) << after.output;
        EXPECT_EQ(after.errorOutput, "");
        ::unlink(slot1.c_str());
        ::unlink(slot2.c_str());
    }
}

// One slot file unavailable and the other taken: the check waits for the
// taken one, and when the wait ends the unavailable one is named.
TEST_F(AccessE2eTest, SlotFileThatCannotBeHadIsNamedWhenTheWaitEnds) {
    if (runsOnWindows()) GTEST_SKIP() << "the slots are held with flock, which Windows' locks do not see";
    ASSERT_EQ(::mkdir((folder + "/stats.cfg.slot1").c_str(), 0700), 0);
    HeldSlot two(folder + "/stats.cfg.slot2");
    ASSERT_TRUE(two.locked);
    const CgiResult busy = postFrom("Action=TopN&Login=boss&Password=" + kAdminPasswordPosted);
    EXPECT_EQ(busy.output.rfind(headWithLoginBlock(4, {kBusy}), 0), 0u) << busy.output;
    EXPECT_EQ(busy.errorOutput, "quorvane: password logins refused: cannot open or lock " + folder +
                                    "/stats.cfg.slot1: Is a directory\n");
}

// Two program names whose settings files are one file through a symbolic
// link check passwords in the same two slots, those of the file the link
// leads to; each name keeps its own key file.
TEST_F(AccessE2eTest, EveryNameOfASettingsFileSharesItsSlots) {
    if (runsOnWindows()) GTEST_SKIP() << "symbolic links, and slots held with flock";
    ASSERT_EQ(::symlink("stats.cfg", (folder + "/other.cfg").c_str()), 0);
    const std::string body = "Action=TopN&Login=boss&Password=" + kAdminPasswordPosted;
    {
        HeldSlot one(folder + "/stats.cfg.slot1");
        HeldSlot two(folder + "/stats.cfg.slot2");
        ASSERT_TRUE(one.locked && two.locked);
        const CgiResult busy = postFrom(body, {}, "other.cgi");
        EXPECT_NE(busy.output.find("<B>" + kBusy + "</B>"), std::string::npos) << busy.output;
    }
    EXPECT_TRUE(hiddenFieldsOf(postFrom(body, {}, "other.cgi").output).present);
    EXPECT_FALSE(fileExists(folder + "/other.cfg.slot1"));
    EXPECT_FALSE(fileExists(folder + "/other.cfg.slot2"));
    EXPECT_TRUE(fileExists(folder + "/other.cfg.key"));
}

}  // namespace
