// The settings file: the table of its fixed keys, one row per key with its
// default, limit, place in the Settings record and row of the Preferences
// form; the process-wide Settings record that loadSettings fills from it at
// the start of every request (and again after a Preferences save); and the
// site's own address. Missing keys take their defaults, and so do a colour
// with a character no colour has and a hoster URL that is no link
// (isLinkableUrl); nothing is an error. Each number key's row says how its
// value is read (SettingReading), so that every field of Settings holds a
// value its readers take as it stands.
// The sections of names the administrator chooses (FileType, StatusCode) are
// read as sections through platform/profile.h with program.settingsPath.
#pragma once

#include <cstdint>

// Longest texts kept, per key group; buffers hold one byte more.
constexpr int kLogPathLimit = 254;     // LOG:File
constexpr int kCredentialLimit = 255;  // the four Authentificate keys
constexpr int kExtensionListLimit = 255;  // Settings:HtmlPageExt
constexpr int kIgnoreListLimit = 1023;    // Settings:IgnoreUrl
constexpr int kPageTitleLimit = 127;      // HTML:PageTitle
constexpr int kColourLimit = 15;          // HTML colours
constexpr int kIncludePathLimit = 127;    // HTML:incTop, HTML:incBotom
constexpr int kScriptSourcesLimit = 511;  // HTML:ScriptSources
constexpr int kSiteUrlLimit = 255;        // siteUrl
constexpr int kHosterUrlLimit = 1023;     // LOG:Url_Login, Url_Stop, Url_Start, Url_Bottom
constexpr int kLogFormatLimit = 15;       // LOG:LogFormat
constexpr int kTimeOffsetLimit = 15;      // LOG:TimeOffset
constexpr int kRobotListLimit = 1023;     // Settings:Robots
constexpr int kLogSourceLimit = 15;       // LOG:Source
constexpr int kClickHouseUrlLimit = 255;  // ClickHouse:Url
constexpr int kClickHouseKeyLimit = 63;   // ClickHouse:Database, Table, User and Server
constexpr int kCharsetLimit = 15;         // HTML:Charset
constexpr int kThemeNameLimit = 15;       // HTML:Theme

constexpr int kRefererFilesMax = 512;  // files the detailed referers report gives a table, at most

// Settings:Robots when the file lacks it: markers found in the agents of the
// common crawlers, feed readers, monitors and scripted clients.
inline constexpr char kDefaultRobots[] =
    "bot;crawl;spider;slurp;curl;wget;python-requests;python-urllib;aiohttp;httpx;go-http-client;"
    "java/;okhttp;libwww-perl;scrapy;headlesschrome;phantomjs;facebookexternalhit;feedfetcher;"
    "mediapartners;ia_archiver;yandex;preview;monitor;uptime;pingdom;fetcher;httpclient";

struct Settings {
    // [LOG]
    char File[kLogPathLimit + 1];       // path and file-name mask of the logs
    char cSeparator;                    // field separator (low 8 bits of the number)
    int nDate;                          // column numbers, from 0; kNoRoleColumn (any negative): none
    int nTime;
    int nIP;
    int nUrl;
    int nStatusCode;
    int nBytesTransfered;
    int nReferer;
    int nUserAgent;
    char LogFormat[kLogFormatLimit + 1];    // "w3c" (also anything unknown), "common" or "combined"
    int AutoColumns;                        // 1: W3C "#Fields:" lines set the columns; 0 (anything else): off
    char TimeOffset[kTimeOffsetLimit + 1];  // added to every line's date and time, "+02:00" form; empty: none
    int TimeOffsetMinutes;                  // TimeOffset in minutes; 0 when it does not read as an offset
    char Url_Login[kHosterUrlLimit + 1];   // the hoster's pages the deletion buttons open; empty: no button
    char Url_Stop[kHosterUrlLimit + 1];
    char Url_Start[kHosterUrlLimit + 1];
    char Url_Bottom[kHosterUrlLimit + 1];  // the page below the deletion buttons
    // [Authentificate]
    char AdminLogin[kCredentialLimit + 1];
    char AdminPassword[kCredentialLimit + 1];  // plain text or a password hash string
    char GuestLogin[kCredentialLimit + 1];
    char GuestPassword[kCredentialLimit + 1];
    // [Settings]
    char HtmlPageExt[kExtensionListLimit + 1];  // extensions that count as pages
    char IgnoreUrl[kIgnoreListLimit + 1];       // ';'-separated texts of URLs that are no pages
    std::uint32_t TopN;               // rows of a top table; a negative number in the file limits nothing
    int Referers_Items;               // files of the detailed referers report, 0 to kRefererFilesMax
    std::uint32_t Referers_SubItems;  // rows per referers table, counted as TopN is
    char Robots[kRobotListLimit + 1];  // ';'-separated markers of robot user agents
    int ExcludeRobots;                 // 1: lines whose user agent holds a robot marker count nowhere; else 0
    int Threads;                       // threads of a scan, 1 to kScanThreadsMax; 0: the cores online
    // [HTML]
    char PageTitle[kPageTitleLimit + 1];
    char cText[kColourLimit + 1];
    char cBody[kColourLimit + 1];
    char cLink[kColourLimit + 1];
    char cVisited[kColourLimit + 1];
    char cHover[kColourLimit + 1];
    char cActive[kColourLimit + 1];
    char cTblBorder[kColourLimit + 1];
    char cTblHeader[kColourLimit + 1];
    char incTop[kIncludePathLimit + 1];
    char incBotom[kIncludePathLimit + 1];
    char ScriptSources[kScriptSourcesLimit + 1];  // script sources the include files may use; empty: none
    // The switches below are 1 (any non-zero number in the file) or 0.
    int ExportLinks;  // 1: report pages link their CSV and JSON forms
    int Charts;       // 1: the date, visitor, hourly and status reports draw a bar chart above their table
    int MonthlyView;  // 1: the menu offers the monthly summary
    int AgentViews;   // 1: the menu offers the robots and browsers reports
    int PeriodChoice; // 1: the menu form offers the report period's dates and presets
    // [LOG] Source: "files" (also anything else) reads the logs; "clickhouse" the table quorvane-ship fills
    char Source[kLogSourceLimit + 1];
    // [ClickHouse]: where quorvane-ship sends the lines
    char ClickHouseUrl[kClickHouseUrlLimit + 1];       // its HTTP interface, "http://host:port/"; empty: none
    char ClickHouseDatabase[kClickHouseKeyLimit + 1];
    char ClickHouseTable[kClickHouseKeyLimit + 1];
    char ClickHouseUser[kClickHouseKeyLimit + 1];
    char ClickHousePassword[kCredentialLimit + 1];     // plain text, as ClickHouse wants it; never shown
    char ClickHouseServer[kClickHouseKeyLimit + 1];    // this server's name in every row it sends
    char Charset[kCharsetLimit + 1];  // "windows-1251" or "utf-8" in any letter case; empty: absent (pageCharset)
    bool fileInUtf8;  // the settings file begins with the UTF-8 byte-order mark: its texts are UTF-8 (fileCharset)
    char ThemeName[kThemeNameLimit + 1];  // HTML:Theme as the file holds it
    int Theme;        // the look of the pages: kThemeModern for "modern" (any case), else kThemeClassic
};

extern Settings settings;

// The looks of the pages, Settings:Theme.
constexpr int kThemeClassic = 0;  // the pages as they always were
constexpr int kThemeModern = 1;   // one style sheet, cards, shares and CSS bars; a layout for a phone too

// The site's address, at most 255 characters: "https://" when HTTPS is "on" or
// REQUEST_SCHEME is "https" (any letter case), else "http://"; SERVER_NAME; and
// ':' with SERVER_PORT unless that is the scheme's default (80, 443) or empty.
// Empty without SERVER_NAME.
extern char siteUrl[kSiteUrlLimit + 1];

// The home page of the product: the foot's link and the default of LOG:Url_Bottom.
inline constexpr char productHomeUrl[] = "https://quorvane.example/";

// Fills settings and siteUrl from program.settingsPath, overwriting them.
void loadSettings();

// The encodings a page or the settings file's texts are in.
enum class TextCharset : unsigned char {
    kWindows1251,
    kUtf8,
};

// The page's encoding, which its Content-Type declares and the browser posts
// its forms in: HTML:Charset when it names one; absent, utf-8 for the modern
// look and windows-1251 for the classic one.
TextCharset pageCharset();

// The encoding of the settings file's texts: UTF-8 when the file begins with
// the UTF-8 byte-order mark, as editors mark a UTF-8 file and every save keeps
// it; otherwise windows-1251, as every file before HTML:Charset was written.
TextCharset fileCharset();

// The name of an encoding as a Content-Type's charset.
const char* charsetName(TextCharset charset);

// Whether the pages take the modern look (HTML:Theme); absent or "classic", today's pages.
bool modernLook();

// What a row of the settings table is in the Preferences form.
enum class SettingKind : unsigned char {
    kHeading,           // a section heading: the label is its title; no key
    kLogFormatHeading,  // the heading of the log-format rows, which are offered from a sample log line
    kClickHouseHeading, // the heading of the ClickHouse rows, shown only while the reports read from ClickHouse
    kText,              // a text input showing the key's value
    kPassword,          // an empty password input; posted empty it keeps the value, else it is stored as its hash
    kPlainPassword,     // the same, but stored as posted: the service it logs in to needs the plain text
    kSeparator,         // the choice of the field separator
    kColumn,            // the choice of a column among the sample line's fields
    kChoice,            // the choice of one of the row's fixed values
    kNotInForm,         // read by the program, not offered in the form
};

// How loadSettings finishes the number read for a key (readProfileInt: the
// default for a missing or empty value, 0 for one without digits).
enum class SettingReading : unsigned char {
    kNone,           // nothing to finish: a heading, or a text key
    kClamp,          // below `low` reads as low, above `high` as high
    kRange,          // low to high stands; anything else reads as 0 (none chosen)
    kSwitch,         // 0 is off; anything else reads as 1 (on)
    kStrictSwitch,   // 1 is on; anything else reads as 0 (off)
    kLowByte,        // its low 8 bits: a character's code, kept in `character`
    kColumn,         // a column; any negative reads as kNoRoleColumn (none)
    kCount,          // a count of rows, kept in `count` as an unsigned 32-bit number: a negative one limits nothing
    kTimeOffset,     // a text key's offset (parseTimeOffset) in minutes, kept in `number`; 0 for one that is none
    kTheme,          // a text key naming the look, kept in `number`: kThemeModern for "modern" in any case, else
                     // kThemeClassic
};

// One value a choice row offers, and its name in the form; a list of them
// ends with a null value.
struct SettingChoice {
    const char* value;
    const char* name;
};

// One fixed key of the settings file, or a heading of the form.
struct SettingRow {
    SettingKind kind;
    const char* section;      // null for a heading
    const char* key;
    const char* label;        // the form's label or a heading's title; null when not in the form
    const char* textDefault;  // a text key's value when the file lacks the key
    int numberDefault;        // a number key's value when the file lacks the key or its value is empty
    char* text;               // where loadSettings keeps a text key, cut to `limit`; null: not kept
    int limit;
    int* number;              // where loadSettings keeps a number key's finished value; null for a text key
                              // (but a time offset's) and for a count or a character
    const SettingChoice* choices = nullptr;  // a choice row's values; null for the other kinds
    // A text key whose value could leave its place in a page: false for a value
    // that may not stand there, which then reads as textDefault; null: any value stands.
    bool (*accepts)(const char* value) = nullptr;
    SettingReading reading = SettingReading::kNone;  // how a number key's value is finished
    int low = 0;                      // a clamp's or a range's bounds
    int high = 0;
    std::uint32_t* count = nullptr;   // where loadSettings keeps a count
    char* character = nullptr;        // where loadSettings keeps a character
};

// Whether the row is a key whose value the file holds as a number.
constexpr bool isNumberKey(const SettingRow& row) {
    return !row.text && (row.number || row.count || row.character);
}

// What `number`, read for the row's key, finishes as by the row's reading: a
// count as the same number (its place takes it unsigned), a character as its
// code (0 to 255); the readings of text rows leave it as it is.
int finishNumber(const SettingRow& row, int number);

// The first rows of the table are the form's, in its order; row N is posted as
// stp_N. Rows added to the form come behind the others, so that a row keeps its
// number.
constexpr int kFormRows = 49;
constexpr int kSettingRows = 64;  // the form's rows, then the keys not in the form
extern const SettingRow kSettings[kSettingRows];

// The row of the form numbered `formRow`, from 1 to kFormRows.
inline const SettingRow& formRow(int number) { return kSettings[number - 1]; }
