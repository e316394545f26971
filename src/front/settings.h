// The settings file: the process-wide Settings record that loadSettings fills
// from it at the start of every request (and again after a Preferences save),
// and the site's own address. Missing keys take their defaults; nothing is an
// error. Other modules read single keys directly through platform/profile.h
// with program.settingsPath.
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
constexpr int kHosterUrlLimit = 1023;     // LOG:Url_*

struct Settings {
    // [LOG]
    char File[kLogPathLimit + 1];       // path and file-name mask of the logs
    char cSeparator;                    // field separator (low 8 bits of the number)
    int nDate;                          // column numbers, from 0; negative: none
    int nTime;
    int nIP;
    int nUrl;
    int nStatusCode;
    int nBytesTransfered;
    int nReferer;
    // [Authentificate]
    char AdminLogin[kCredentialLimit + 1];
    char AdminPassword[kCredentialLimit + 1];  // plain text or a password hash string
    char GuestLogin[kCredentialLimit + 1];
    char GuestPassword[kCredentialLimit + 1];
    // [Settings]
    char HtmlPageExt[kExtensionListLimit + 1];  // extensions that count as pages
    char IgnoreUrl[kIgnoreListLimit + 1];       // ';'-separated texts of URLs that are no pages
    int TopN;
    int Referers_Items;
    int Referers_SubItems;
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
};

extern Settings settings;

// The site's address, at most 255 characters: "https://" when HTTPS is "on" or
// REQUEST_SCHEME is "https" (any letter case), else "http://"; SERVER_NAME; and
// ':' with SERVER_PORT unless that is the scheme's default (80, 443) or empty.
// Empty without SERVER_NAME.
extern char siteUrl[kSiteUrlLimit + 1];

// The home page of the product: the foot's link and the default of LOG:Url_Bottom.
extern const char* const productHomeUrl;

// Fills settings and siteUrl from program.settingsPath, overwriting them.
void loadSettings();

// What loadSettings takes for a key the file lacks.
struct SettingDefault {
    bool number;       // the key is read as a number
    const char* text;  // a text key's default
    int value;         // a number key's default
};

// The default of `section`:`key`, names matched without regard to case; a key
// loadSettings does not read is a text whose default is empty.
SettingDefault settingDefault(const char* section, const char* key);
