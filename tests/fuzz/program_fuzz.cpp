// The whole program on a fuzzed settings file and a fuzzed log, for every
// Action and every access level, run in this process as the entry point runs
// it, with standard output caught. Each answer must be the complete page (or
// "Access forbidden"), must not show the admin's password, must leave the
// settings file as it was, and only an admin's Delete_2 may remove the logs.
// The log mask and the include files are pinned inside the scratch folder, so
// nothing outside it can be read or deleted.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "front/access.h"
#include "front/pages.h"
#include "app/dispatch.h"
#include "front/request.h"
#include "fuzz_support.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace {

// Beside each catalogue row's own Action: the forms, classes, numbers and
// spellings that the rows read from the rest of the text.
const char* const kVariantActions[] = {
    "", "RFR_1_Html_Pages", "RFR_2_Html_Pages", "RFR_1_", "rfr_2_Images", "Delete_1", "Delete_2", "Delete_3", "Delete-1",
};
constexpr int kVariantCount = static_cast<int>(sizeof kVariantActions / sizeof kVariantActions[0]);

constexpr char kAdminPassword[] = "pw.7Hq2vX";
constexpr char kForbidden[] = "<HTML><H1>Access forbidden</H1></HTML>";
constexpr char kPolicyStart[] = "Content-Security-Policy: script-src ";
constexpr char kPolicyEnd[] = "; object-src 'none'; base-uri 'none'";
constexpr char kPageEnd[] = "</html>\r\n";

enum Visitor { kNoCredentials, kGuest, kAdmin, kWrongPassword, kVisitorKinds };

// Text for the mask's file-name part: no folder separators or line breaks.
std::string fileNamePattern(const std::string& text) {
    std::string pattern;
    for (char c : text)
        if (c != '/' && c != '\\' && c != '\r' && c != '\n' && c != '\0') pattern += c;
    return pattern;
}

// Whether `text` holds the admin's password, searched byte by byte: a search
// through memcmp would let libFuzzer see the password and copy it into inputs.
bool holdsPassword(const std::string& text) {
    const std::size_t length = sizeof kAdminPassword - 1;
    for (std::size_t at = 0; at + length <= text.size(); ++at) {
        std::size_t same = 0;
        while (same < length && text[at + same] == kAdminPassword[same]) ++same;
        if (same == length) return true;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool prepared = false;
    if (!prepared) {
        prepareProcess();
        prepareAccess();
        setenv("TZ", "UTC", 1);
        setenv("SCRIPT_NAME", "/cgi-bin/stats.cgi", 1);
        unsetenv("CONTENT_LENGTH");
        prepared = true;
    }
    FuzzedDataProvider input(data, size);
    const std::string folder = scratchFolder();
    const std::string logs = folder + "/logs";

    const int actionCount = kPageRows + kVariantCount;
    const int actionChoice = input.ConsumeIntegralInRange(0, actionCount);
    const Visitor visitor = static_cast<Visitor>(input.ConsumeIntegralInRange(0, kVisitorKinds - 1));
    const std::string pattern = fileNamePattern(input.ConsumeRandomLengthString(24));
    const bool withServerName = input.ConsumeBool();
    const std::string serverName = input.ConsumeRandomLengthString(64);
    const std::string action = actionChoice < kPageRows      ? kPages[actionChoice].action
                               : actionChoice < actionCount ? kVariantActions[actionChoice - kPageRows]
                                                            : input.ConsumeRandomLengthString(300);
    const std::string fuzzedSettings = input.ConsumeRandomLengthString(16384);
    const std::string log = input.ConsumeRemainingBytesAsString();

    // The folder as a server leaves it: two logs, a folder and a dangling link
    // among the matches, the settings beside the program.
    ::mkdir(logs.c_str(), 0755);
    ::mkdir((logs + "/ex3.log").c_str(), 0755);
    writeWholeFile(logs + "/ex1.log", log);
    writeWholeFile(logs + "/ex2.log", "2000-01-05 10:00:01 1.2.3.4 - - GET /a.htm - 200 512\n");
    if (!exists(logs + "/ex4.log")) ::symlink("gone.log", (logs + "/ex4.log").c_str());
    const bool openGuest = visitor == kNoCredentials;
    const std::string settingsText = "[LOG]\nFile=" + logs + "/" + (pattern.empty() ? "ex*.log" : pattern) +
                                     "\n[HTML]\nincTop=\nincBotom=\n[Authentificate]\nAdminLogin=admin\n"
                                     "AdminPassword=" + kAdminPassword + "\nGuestLogin=" +
                                     (openGuest ? "" : "guest") + "\nGuestPassword=" + (openGuest ? "" : "visitor") +
                                     "\n" + fuzzedSettings;
    const std::string settingsPath = folder + "/stats.cfg";
    writeWholeFile(settingsPath, settingsText);

    std::string query = "Action=" + action;
    if (visitor == kGuest) query = "Login=guest&Password=visitor&" + query;
    if (visitor == kAdmin) query = std::string("Login=admin&Password=") + kAdminPassword + "&" + query;
    if (visitor == kWrongPassword) query = "Login=admin&Password=wrong&" + query;
    setenv("QUERY_STRING", query.c_str(), 1);
    if (withServerName)
        setenv("SERVER_NAME", serverName.c_str(), 1);
    else
        unsetenv("SERVER_NAME");

    // What the entry point does, after the process-wide records of the last run are put back.
    forgetParsedProfiles();
    catchStandardOutput();
    locateProgram((folder + "/stats.cgi").c_str());
    dispatchRequest();
    flushStandardOutput();
    const std::string page = takeCaughtOutput();

    check(page.compare(0, 14, "Content-Type: ") == 0, "the answer of stats.cgi begins with its Content-Type line");
    const std::size_t headEnd = page.find("\r\n\r\n");
    check(headEnd != std::string::npos, "the answer has a head");
    const std::string head = page.substr(0, headEnd + 2);
    // Whatever ScriptSources holds: five header lines, and the policy keeps its three directives.
    check(std::count(head.begin(), head.end(), '\n') == 5 && std::count(head.begin(), head.end(), '\r') == 5,
          "the head has its five lines and no other line break");
    const std::size_t policy = head.find(kPolicyStart);
    check(policy != std::string::npos, "the head carries the policy");
    const std::string policyLine = head.substr(policy, head.find("\r\n", policy) - policy);
    check(std::count(policyLine.begin(), policyLine.end(), ';') == 2 && policyLine.find(',') == std::string::npos &&
              policyLine.compare(policyLine.size() - (sizeof kPolicyEnd - 1), std::string::npos, kPolicyEnd) == 0,
          "the policy holds script-src, object-src 'none' and base-uri 'none' only");
    const std::string body = page.substr(headEnd + 4);
    check(body == kForbidden ||
              (body.size() >= sizeof kPageEnd - 1 && body.compare(body.size() - (sizeof kPageEnd - 1), std::string::npos, kPageEnd) == 0),
          "the answer is a complete page or Access forbidden");
    // The log reader drops zero bytes, so the input may spell the password around them.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    if (!holdsPassword(bytes)) check(!holdsPassword(page), "no page shows the password");
    check(readWholeFile(settingsPath) == settingsText, "a request that posts no settings leaves the file as it was");
    const bool deletion = request.accessLevel == kAccessAdmin && request.page.row->kind == PageKind::kDeletion &&
                          request.page.deletePage == kDeletionRun;
    if (!deletion) check(exists(logs + "/ex1.log") && exists(logs + "/ex2.log"), "only a deletion removes logs");
    return 0;
}
