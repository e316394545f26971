// The request: CONTENT_LENGTH, the body on standard input and QUERY_STRING go
// through takeRequest and, for an admin's "Setup", saveSetup into a settings
// file of the scratch folder. Afterwards the file parses, every key whose row
// the request did not name keeps its value, the other sections are untouched,
// and no password is stored in the clear.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dispatch.h"
#include "front/request.h"
#include "front/settings.h"
#include "fuzz_support.h"
#include "platform/profile.h"

namespace {

// The keys of the Preferences rows, by row number (null for a heading).
struct RowKey {
    const char* section;
    const char* key;
};
const RowKey kRowKeys[] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"LOG", "File"},
    {"LOG", "Url_Login"},
    {"LOG", "Url_Stop"},
    {"LOG", "Url_Start"},
    {"Authentificate", "AdminLogin"},
    {"Authentificate", "AdminPassword"},
    {"Authentificate", "GuestLogin"},
    {"Authentificate", "GuestPassword"},
    {nullptr, nullptr},
    {"Settings", "Referers_Items"},
    {"Settings", "Referers_SubItems"},
    {"Settings", "TopN"},
    {"Settings", "IgnoreUrl"},
    {"FileType", "Html_Pages"},
    {"FileType", "Images"},
    {"FileType", "Archives"},
    {"FileType", "Text"},
    {nullptr, nullptr},
    {"HTML", "PageTitle"},
    {"HTML", "cText"},
    {"HTML", "cBody"},
    {"HTML", "cLink"},
    {"HTML", "cVisited"},
    {"HTML", "cHover"},
    {"HTML", "cActive"},
    {"HTML", "cTblBorder"},
    {"HTML", "cTblHeader"},
    {"HTML", "incTop"},
    {"HTML", "incBotom"},
    {nullptr, nullptr},
    {"LOG", "cSeparator"},
    {"LOG", "nDate"},
    {"LOG", "nTime"},
    {"LOG", "nUrl"},
    {"LOG", "nReferer"},
    {"LOG", "nStatusCode"},
    {"LOG", "nBytesTransfered"},
    {"LOG", "nIP"},
};
constexpr int kRows = static_cast<int>(sizeof kRowKeys / sizeof kRowKeys[0]) - 1;

// Every key with a value of its own; the admin logs in with admin / secret.
const char kSettingsText[] =
    "; kept as it stands\r\n"
    "[LOG]\r\nFile=logs/ex*.log\r\nUrl_Login=http://hoster/login?a=1&b=2\r\nUrl_Stop=stop\r\nUrl_Start=start\r\n"
    "Url_Bottom=bottom\r\ncSeparator=44\r\nnDate=1\r\nnTime=2\r\nnUrl=3\r\nnReferer=4\r\nnStatusCode=5\r\n"
    "nBytesTransfered=6\r\nnIP=7\r\n"
    "[Authentificate]\r\nAdminLogin=admin\r\nAdminPassword=secret\r\nGuestLogin=guest\r\nGuestPassword=visitor\r\n"
    "[Settings]\r\nHtmlPageExt=.htm\r\nIgnoreUrl=/admin;.css\r\nTopN=7\r\nReferers_Items=3\r\nReferers_SubItems=4\r\n"
    "[FileType]\r\nHtml_Pages=.htm;.html\r\nImages=.gif\r\nArchives=.zip\r\nText=.txt\r\nOther=.doc\r\n"
    "[HTML]\r\nPageTitle=Stats\r\ncText=t\r\ncBody=b\r\ncLink=l\r\ncVisited=v\r\ncHover=h\r\ncActive=a\r\n"
    "cTblBorder=tb\r\ncTblHeader=th\r\nincTop=top.inc\r\nincBotom=bottom.inc\r\n"
    "[StatusCode]\r\n200=OK\r\n404=Not found\r\n";

// Sections the Preferences never write: their whole listing stays as it was.
const char* const kUntouchedSections[] = {"StatusCode"};

constexpr int kValueRoom = 4096;
const char kMissing[] = "\n(missing)";  // no value can equal it: values never hold a line end
constexpr int kSectionRoom = 65536;

std::string readValue(const std::string& path, const char* section, const char* key) {
    static char value[kValueRoom];
    readProfileString(path.c_str(), section, key, kMissing, value, kValueRoom - 1);
    return value;
}

std::string readSection(const std::string& path, const char* section) {
    static char listing[kSectionRoom];
    const int length = readProfileSection(path.c_str(), section, listing, kSectionRoom);
    return std::string(listing, static_cast<std::size_t>(length));
}

bool isBodySpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Rows that a "stp_<digits>" anywhere in `text` names, letter case ignored;
// a superset of the rows a save may write.
void markNamedRows(const std::string& text, bool* named) {
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if (strncasecmp(text.c_str() + at, "stp_", 4) != 0) continue;
        long row = 0;
        std::size_t digit = at + 4;
        for (; digit < text.size() && text[digit] >= '0' && text[digit] <= '9'; ++digit)
            if (row <= kRows) row = row * 10 + (text[digit] - '0');
        if (digit > at + 4 && row >= 1 && row <= kRows) named[row] = true;
    }
}

bool isPasswordRow(int row) { return row == 7 || row == 9; }

}  // namespace

// A real password hash takes 64 MiB and a tenth of a second, which would slow
// this target a hundredfold whenever an input posts a password; the save is
// checked only for storing what the hasher gave, so a cheap stand-in with the
// same prefix replaces the library's function in this program.
extern "C" int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* const passwd,
                                 unsigned long long passwdlen, unsigned long long, std::size_t) {
    unsigned char digest[8];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(passwd), passwdlen, nullptr, 0);
    std::snprintf(out, crypto_pwhash_STRBYTES, "$argon2id$stand-in$");
    sodium_bin2hex(out + std::strlen(out), 2 * sizeof digest + 1, digest, sizeof digest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string folder = scratchFolder();
    const std::string settingsPath = folder + "/stats.cfg";

    const int lengthKind = input.ConsumeIntegralInRange(0, 2);
    const bool withQuery = input.ConsumeBool();
    const std::string query = input.ConsumeRandomLengthString(kRequestTextLimit + 100);
    const std::string lengthText = lengthKind == 2 ? input.ConsumeRandomLengthString(32) : std::string();
    const std::string body = input.ConsumeRemainingBytesAsString();

    if (lengthKind == 0)
        unsetenv("CONTENT_LENGTH");
    else
        setenv("CONTENT_LENGTH", lengthKind == 1 ? std::to_string(body.size()).c_str() : lengthText.c_str(), 1);
    if (withQuery)
        setenv("QUERY_STRING", query.c_str(), 1);
    else
        unsetenv("QUERY_STRING");
    setStandardInput(body);

    writeWholeFile(settingsPath, kSettingsText, sizeof kSettingsText - 1);
    forgetParsedProfiles();
    locateProgram((folder + "/stats.cgi").c_str());
    static char requestText[kRequestTextLimit + 1];
    takeRequest(requestText);

    check(std::strlen(request.Login) <= kLoginLimit && std::strlen(request.Action) <= kActionLimit,
          "parameters are cut to their limits");

    std::string strippedBody;
    for (char c : body)
        if (!isBodySpace(c)) strippedBody += c;
    bool named[kRows + 1] = {};
    markNamedRows(strippedBody + "&" + (withQuery ? query : std::string()), named);

    const std::string before(kSettingsText, sizeof kSettingsText - 1);
    const std::string after = readWholeFile(settingsPath);
    check(request.accessLevel == kAccessAdmin || after == before, "only an admin changes the settings file");

    // Compare what the file held with what it holds now, parsed afresh.
    const std::string original = folder + "/original.cfg";
    writeWholeFile(original, before);
    forgetParsedProfiles();
    for (int row = 1; row <= kRows; ++row) {
        const RowKey& key = kRowKeys[row];
        if (!key.section) continue;
        const std::string was = readValue(original, key.section, key.key);
        const std::string now = readValue(settingsPath, key.section, key.key);
        check(now != kMissing, "every key is still present");
        if (!named[row]) check(now == was, "a key whose row was not posted keeps its value");
        if (isPasswordRow(row))
            check(now == was || now.compare(0, 10, "$argon2id$") == 0, "a password is stored only as its hash");
    }
    check(readValue(settingsPath, "LOG", "Url_Bottom") == "bottom" &&
              readValue(settingsPath, "Settings", "HtmlPageExt") == ".htm" &&
              readValue(settingsPath, "FileType", "Other") == ".doc",
          "keys outside the Preferences keep their values");
    for (const char* section : kUntouchedSections)
        check(readSection(settingsPath, section) == readSection(original, section), "other sections are untouched");
    check(after.compare(0, 21, "; kept as it stands\r\n") == 0, "lines around the entries stay byte for byte");
    return 0;
}
