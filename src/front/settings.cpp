// The settings table, the Settings record it loads and the site's address.
#include "front/settings.h"

#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"

Settings settings;
char siteUrl[kSiteUrlLimit + 1];

namespace {

int separatorCode;  // cSeparator as read; its low 8 bits become the separator

constexpr SettingRow heading(SettingKind kind, const char* title) {
    return {kind, nullptr, nullptr, title, nullptr, 0, nullptr, 0, nullptr};
}

constexpr SettingRow textKey(SettingKind kind, const char* section, const char* key, const char* label,
                             const char* fallback, char* text, int limit) {
    return {kind, section, key, label, fallback, 0, text, limit, nullptr};
}

// A text key with a rule for the values that may stand in a page.
constexpr SettingRow checkedTextKey(SettingKind kind, const char* section, const char* key, const char* label,
                                    const char* fallback, char* text, int limit, bool (*accepts)(const char*)) {
    return {kind, section, key, label, fallback, 0, text, limit, nullptr, nullptr, accepts};
}

// A colour stands in a style declaration and in attributes: only a name, a
// "#" number or an rgb()/hsl() form, none of whose characters can end either.
bool isColourValue(const char* value) {
    for (const char* at = value; *at; ++at) {
        const char c = *at;
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && !std::strchr("#(),.% ", c)) return false;
    }
    return true;
}

constexpr SettingRow choiceKey(const char* section, const char* key, const char* label, const char* fallback,
                               char* text, int limit, const SettingChoice* choices) {
    return {SettingKind::kChoice, section, key, label, fallback, 0, text, limit, nullptr, choices};
}

constexpr SettingRow numberChoiceKey(const char* section, const char* key, const char* label, int fallback,
                                     int* number, const SettingChoice* choices) {
    return {SettingKind::kChoice, section, key, label, nullptr, fallback, nullptr, 0, number, choices};
}

constexpr SettingRow numberKey(SettingKind kind, const char* section, const char* key, const char* label,
                               int fallback, int* number) {
    return {kind, section, key, label, nullptr, fallback, nullptr, 0, number};
}

constexpr SettingKind kHeading = SettingKind::kHeading;
constexpr SettingKind kText = SettingKind::kText;
constexpr SettingKind kPassword = SettingKind::kPassword;
constexpr SettingKind kColumn = SettingKind::kColumn;
constexpr SettingKind kNotInForm = SettingKind::kNotInForm;

constexpr SettingChoice kLogFormatChoices[] = {
    {"w3c", "W3C fields"}, {"common", "Common (NCSA)"}, {"combined", "Combined (NCSA)"}, {nullptr, nullptr}};
constexpr SettingChoice kSwitchChoices[] = {{"0", "Off"}, {"1", "On"}, {nullptr, nullptr}};

}  // namespace

constexpr SettingRow kSettings[kSettingRows] = {
    heading(kHeading, "Admin area"),
    textKey(kText, "LOG", "File", "Log File Path", "", settings.File, kLogPathLimit),
    checkedTextKey(kText, "LOG", "Url_Login", "Hoster Login URL", "", settings.Url_Login, kHosterUrlLimit,
                   isLinkableUrl),
    checkedTextKey(kText, "LOG", "Url_Stop", "Hoster Stop Log URL", "", settings.Url_Stop, kHosterUrlLimit,
                   isLinkableUrl),
    checkedTextKey(kText, "LOG", "Url_Start", "Hoster Start Log URL", "", settings.Url_Start, kHosterUrlLimit,
                   isLinkableUrl),
    textKey(kText, "Authentificate", "AdminLogin", "Admin username", "", settings.AdminLogin, kCredentialLimit),
    textKey(kPassword, "Authentificate", "AdminPassword", "Admin password", "", settings.AdminPassword,
            kCredentialLimit),
    textKey(kText, "Authentificate", "GuestLogin", "Guest username", "", settings.GuestLogin, kCredentialLimit),
    textKey(kPassword, "Authentificate", "GuestPassword", "Guest password", "", settings.GuestPassword,
            kCredentialLimit),
    heading(kHeading, "Settings"),
    numberKey(kText, "Settings", "Referers_Items", "Number of referers items", 5, &settings.Referers_Items),
    numberKey(kText, "Settings", "Referers_SubItems", "Number of referers subitems", 10, &settings.Referers_SubItems),
    numberKey(kText, "Settings", "TopN", "Top N files/referers", 20, &settings.TopN),
    textKey(kText, "Settings", "IgnoreUrl", "Ignore URLs", ".", settings.IgnoreUrl, kIgnoreListLimit),
    // The usual classes of the FileType section; the menu offers whichever the section holds.
    textKey(kText, "FileType", "Html_Pages", "HTML pages file mask", "", nullptr, 0),
    textKey(kText, "FileType", "Images", "Images file mask", "", nullptr, 0),
    textKey(kText, "FileType", "Archives", "Archives file mask", "", nullptr, 0),
    textKey(kText, "FileType", "Text", "Text file mask", "", nullptr, 0),
    heading(kHeading, "HTML settings"),
    textKey(kText, "HTML", "PageTitle", "Report page title", "Quorvane", settings.PageTitle, kPageTitleLimit),
    checkedTextKey(kText, "HTML", "cText", "Text color", "black", settings.cText, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cBody", "Background color", "#DFDFBF", settings.cBody, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cLink", "Link color", "brown", settings.cLink, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cVisited", "Visited link color", "#000080", settings.cVisited, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cHover", "Hover link color", "#CC0000", settings.cHover, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cActive", "Active link color", "blue", settings.cActive, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cTblBorder", "Table border color", "#7F7F00", settings.cTblBorder, kColourLimit,
                   isColourValue),
    checkedTextKey(kText, "HTML", "cTblHeader", "Table header color", "#BFBF7F", settings.cTblHeader, kColourLimit,
                   isColourValue),
    textKey(kText, "HTML", "incTop", "Header file location", "", settings.incTop, kIncludePathLimit),
    textKey(kText, "HTML", "incBotom", "Footer file location", "", settings.incBotom, kIncludePathLimit),
    heading(SettingKind::kLogFormatHeading, "LOG file format"),
    numberKey(SettingKind::kSeparator, "LOG", "cSeparator", "Separator symbol", 32, &separatorCode),
    numberKey(kColumn, "LOG", "nDate", "Date", 0, &settings.nDate),
    numberKey(kColumn, "LOG", "nTime", "Time", 1, &settings.nTime),
    numberKey(kColumn, "LOG", "nUrl", "File", 6, &settings.nUrl),
    numberKey(kColumn, "LOG", "nReferer", "Referer", 15, &settings.nReferer),
    numberKey(kColumn, "LOG", "nStatusCode", "Status code", 8, &settings.nStatusCode),
    numberKey(kColumn, "LOG", "nBytesTransfered", "Bytes transfered", 9, &settings.nBytesTransfered),
    numberKey(kColumn, "LOG", "nIP", "IP address", 2, &settings.nIP),
    choiceKey("LOG", "LogFormat", "Log format", "w3c", settings.LogFormat, kLogFormatLimit, kLogFormatChoices),
    numberChoiceKey("LOG", "AutoColumns", "Columns from #Fields lines", 0, &settings.AutoColumns, kSwitchChoices),
    textKey(kNotInForm, "Settings", "HtmlPageExt", nullptr, ".asp;.htm;.html", settings.HtmlPageExt,
            kExtensionListLimit),
    textKey(kNotInForm, "HTML", "ScriptSources", nullptr, "", settings.ScriptSources, kScriptSourcesLimit),
    checkedTextKey(kNotInForm, "LOG", "Url_Bottom", nullptr, productHomeUrl, settings.Url_Bottom, kHosterUrlLimit,
                   isLinkableUrl),
    textKey(kNotInForm, "LOG", "TimeOffset", nullptr, "", settings.TimeOffset, kTimeOffsetLimit),
    numberKey(kNotInForm, "LOG", "nUserAgent", nullptr, -1, &settings.nUserAgent),
    numberKey(kNotInForm, "HTML", "ExportLinks", nullptr, 0, &settings.ExportLinks),
    numberKey(kNotInForm, "HTML", "Charts", nullptr, 0, &settings.Charts),
    numberKey(kNotInForm, "HTML", "MonthlyView", nullptr, 0, &settings.MonthlyView),
    textKey(kNotInForm, "Settings", "Robots", nullptr, kDefaultRobots, settings.Robots, kRobotListLimit),
    numberKey(kNotInForm, "Settings", "ExcludeRobots", nullptr, 0, &settings.ExcludeRobots),
    numberKey(kNotInForm, "HTML", "AgentViews", nullptr, 0, &settings.AgentViews),
    numberKey(kNotInForm, "Settings", "Threads", nullptr, 0, &settings.Threads),
    numberKey(kNotInForm, "HTML", "PeriodChoice", nullptr, 0, &settings.PeriodChoice),
    textKey(kNotInForm, "LOG", "Source", nullptr, "files", settings.Source, kLogSourceLimit),
    textKey(kNotInForm, "ClickHouse", "Url", nullptr, "", settings.ClickHouseUrl, kClickHouseUrlLimit),
    textKey(kNotInForm, "ClickHouse", "Database", nullptr, "default", settings.ClickHouseDatabase,
            kClickHouseKeyLimit),
    textKey(kNotInForm, "ClickHouse", "Table", nullptr, "access_log", settings.ClickHouseTable, kClickHouseKeyLimit),
    textKey(kNotInForm, "ClickHouse", "User", nullptr, "default", settings.ClickHouseUser, kClickHouseKeyLimit),
    // Sent as it stands, so never hashed; not in the form, whose password rows store hashes.
    textKey(kNotInForm, "ClickHouse", "Password", nullptr, "", settings.ClickHousePassword, kCredentialLimit),
    textKey(kNotInForm, "ClickHouse", "Server", nullptr, "", settings.ClickHouseServer, kClickHouseKeyLimit),
};

namespace {

// The form's rows come first and are all in it; the rest are not.
constexpr bool formRowsComeFirst() {
    for (int i = 0; i < kSettingRows; ++i)
        if ((kSettings[i].kind == SettingKind::kNotInForm) != (i >= kFormRows)) return false;
    return true;
}
static_assert(formRowsComeFirst());

// Every choice row has its values, and no other row has any.
constexpr bool choicesBelongToChoiceRows() {
    for (const SettingRow& row : kSettings)
        if ((row.kind == SettingKind::kChoice) != (row.choices != nullptr)) return false;
    return true;
}
static_assert(choicesBelongToChoiceRows());

// Forms saved before the log-format choices were added post the column rows by these numbers.
static_assert(kSettings[38].number == &settings.nIP && kSettings[39].text == settings.LogFormat,
              "the rows before the newest keep their stp_N numbers");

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

void loadSettings() {
    for (const SettingRow& row : kSettings) {
        if (row.text) {
            readProfileString(program.settingsPath, row.section, row.key, row.textDefault, row.text, row.limit);
            if (row.accepts && !row.accepts(row.text))
                std::snprintf(row.text, static_cast<std::size_t>(row.limit) + 1, "%s", row.textDefault);
        }
        else if (row.number)
            *row.number = readProfileInt(program.settingsPath, row.section, row.key, row.numberDefault);
    }
    settings.cSeparator = static_cast<char>(separatorCode & 0xFF);

    makeSiteUrl();
}
