// The settings table, the Settings record it loads and the site's address.
#include "front/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "scan/formats.h"
#include "scan/tally.h"

// Drives the loading of the settings file from one constant table, kSettings, in which each row
// carries its key, its default, its place in the record and its reading. Small constexpr builders
// make the rows, and static_asserts then check the finished table for row order and for places
// that fit their readings. loadSettings walks the table, stores texts or numbers through each
// row's pointers, then notes the file's encoding and rebuilds siteUrl from the environment. The
// encoding and look functions at the end only read the shared record, so they answer by its last
// loading.
Settings settings;
char siteUrl[kSiteUrlLimit + 1];

namespace {

// With text, number, count and character all null, a heading is passed over by loadSettings: it is
// neither a text row nor a number key.
constexpr SettingRow heading(SettingKind kind, const char* title) {
    return {.kind = kind, .section = nullptr, .key = nullptr, .label = title, .textDefault = nullptr,
            .numberDefault = 0, .text = nullptr, .limit = 0, .number = nullptr};
}

// A null `text` makes a row that the form can name but loadSettings neither reads nor stores, as
// the FileType rows do. Otherwise `limit` must be one less than the size of the buffer, because
// loadSettings writes up to limit + 1 bytes, terminator included.
constexpr SettingRow textKey(SettingKind kind, const char* section, const char* key, const char* label,
                             const char* fallback, char* text, int limit) {
    return {.kind = kind, .section = section, .key = key, .label = label, .textDefault = fallback,
            .numberDefault = 0, .text = text, .limit = limit, .number = nullptr};
}

// A text key with a rule for the values that may stand in a page.
constexpr SettingRow checkedTextKey(SettingKind kind, const char* section, const char* key, const char* label,
                                    const char* fallback, char* text, int limit, bool (*accepts)(const char*)) {
    // The fallback is not passed through `accepts` when it replaces a refused value, so it has to
    // be one that may itself stand in the page.
    SettingRow row = textKey(kind, section, key, label, fallback, text, limit);
    row.accepts = accepts;
    return row;
}

// A text key not in the form that reads as a time offset in minutes.
constexpr SettingRow timeOffsetKey(const char* section, const char* key, char* text, int limit, int* minutes) {
    // This row fills two places. Since `text` is set, isNumberKey is false and the key is read as
    // text; the minutes are then worked out from that text into `number`.
    SettingRow row = textKey(SettingKind::kNotInForm, section, key, nullptr, "", text, limit);
    row.number = minutes;
    row.reading = SettingReading::kTimeOffset;
    return row;
}

// The look of the pages: a text key whose number is the look it names.
constexpr SettingRow themeKey(const char* section, const char* key, char* text, int limit, int* theme) {
    // As with the time offset, the name stays in `text` and the look it gives goes to `number`.
    // The default "classic" gives kThemeClassic, as does any name other than "modern".
    SettingRow row = textKey(SettingKind::kNotInForm, section, key, nullptr, "classic", text, limit);
    row.number = theme;
    row.reading = SettingReading::kTheme;
    return row;
}

// A colour stands in a style declaration and in attributes: only a name, a
// "#" number or an rgb()/hsl() form, none of whose characters can end either.
bool isColourValue(const char* value) {
    // Each character is tested by itself, so "#DFDFBF" and "rgb(1, 2, 3)" pass, while "red;" fails
    // at the semicolon and a quote or an angle bracket fails likewise. An empty value passes. The
    // ranges are spelled out in ASCII, so the answer does not hang on the locale.
    for (const char* at = value; *at; ++at) {
        const char c = *at;
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // strchr also finds the terminating zero of its string; the loop ends before `c` can be
        // zero, so that match cannot occur here.
        if (!letterOrDigit && !std::strchr("#(),.% ", c)) return false;
    }
    return true;
}

// The encodings HTML:Charset may name; any other value reads as absent.
bool isCharsetValue(const char* value) {
    // The empty value must pass because it is the key's own default and the one pageCharset takes
    // as "follow the look". A refused name such as "koi8-r" is replaced by that default and so
    // ends the same way.
    return value[0] == '\0' || equalNoCase(value, "windows-1251") || equalNoCase(value, "utf-8");
}

// loadSettings does not compare the value with `choices`, so code that reads the field has to
// settle what an unlisted text means.
constexpr SettingRow choiceKey(const char* section, const char* key, const char* label, const char* fallback,
                               char* text, int limit, const SettingChoice* choices) {
    SettingRow row = textKey(SettingKind::kChoice, section, key, label, fallback, text, limit);
    row.choices = choices;
    return row;
}

// Count and character rows pass a null `number` here and set their own pointer afterwards. One of
// the three pointers must end up set, or isNumberKey is false and the key would not be read at
// all.
constexpr SettingRow numberKey(SettingKind kind, const char* section, const char* key, const char* label,
                               int fallback, int* number, SettingReading reading) {
    return {.kind = kind, .section = section, .key = key, .label = label, .textDefault = nullptr,
            .numberDefault = fallback, .text = nullptr, .limit = 0, .number = number, .reading = reading};
}

// The value is stored as an int, though the choices list it as text, such as "0" and "1"; the
// reading decides what becomes of a number outside the list.
constexpr SettingRow numberChoiceKey(const char* section, const char* key, const char* label, int fallback,
                                     int* number, SettingReading reading, const SettingChoice* choices) {
    SettingRow row = numberKey(SettingKind::kChoice, section, key, label, fallback, number, reading);
    row.choices = choices;
    return row;
}

// A number key that stands from `low` to `high`: clamped to them (kClamp), or
// 0 outside them (kRange).
constexpr SettingRow boundedKey(SettingKind kind, const char* section, const char* key, const char* label,
                                int fallback, int* number, SettingReading reading, int low, int high) {
    // The default goes through the same bounds as a value from the file. Threads relies on this:
    // its default 0 lies outside 1 to kScanThreadsMax and so finishes as 0, none chosen.
    SettingRow row = numberKey(kind, section, key, label, fallback, number, reading);
    row.low = low;
    row.high = high;
    return row;
}

// The count has its own pointer because its field is unsigned: -1 in the file is stored as
// 4294967295, a limit no table is likely to reach.
constexpr SettingRow countKey(const char* section, const char* key, const char* label, int fallback,
                              std::uint32_t* count) {
    SettingRow row = numberKey(SettingKind::kText, section, key, label, fallback, nullptr, SettingReading::kCount);
    row.count = count;
    return row;
}

// The default is a character code, not a character: 32 for the separator is a space.
constexpr SettingRow characterKey(SettingKind kind, const char* section, const char* key, const char* label,
                                  int fallback, char* character) {
    SettingRow row = numberKey(kind, section, key, label, fallback, nullptr, SettingReading::kLowByte);
    row.character = character;
    return row;
}

// The kind is a parameter because a column may be kept out of the form, as nUserAgent is. Its
// default of -1 finishes as kNoRoleColumn.
constexpr SettingRow columnKey(SettingKind kind, const char* section, const char* key, const char* label,
                               int fallback, int* number) {
    return numberKey(kind, section, key, label, fallback, number, SettingReading::kColumn);
}

// The default is 0, so a feature behind such a switch stays off when the file lacks its key.
constexpr SettingRow switchKey(const char* section, const char* key, int* number) {
    return numberKey(SettingKind::kNotInForm, section, key, nullptr, 0, number, SettingReading::kSwitch);
}

constexpr SettingKind kHeading = SettingKind::kHeading;
constexpr SettingKind kText = SettingKind::kText;
constexpr SettingKind kPassword = SettingKind::kPassword;
constexpr SettingKind kColumn = SettingKind::kColumn;
constexpr SettingKind kNotInForm = SettingKind::kNotInForm;

// The pair of nulls ends the list; a row holds only a pointer to the first choice, so a reader has
// no other way to find the end.
constexpr SettingChoice kLogFormatChoices[] = {
    {"w3c", "W3C fields"}, {"common", "Common (NCSA)"}, {"combined", "Combined (NCSA)"}, {nullptr, nullptr}};
constexpr SettingChoice kSwitchChoices[] = {{"0", "Off"}, {"1", "On"}, {nullptr, nullptr}};
constexpr SettingChoice kSourceChoices[] = {{"files", "Log files"}, {"clickhouse", "ClickHouse"}, {nullptr, nullptr}};

}  // namespace

// The extern declaration in the header gives this constant external linkage; constexpr lets the
// assertions below read it while compiling. The array size is fixed: one row too many does not
// compile, and one too few leaves a zeroed last row, whose kind is kHeading, which
// formRowsComeFirst refuses. A new form row goes after the last form row, with kFormRows and
// kSettingRows raised together.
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
    boundedKey(kText, "Settings", "Referers_Items", "Number of referers items", 5, &settings.Referers_Items,
               SettingReading::kClamp, 0, kRefererFilesMax),
    countKey("Settings", "Referers_SubItems", "Number of referers subitems", 10, &settings.Referers_SubItems),
    countKey("Settings", "TopN", "Top N files/referers", 20, &settings.TopN),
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
    characterKey(SettingKind::kSeparator, "LOG", "cSeparator", "Separator symbol", 32, &settings.cSeparator),
    columnKey(kColumn, "LOG", "nDate", "Date", 0, &settings.nDate),
    columnKey(kColumn, "LOG", "nTime", "Time", 1, &settings.nTime),
    columnKey(kColumn, "LOG", "nUrl", "File", 6, &settings.nUrl),
    columnKey(kColumn, "LOG", "nReferer", "Referer", 15, &settings.nReferer),
    columnKey(kColumn, "LOG", "nStatusCode", "Status code", 8, &settings.nStatusCode),
    columnKey(kColumn, "LOG", "nBytesTransfered", "Bytes transfered", 9, &settings.nBytesTransfered),
    columnKey(kColumn, "LOG", "nIP", "IP address", 2, &settings.nIP),
    choiceKey("LOG", "LogFormat", "Log format", "w3c", settings.LogFormat, kLogFormatLimit, kLogFormatChoices),
    numberChoiceKey("LOG", "AutoColumns", "Columns from #Fields lines", 0, &settings.AutoColumns,
                    SettingReading::kStrictSwitch, kSwitchChoices),
    // Shown only while Source is clickhouse, so that its row switches the
    // reports back to the files; switching it on is left to the file.
    heading(SettingKind::kClickHouseHeading, "ClickHouse"),
    choiceKey("LOG", "Source", "Reports read from", "files", settings.Source, kLogSourceLimit, kSourceChoices),
    textKey(kText, "ClickHouse", "Url", "ClickHouse URL", "", settings.ClickHouseUrl, kClickHouseUrlLimit),
    textKey(kText, "ClickHouse", "Database", "ClickHouse database", "default", settings.ClickHouseDatabase,
            kClickHouseKeyLimit),
    textKey(kText, "ClickHouse", "Table", "ClickHouse table", "access_log", settings.ClickHouseTable,
            kClickHouseKeyLimit),
    textKey(kText, "ClickHouse", "User", "ClickHouse user", "default", settings.ClickHouseUser, kClickHouseKeyLimit),
    // Sent as it stands, so never hashed.
    textKey(SettingKind::kPlainPassword, "ClickHouse", "Password",
            "ClickHouse password (kept in plain text, as ClickHouse needs it)", "", settings.ClickHousePassword,
            kCredentialLimit),
    textKey(kText, "ClickHouse", "Server", "This server's name", "", settings.ClickHouseServer, kClickHouseKeyLimit),
    textKey(kNotInForm, "Settings", "HtmlPageExt", nullptr, ".asp;.htm;.html", settings.HtmlPageExt,
            kExtensionListLimit),
    textKey(kNotInForm, "HTML", "ScriptSources", nullptr, "", settings.ScriptSources, kScriptSourcesLimit),
    checkedTextKey(kNotInForm, "LOG", "Url_Bottom", nullptr, productHomeUrl, settings.Url_Bottom, kHosterUrlLimit,
                   isLinkableUrl),
    timeOffsetKey("LOG", "TimeOffset", settings.TimeOffset, kTimeOffsetLimit, &settings.TimeOffsetMinutes),
    columnKey(kNotInForm, "LOG", "nUserAgent", nullptr, -1, &settings.nUserAgent),
    switchKey("HTML", "ExportLinks", &settings.ExportLinks),
    switchKey("HTML", "Charts", &settings.Charts),
    switchKey("HTML", "MonthlyView", &settings.MonthlyView),
    textKey(kNotInForm, "Settings", "Robots", nullptr, kDefaultRobots, settings.Robots, kRobotListLimit),
    switchKey("Settings", "ExcludeRobots", &settings.ExcludeRobots),
    switchKey("HTML", "AgentViews", &settings.AgentViews),
    boundedKey(kNotInForm, "Settings", "Threads", nullptr, 0, &settings.Threads, SettingReading::kRange, 1,
               kScanThreadsMax),
    switchKey("HTML", "PeriodChoice", &settings.PeriodChoice),
    checkedTextKey(kNotInForm, "HTML", "Charset", nullptr, "", settings.Charset, kCharsetLimit, isCharsetValue),
    themeKey("HTML", "Theme", settings.ThemeName, kThemeNameLimit, &settings.Theme),
};

namespace {

// The form's rows come first and are all in it; the rest are not.
constexpr bool formRowsComeFirst() {
    // Comparing the two conditions catches both mistakes: a kNotInForm row among indexes 0 to 48,
    // and a form row from index 49 on.
    for (int i = 0; i < kSettingRows; ++i)
        if ((kSettings[i].kind == SettingKind::kNotInForm) != (i >= kFormRows)) return false;
    return true;
}
static_assert(formRowsComeFirst());

// Every choice row has its values, and no other row has any.
constexpr bool choicesBelongToChoiceRows() {
    // A choice row without a list would leave its reader a null pointer to walk, and a list on
    // another kind of row points to a wrong builder.
    for (const SettingRow& row : kSettings)
        if ((row.kind == SettingKind::kChoice) != (row.choices != nullptr)) return false;
    return true;
}
static_assert(choicesBelongToChoiceRows());

// Every number key has a reading and keeps its value in the one place that
// reading finishes for; a text key keeps a number only as a time offset's
// minutes or a look; every bounded row has low to high.
constexpr bool placesFitReadings() {
    for (const SettingRow& row : kSettings) {
        const SettingReading reading = row.reading;
        const bool textNumber = reading == SettingReading::kTimeOffset || reading == SettingReading::kTheme;
        const bool readsText = reading == SettingReading::kNone || textNumber;
        // The two must be opposites. A number key with no number reading would be stored
        // unfinished, and a text row with a number reading would have it ignored, as loadSettings
        // finishes only number keys.
        if (isNumberKey(row) == readsText) return false;
        // loadSettings picks the place by which pointer is set, not by the reading, so the two
        // have to agree or a value would be finished for one type and stored as another.
        if ((reading == SettingReading::kCount) != (row.count != nullptr)) return false;
        if ((reading == SettingReading::kLowByte) != (row.character != nullptr)) return false;
        // True for both pointers only when the row has a text and a number, which is what
        // loadSettings needs when it writes through row.number for a time offset or a look.
        if (textNumber != (row.text && row.number)) return false;
        const bool bounded = reading == SettingReading::kClamp || reading == SettingReading::kRange;
        // An unbounded row must leave both bounds at 0, so bounds given to a reading that ignores
        // them are refused.
        if (bounded ? row.low > row.high : row.low != 0 || row.high != 0) return false;
    }
    return true;
}
static_assert(placesFitReadings());

// Forms saved before the log-format choices were added post the column rows by these numbers.
static_assert(kSettings[38].number == &settings.nIP && kSettings[39].text == settings.LogFormat &&
                  kSettings[40].number == &settings.AutoColumns,
              "the rows before the newest keep their stp_N numbers");

// The address the visitor's browser used for the site: its scheme, the server
// name and the port when it is not the scheme's own.
void makeSiteUrl() {
    // Cleared first, because a repeated loading would otherwise keep the former address when
    // SERVER_NAME is absent.
    siteUrl[0] = '\0';
    const char* serverName = environmentValue("SERVER_NAME");
    if (!serverName) return;
    const char* https = environmentValue("HTTPS");
    const char* scheme = environmentValue("REQUEST_SCHEME");
    // Either variable is enough, since servers differ in which of them they set.
    const bool secure = (https && equalNoCase(https, "on")) || (scheme && equalNoCase(scheme, "https"));
    const char* port = environmentValue("SERVER_PORT");
    if (port && (port[0] == '\0' || std::strcmp(port, secure ? "443" : "80") == 0)) port = nullptr;
    // snprintf cuts an address longer than the buffer and still terminates it.
    std::snprintf(siteUrl, sizeof siteUrl, "%s://%s%s%s", secure ? "https" : "http", serverName, port ? ":" : "",
                  port ? port : "");
}

}  // namespace

TextCharset pageCharset() {
    // Absent: each look's own encoding.
    if (settings.Charset[0] == '\0')
        return settings.Theme == kThemeModern ? TextCharset::kUtf8 : TextCharset::kWindows1251;
    // Loading leaves only an empty text, "windows-1251" or "utf-8" in Charset, so whatever is not
    // utf-8 here is windows-1251.
    return equalNoCase(settings.Charset, "utf-8") ? TextCharset::kUtf8 : TextCharset::kWindows1251;
}

// This follows the file's byte-order mark alone, so it can differ from pageCharset; a text passing
// between the file and a page cannot be assumed to have one encoding.
TextCharset fileCharset() { return settings.fileInUtf8 ? TextCharset::kUtf8 : TextCharset::kWindows1251; }

const char* charsetName(TextCharset charset) {
    return charset == TextCharset::kUtf8 ? "utf-8" : "windows-1251";
}

int finishNumber(const SettingRow& row, int number) {
    // Every reading is listed and there is no default, so a compiler that checks enum switches can
    // point here when a reading is added.
    switch (row.reading) {
        case SettingReading::kClamp:
            // For Referers_Items, bounded by 0 and 512, 600 becomes 512 and -3 becomes 0.
            return number < row.low ? row.low : number > row.high ? row.high : number;
        case SettingReading::kRange:
            // Unlike the clamp, a value past either end is discarded rather than moved to the
            // nearest bound.
            return number >= row.low && number <= row.high ? number : 0;
        case SettingReading::kSwitch:
            // 2 and -1 both read as on here, while the strict switch below reads both as off.
            return number != 0 ? 1 : 0;
        case SettingReading::kStrictSwitch:
            return number == 1 ? 1 : 0;
        case SettingReading::kLowByte:
            // 300 becomes 44 and -1 becomes 255, so the result always fits one byte.
            return number & 0xFF;
        case SettingReading::kColumn:
            // All negative numbers become one value, so readers have a single mark for "no
            // column".
            return number < 0 ? kNoRoleColumn : number;
        case SettingReading::kNone:
        case SettingReading::kCount:
        case SettingReading::kTimeOffset:
        case SettingReading::kTheme:
            break;
    }
    return number;
}

void loadSettings() {
    // The order inside a text row matters: read, then check, then derive the number, so that the
    // number comes from the text that was kept. A row with neither a text nor a number place falls
    // through both branches.
    for (const SettingRow& row : kSettings) {
        if (row.text) {
            readProfileString(program.settingsPath, row.section, row.key, row.textDefault, row.text, row.limit);
            // The size is limit + 1 because row.text is a bare pointer and the limit leaves out
            // the terminator.
            if (row.accepts && !row.accepts(row.text))
                std::snprintf(row.text, static_cast<std::size_t>(row.limit) + 1, "%s", row.textDefault);
            if (row.reading == SettingReading::kTimeOffset) parseTimeOffset(row.text, row.number);
            if (row.reading == SettingReading::kTheme)
                *row.number = equalNoCase(row.text, "modern") ? kThemeModern : kThemeClassic;
        } else if (isNumberKey(row)) {
            // The number is finished before it is stored, and the place is then chosen by pointer:
            // count, character, else number. isNumberKey has made sure that one of them is set, so
            // the last branch has a valid pointer.
            const int number =
                finishNumber(row, readProfileInt(program.settingsPath, row.section, row.key, row.numberDefault));
            if (row.count)
                *row.count = static_cast<std::uint32_t>(number);
            else if (row.character)
                *row.character = static_cast<char>(number);
            else
                *row.number = number;
        }
    }
    // These last two come from outside the table: the mark belongs to the file as a whole, and the
    // address comes from the request's environment, so both are renewed at each loading.
    settings.fileInUtf8 = hasProfileByteOrderMark(program.settingsPath);
    makeSiteUrl();
}

bool modernLook() { return settings.Theme == kThemeModern; }
