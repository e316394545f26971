#include "page/frame.h"

#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/output.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"

std::uint32_t pageTimer = 0;
const char* const productVersion = "1.32";
const char* const kPageContentType = "text/html; charset=windows-1251";

namespace {

constexpr int kFileTypeSectionRoom = 32000;  // the whole FileType section, 31,999 characters
constexpr int kDisplayNameLimit = 126;       // characters of a FileType name the menu shows
constexpr std::size_t kIncludeChunkBytes = 65536;  // one read of an include file, copied out before the next

struct MenuEntry {
    const char* value;
    const char* label;
};

// The action menu; the row "R*" stands for the referer options of FileType.
const MenuEntry kActionMenu[] = {
    {"Brief", "Brief report"},
    {"Unique", "Unique visitors"},
    {"Hourly", "Hourly requests"},
    {"TopN", "Top files/referers"},
    {"SCode", "Status code report"},
    {"R*", ""},
    {"%20", "-------------------"},
    {"Setup", "Preferences"},
    {"Delete", "Delete Log"},
};

// The Action as the menu compares it: "Delete_" and a page number selects "Delete".
bool menuRowSelected(const char* value, bool firstRow) {
    char action[kActionLimit + 1];
    std::strcpy(action, request.Action);
    if (compareNoCaseN(action, "Delete_", 7) == 0 && std::strlen(action) >= 7) action[6] = '\0';
    if (compareNoCase(action, value) == 0) return true;
    return firstRow && action[0] == '\0' && value[0] != '\0';
}

const char* const kLoginBlock =
    "<table border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\r\n"
    "<tr><td align=\"center\"><B>Login:</B></td>\r\n"
    "<td align=\"center\"><input type=\"text\" name=\"Login\" size=\"10\"></td>\r\n"
    "<td></td></tr><tr>\r\n"
    "<td align=\"center\"><B>Password:</B></td>\r\n"
    "<td align=\"center\"><input type=\"password\" name=\"Password\" size=\"10\"></td>\r\n"
    "<td align=\"center\">&nbsp;</td>\r\n"
    "</tr></table>";

// A source list that stays one directive of one header line: printable ASCII
// with no ';' (the end of a directive) and no ',' (the end of a policy), and
// not blank.
bool usableScriptSources(const char* sources) {
    bool blank = true;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(sources); *at; ++at) {
        if (*at < ' ' || *at > '~' || *at == ';' || *at == ',') return false;
        if (*at != ' ') blank = false;
    }
    return !blank;
}

// The lines above the login block, in this order, each when it holds.
struct LoginNotice {
    bool (*holds)();
    const char* text;
};

const LoginNotice kLoginNotices[] = {
    {[] { return request.tokenKeyMissing; },
     "The session key file cannot be made or read; sessions are signed without it."},
    {[] { return request.accessNotice == kNoticeWrongPassword; }, "Wrong login or password."},
    {[] { return request.accessNotice == kNoticeBusy; }, "Too many logins at once; try again in a moment."},
};

}  // namespace

void writeResponseHead(const char* contentType) {
    // Styles, images and frames stay open: the include files and the Url_Bottom
    // page may come from anywhere.
    const char* scripts = usableScriptSources(settings.ScriptSources) ? settings.ScriptSources : "'none'";
    // Every answer is a 200: the CGI form needs no Status line.
    if (program.nonParsedHeaders) emit("HTTP/1.0 200 OK\r\n");
    emit("Content-Type: %s\r\n"
         "Content-Security-Policy: script-src %s; object-src 'none'; base-uri 'none'\r\n"
         "Referrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n\r\n",
         contentType, scripts);
}

void writePageHeader() {
    writeResponseHead(kPageContentType);
    emit("<html>\r\n<head>\r\n"
         "<style>\r\n"
         "A:link{ text-decoration: none; color: \"%s\"; }\r\n"
         "A:visited{ text-decoration: none; color: \"%s\"; }\r\n"
         "A:active{ text-decoration: none; color: \"%s\"; }\r\n"
         "A:hover{ text-decoration: underline; color: \"%s\"; }\r\n"
         "</style>\r\n<title>%s</title>\r\n</head>\r\n"
         "<body bgcolor=\"%s\" text=\"%s\" link=\"%s\" vlink=\"%s\" alink=\"%s\">\r\n",
         settings.cLink, settings.cVisited, settings.cActive, settings.cHover, settings.PageTitle,
         settings.cBody, settings.cText, settings.cLink, settings.cVisited, settings.cActive);
    writeIncludeFile(true);
    emit("<form method=\"POST\" action=\"%s\" target=\"_top\">\r\n"
         "<center><select name=\"Action\" size=\"1\">\r\n",
         program.scriptAttribute);
    bool firstRow = true;
    for (const MenuEntry& row : kActionMenu) {
        if (row.value[0] == 'R' && row.value[1] == '*') {
            writeRefererOptions();
        } else {
            emit("<option %s value=\"%s\">%s</option>\r\n",
                 menuRowSelected(row.value, firstRow) ? "selected" : "", row.value, row.label);
        }
        firstRow = false;
    }
    emit("</select><input type=\"submit\" value=\"OK\">\r\n");
    if (program.loggedIn) {
        char login[6 * kLoginLimit + 1];
        escapeHtmlAttribute(request.Login, login, sizeof login);
        emit("<input type=\"hidden\" name=\"Login\" value=\"%s\">"
             "<input type=\"hidden\" name=\"Password\" value=\"%s\">\r\n",
             login, request.pageToken);
    } else {
        for (const LoginNotice& notice : kLoginNotices)
            if (notice.holds()) emit("<BR><FONT color=\"red\"><B>%s</B></FONT>\r\n", notice.text);
        emit("%s", kLoginBlock);
    }
    emit("</form></center>\r\n");
    pageTimer = tickCount();
}

void writeRefererOptions() {
    static char section[kFileTypeSectionRoom];
    const int length = readProfileSection(program.settingsPath, "FileType", section, sizeof section);
    if (length < 2) return;
    const bool plainAction = compareNoCaseN(request.Action, "RFR_1_", 6) == 0 && std::strlen(request.Action) >= 6;
    const bool detailedAction = compareNoCaseN(request.Action, "RFR_2_", 6) == 0 && std::strlen(request.Action) >= 6;
    for (const char* entry = section; *entry; entry += std::strlen(entry) + 1) {
        const char* equals = std::strchr(entry, '=');
        if (!equals) continue;
        const std::size_t nameLength = static_cast<std::size_t>(equals - entry);
        char name[kFileTypeSectionRoom];
        std::memcpy(name, entry, nameLength);
        name[nameLength] = '\0';
        char display[kDisplayNameLimit + 1];
        std::size_t shown = nameLength < kDisplayNameLimit ? nameLength : kDisplayNameLimit;
        for (std::size_t i = 0; i < shown; ++i) display[i] = name[i] == '_' ? ' ' : name[i];
        display[shown] = '\0';
        const bool sameName = std::strlen(request.Action) >= 6 && compareNoCase(request.Action + 6, name) == 0;
        emit("<option %s value=\"RFR_1_%s\">Referers to %s</option>\r\n",
             plainAction && sameName ? "selected" : "", name, display);
        emit("<option %s value=\"RFR_2_%s\">Referers to %s (Detailed)</option>\r\n",
             detailedAction && sameName ? "selected" : "", name, display);
    }
}

void writePageFooter() {
    const LocalTime now = localTime();
    char date[64];
    formatLongDate(now, date, sizeof date);
    char dateText[96];
    std::snprintf(dateText, sizeof dateText, "%s - %02d:%02d", date, now.hour, now.minute);

    char elapsed[64] = "&nbsp;";
    if (pageTimer != 0) {
        const std::uint32_t d = tickCount() - pageTimer;
        std::snprintf(elapsed, sizeof elapsed, "%lu.%u seconds",
                      static_cast<unsigned long>(d / 1000), static_cast<unsigned>((d / 100) % 10));
    }
    emit("<p><br></p><p><br></p><p><br></p> <p><br></p><p><br></p><p><br></p>\r\n");
    emit("<center><table border=\"0\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"1\" bgcolor=\"black\"><tr>");
    emit("<td align=\"center\" width=\"25%%\"><font size=\"-1\" color=\"white\">%s</font></td>", elapsed);
    emit("<td align=\"center\" width=\"50%%\"><a href=\"%s\" target=\"_top\"><font size=\"-1\" "
         "color=\"yellow\"><B>Generated by Quorvane %s</B></font></a></td>",
         productHomeUrl, productVersion);
    emit("<td align=\"center\" width=\"25%%\"><font size=\"-1\" color=\"#CCFFCC\">%s</font></td>", dateText);
    emit("</tr></table></center>\r\n");
    writeIncludeFile(false);
    emit("</body>\r\n</html>\r\n");
}

void writeIncludeFile(bool top) {
    const char* name = top ? settings.incTop : settings.incBotom;
    if (name[0] == '\0') return;
    clearSystemError();
    const FileHandle file = openFileForReading(name);
    if (file == kInvalidFile) {
        emit("<P><BR></P><center><table border=\"1\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"1\" bgcolor=\"white\"><tr>");
        emit("<td align=\"center\"><FONT color=\"blue\"><B>%s file not found</B></FONT><BR>\r\n<FONT color=\"red\">",
             top ? "Header" : "Footer");
        writeSystemError();
        emit("</FONT></td></tr></table></center><P><BR></P>\r\n");
        return;
    }
    // Copied a chunk at a time, never past the size the file had when it was
    // opened, so neither a large nor a growing include file can exhaust the
    // request.
    static char chunk[kIncludeChunkBytes];
    std::uint64_t left = fileSize(file);
    while (left > 0) {
        const long got = readFile(file, chunk, left < sizeof chunk ? static_cast<std::size_t>(left) : sizeof chunk);
        if (got <= 0) break;
        writeRawBytes(chunk, static_cast<std::size_t>(got));
        left -= static_cast<std::uint64_t>(got);
    }
    closeFile(file);
}
