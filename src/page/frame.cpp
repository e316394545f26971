// The response head, the page head with its menu and login block, the foot bar and the include files.
#include "page/frame.h"

#include <cstdio>
#include <cstring>

#include "front/pages.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/charset.h"
#include "page/modern_frame.h"
#include "page/output.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/profile.h"
#include "platform/text.h"

const char* const kProductVersion = "1.32";

namespace {

constexpr int kFileTypeSectionRoom = 32000;  // the whole FileType section, 31,999 characters
constexpr int kDisplayNameLimit = 126;       // characters of a FileType name the menu shows
constexpr std::size_t kIncludeChunkBytes = 65536;  // one read of an include file, copied out before the next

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

const LoginNotice kLoginNotices[kLoginNoticesMax] = {
    {[] { return request.tokenKeyMissing; },
     "The session key file cannot be made or read; sessions are signed without it."},
    {[] { return request.accessNotice == kNoticeWrongPassword; }, "Wrong login or password."},
    {[] { return request.accessNotice == kNoticeBusy; }, "Too many logins at once; try again in a moment."},
};

// Two menu options (plain and detailed referers) for each FileType entry; the
// one of page.fileType in page's form is marked when `marked`.
void writeRefererOptions(const PageChoice& page, bool marked) {
    static char section[kFileTypeSectionRoom];
    const int length = readProfileSection(program.settingsPath, "FileType", section, sizeof section);
    if (length < 2) return;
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
        const bool sameName = marked && equalNoCase(page.fileType, name);
        // The names are the administrator's: escaped, as the browser posts them back unescaped.
        static char value[kEmitBufferBytes];
        static char pageName[kUtf8CharBytesMax * kFileTypeSectionRoom];
        escapeHtmlAttribute(pageFileText(name, pageName, sizeof pageName), value, sizeof value);
        char pageDisplay[kUtf8CharBytesMax * kDisplayNameLimit + 1];
        char shownName[6 * kDisplayNameLimit + 1];
        escapeHtml(pageFileText(display, pageDisplay, sizeof pageDisplay), shownName, sizeof shownName);
        emit("<option %s value=\"RFR_1_%s\">Referers to %s</option>\r\n",
             sameName && !page.detailed ? "selected" : "", value, shownName);
        emit("<option %s value=\"RFR_2_%s\">Referers to %s (Detailed)</option>\r\n",
             sameName && page.detailed ? "selected" : "", value, shownName);
    }
}

// The box an include file gets in its place when it cannot be shown: what it
// is, and the reason's text for `code`. No part of it comes from outside.
void writeIncludeRefusal(bool top, const char* refusal, int code) {
    emit("<P><BR></P><center><table border=\"1\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"1\" bgcolor=\"white\"><tr>");
    emit("<td align=\"center\"><FONT color=\"blue\"><B>%s file %s</B></FONT><BR>\r\n<FONT color=\"red\">",
         top ? "Header" : "Footer", refusal);
    writeErrorText(code);
    emit("</FONT></td></tr></table></center><P><BR></P>\r\n");
}

}  // namespace

// Copies incTop (top) or incBotom into the page byte for byte, up to the size
// the file had when it was opened, through a fixed buffer; a missing file, or
// one that is not a regular file, gives the not-found box with the reason, and
// one of the program's own files (platform/own_files.h) the not-shown box.
void writeIncludeFile(bool top) {
    const char* name = top ? settings.incTop : settings.incBotom;
    if (name[0] == '\0') return;
    clearSystemError();
    const FileHandle file = openFileForReading(name);
    if (file == kInvalidFile) {
        writeIncludeRefusal(top, "not found", lastSystemError());
        return;
    }
    // Judged on the open file, found after it opened: no link or rename made
    // between the judgment and the reading leads to another file.
    OwnFiles own;
    findOwnFiles(program.settingsPath, program.programPath, &own);
    if (isOwnOpenFile(name, file, own)) {
        closeFile(file);
        writeIncludeRefusal(top, "not shown", kOwnFileError);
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

void writeResponseHead(const char* contentType, const char* fileName) {
    // Styles, images and frames stay open: the include files and the Url_Bottom
    // page may come from anywhere.
    const char* scripts = usableScriptSources(settings.ScriptSources) ? settings.ScriptSources : "'none'";
    // Every answer is a 200: the CGI form needs no Status line.
    if (program.nonParsedHeaders) emit("HTTP/1.0 200 OK\r\n");
    emit("Content-Type: %s\r\n", contentType);
    // A download, never a page the browser opens in its window.
    if (fileName[0]) emit("Content-Disposition: attachment; filename=\"%s\"\r\n", fileName);
    emit("Content-Security-Policy: script-src %s; object-src 'none'; base-uri 'none'\r\n"
         "Referrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n\r\n",
         scripts);
}

void writeDocumentHead() {
    if (settings.Theme == kThemeModern) {
        writeModernDocumentHead();
        return;
    }
    // The colours are safe as they stand (a setting that could leave its
    // place takes its default when read); the title is text.
    char title[6 * kPageTitleLimit + 1];
    char pageTitle[kUtf8CharBytesMax * kPageTitleLimit + 1];
    escapeHtml(pageFileText(settings.PageTitle, pageTitle, sizeof pageTitle), title, sizeof title);
    emit("<html>\r\n<head>\r\n"
         "<style>\r\n"
         "A:link{ text-decoration: none; color: \"%s\"; }\r\n"
         "A:visited{ text-decoration: none; color: \"%s\"; }\r\n"
         "A:active{ text-decoration: none; color: \"%s\"; }\r\n"
         "A:hover{ text-decoration: underline; color: \"%s\"; }\r\n"
         "</style>\r\n<title>%s</title>\r\n</head>\r\n"
         "<body bgcolor=\"%s\" text=\"%s\" link=\"%s\" vlink=\"%s\" alink=\"%s\">\r\n",
         settings.cLink, settings.cVisited, settings.cActive, settings.cHover, title,
         settings.cBody, settings.cText, settings.cLink, settings.cVisited, settings.cActive);
    writeIncludeFile(true);
}

void writeMenuOptions(const PageChoice& page) {
    for (int i = 0; i < kPageRows; ++i) {
        const PageRow& row = kPages[i];
        const bool marked = i == page.menuRow;
        if (row.menuSwitch && *row.menuSwitch == 0) continue;
        if (row.menu == MenuShows::kFileTypeOptions)
            writeRefererOptions(page, marked);
        else
            emit("<option %s value=\"%s\">%s</option>\r\n", marked ? "selected" : "", row.action, row.menuLabel);
    }
}

int loginNotices(const char** texts) {
    int count = 0;
    for (const LoginNotice& notice : kLoginNotices)
        if (notice.holds()) texts[count++] = notice.text;
    return count;
}

OpenPage writePageHeader(const PageChoice& page) {
    writeResponseHead(pageContentType());
    writeDocumentHead();
    if (settings.Theme == kThemeModern) return writeModernMenuBar(page);
    emit("<form method=\"POST\" action=\"%s\" target=\"_top\">\r\n"
         "<center><select name=\"Action\" size=\"1\">\r\n",
         program.scriptAttribute);
    writeMenuOptions(page);
    emit("</select><input type=\"submit\" value=\"OK\">\r\n");
    if (settings.PeriodChoice)
        writePeriodChoice(request.period);
    else
        writePeriodFields(request.period);
    if (program.loggedIn) {
        writeCredentialFields();
        emit("\r\n");
    } else {
        const char* notices[kLoginNoticesMax];
        const int count = loginNotices(notices);
        for (int i = 0; i < count; ++i) emit("<BR><FONT color=\"red\"><B>%s</B></FONT>\r\n", notices[i]);
        emit("%s", kLoginBlock);
    }
    emit("</form></center>\r\n");
    return OpenPage{page.row->footShowsTime, tickCount()};
}

void writePeriodFields(const RequestPeriod& period) {
    if (period.dates.from[0]) emit("<input type=\"hidden\" name=\"From\" value=\"%s\">", period.dates.from);
    if (period.dates.to[0]) emit("<input type=\"hidden\" name=\"To\" value=\"%s\">", period.dates.to);
}

void writePeriodChoice(const RequestPeriod& period) {
    // The presets are read by the program from the Period it is sent, so the
    // choice needs no script; the next page shows a preset's dates in the fields.
    emit("<BR><B>From:</B> <input type=\"date\" name=\"From\" value=\"%s\" size=\"10\"> "
         "<B>To:</B> <input type=\"date\" name=\"To\" value=\"%s\" size=\"10\"> "
         "<select name=\"Period\" size=\"1\">\r\n",
         period.dates.from, period.dates.to);
    for (const PeriodPresetRow& row : kPeriodPresets)
        emit("<option %s value=\"%s\">%s</option>\r\n", row.preset == PeriodPreset::kDates ? "selected" : "",
             row.value, row.label);
    emit("</select>\r\n");
}

void writeCredentialFields() {
    char login[6 * kLoginLimit + 1];
    escapeHtmlAttribute(request.Login, login, sizeof login);
    emit("<input type=\"hidden\" name=\"Login\" value=\"%s\"><input type=\"hidden\" name=\"Password\" value=\"%s\">",
         login, request.pageToken);
}

FootTexts footTexts(const OpenPage& open) {
    FootTexts texts{"&nbsp;", ""};
    const LocalTime now = localTime();
    char date[64];
    formatLongDate(now, date, sizeof date);
    std::snprintf(texts.date, sizeof texts.date, "%s - %02d:%02d", date, now.hour, now.minute);
    if (open.showsTime) {
        const std::uint32_t d = tickCount() - open.bodyStart;
        std::snprintf(texts.elapsed, sizeof texts.elapsed, "%lu.%u seconds",
                      static_cast<unsigned long>(d / 1000), static_cast<unsigned>((d / 100) % 10));
    }
    return texts;
}

void writePageFooter(const OpenPage& open) {
    if (settings.Theme == kThemeModern) {
        writeModernFooter(open);
        return;
    }
    const FootTexts texts = footTexts(open);
    const char* elapsed = texts.elapsed;
    const char* dateText = texts.date;
    emit("<p><br></p><p><br></p><p><br></p> <p><br></p><p><br></p><p><br></p>\r\n");
    emit("<center><table border=\"0\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"1\" bgcolor=\"black\"><tr>");
    emit("<td align=\"center\" width=\"25%%\"><font size=\"-1\" color=\"white\">%s</font></td>", elapsed);
    emit("<td align=\"center\" width=\"50%%\"><a href=\"%s\" target=\"_top\"><font size=\"-1\" "
         "color=\"yellow\"><B>Generated by Quorvane %s</B></font></a></td>",
         productHomeUrl, kProductVersion);
    emit("<td align=\"center\" width=\"25%%\"><font size=\"-1\" color=\"#CCFFCC\">%s</font></td>", dateText);
    emit("</tr></table></center>\r\n");
    writeIncludeFile(false);
    emit("</body>\r\n</html>\r\n");
}
