#include "front/settings.h"

#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"

Settings settings;
char siteUrl[kSiteUrlLimit + 1];
const char* const productHomeUrl = "https://quorvane.example/";

namespace {

// One row per key that loadSettings reads: text keys name their buffer and
// limit, number keys their int.
struct SettingKey {
    const char* section;
    const char* key;
    const char* textDefault;  // null for a number key
    int numberDefault;
    char* text;
    int limit;
    int* number;
};

int separatorCode;  // cSeparator as read; its low 8 bits become the separator

const SettingKey kSettingKeys[] = {
    {"LOG", "File", "", 0, settings.File, kLogPathLimit, nullptr},
    {"LOG", "cSeparator", nullptr, 32, nullptr, 0, &separatorCode},
    {"LOG", "nDate", nullptr, 0, nullptr, 0, &settings.nDate},
    {"LOG", "nTime", nullptr, 1, nullptr, 0, &settings.nTime},
    {"LOG", "nIP", nullptr, 2, nullptr, 0, &settings.nIP},
    {"LOG", "nUrl", nullptr, 6, nullptr, 0, &settings.nUrl},
    {"LOG", "nStatusCode", nullptr, 8, nullptr, 0, &settings.nStatusCode},
    {"LOG", "nBytesTransfered", nullptr, 9, nullptr, 0, &settings.nBytesTransfered},
    {"LOG", "nReferer", nullptr, 15, nullptr, 0, &settings.nReferer},
    {"Authentificate", "AdminLogin", "", 0, settings.AdminLogin, kCredentialLimit, nullptr},
    {"Authentificate", "AdminPassword", "", 0, settings.AdminPassword, kCredentialLimit, nullptr},
    {"Authentificate", "GuestLogin", "", 0, settings.GuestLogin, kCredentialLimit, nullptr},
    {"Authentificate", "GuestPassword", "", 0, settings.GuestPassword, kCredentialLimit, nullptr},
    {"Settings", "HtmlPageExt", ".asp;.htm;.html", 0, settings.HtmlPageExt, kExtensionListLimit, nullptr},
    {"Settings", "IgnoreUrl", ".", 0, settings.IgnoreUrl, kIgnoreListLimit, nullptr},
    {"Settings", "TopN", nullptr, 20, nullptr, 0, &settings.TopN},
    {"Settings", "Referers_Items", nullptr, 5, nullptr, 0, &settings.Referers_Items},
    {"Settings", "Referers_SubItems", nullptr, 10, nullptr, 0, &settings.Referers_SubItems},
    {"HTML", "PageTitle", "Quorvane", 0, settings.PageTitle, kPageTitleLimit, nullptr},
    {"HTML", "cText", "black", 0, settings.cText, kColourLimit, nullptr},
    {"HTML", "cBody", "#DFDFBF", 0, settings.cBody, kColourLimit, nullptr},
    {"HTML", "cLink", "brown", 0, settings.cLink, kColourLimit, nullptr},
    {"HTML", "cVisited", "#000080", 0, settings.cVisited, kColourLimit, nullptr},
    {"HTML", "cHover", "#CC0000", 0, settings.cHover, kColourLimit, nullptr},
    {"HTML", "cActive", "blue", 0, settings.cActive, kColourLimit, nullptr},
    {"HTML", "cTblBorder", "#7F7F00", 0, settings.cTblBorder, kColourLimit, nullptr},
    {"HTML", "cTblHeader", "#BFBF7F", 0, settings.cTblHeader, kColourLimit, nullptr},
    {"HTML", "incTop", "", 0, settings.incTop, kIncludePathLimit, nullptr},
    {"HTML", "incBotom", "", 0, settings.incBotom, kIncludePathLimit, nullptr},
    {"HTML", "ScriptSources", "", 0, settings.ScriptSources, kScriptSourcesLimit, nullptr},
};

// The address the visitor's browser used for the site: its scheme, the server
// name and the port when it is not the scheme's own.
void makeSiteUrl() {
    siteUrl[0] = '\0';
    const char* serverName = environmentValue("SERVER_NAME");
    if (!serverName) return;
    const char* https = environmentValue("HTTPS");
    const char* scheme = environmentValue("REQUEST_SCHEME");
    const bool secure = (https && equalNoCase(https, "on")) || (scheme && equalNoCase(scheme, "https"));
    const char* port = environmentValue("SERVER_PORT");
    if (port && (port[0] == '\0' || std::strcmp(port, secure ? "443" : "80") == 0)) port = nullptr;
    std::snprintf(siteUrl, sizeof siteUrl, "%s://%s%s%s", secure ? "https" : "http", serverName, port ? ":" : "",
                  port ? port : "");
}

}  // namespace

SettingDefault settingDefault(const char* section, const char* key) {
    for (const SettingKey& row : kSettingKeys)
        if (equalNoCase(row.section, section) && equalNoCase(row.key, key))
            return row.text ? SettingDefault{false, row.textDefault, 0} : SettingDefault{true, "", row.numberDefault};
    return SettingDefault{false, "", 0};
}

void loadSettings() {
    for (const SettingKey& row : kSettingKeys) {
        if (row.text)
            readProfileString(program.settingsPath, row.section, row.key, row.textDefault, row.text,
                              row.limit);
        else
            *row.number = readProfileInt(program.settingsPath, row.section, row.key,
                                         row.numberDefault);
    }
    settings.cSeparator = static_cast<char>(separatorCode & 0xFF);

    makeSiteUrl();
}
