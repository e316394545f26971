// The frameset, the button bar and the deletion run of the log deletion pages,
// and the modern look's list of the files to delete and its confirmed run.
#include "admin/deletion.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/access.h"
#include "front/log_format.h"
#include "front/pages.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/charset.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "platform/text.h"
#include "scan/logfiles.h"
#include "scan/period.h"

namespace {

constexpr int kDeletePathLimit = 511;  // characters of a log file's path when deleting
constexpr int kFileNameLimit = 255;    // longest file name the file systems here hold
// A mask's folder and any file name always fit, so no path is ever cut into
// the name of another file.
static_assert(kLogPathLimit + kFileNameLimit <= kDeletePathLimit);
constexpr int kEncodedLoginBytes = 3 * kLoginLimit + 1;  // every byte as %XX at most
constexpr int kEscapedHosterUrlBytes = 6 * kHosterUrlLimit + 1;  // a hoster URL with every character an entity
static_assert(kEscapedHosterUrlBytes + 256 < kEmitBufferBytes, "an escaped hoster URL and its template fit one emit");

// The buttons of the bar: a hoster page of the settings, or (no page) the
// deletion itself, posted with the visitor's credentials.
struct DeletionButton {
    const char* url;
    const char* caption;
};

const DeletionButton kButtonBar[] = {
    {settings.Url_Login, "Login"},
    {settings.Url_Stop, "Stop Logging"},
    {nullptr, "Delete Log"},
    {settings.Url_Start, "Start Logging"},
};

void writeDeletionFailureOpening() { emit("<H3><P>Cann't delete log</P><P>\r\n"); }
void writeDeletionFailureClosing() { emit("</P></H3><BR>\r\n"); }

// Deletes one log file, a regular file or a link, unless it is one of the
// program's own, and says how it went; the message names no file.
void deleteLogFile(const char* path, const OwnFiles& own) {
    if (isOwnEntry(path, own)) {
        writeDeletionFailureOpening();
        writeErrorText(kOwnFileError);
        writeDeletionFailureClosing();
        return;
    }
    if (deleteFile(path)) {
        emit("<P><BR></P><CENTER><H3>The log was successfully erased.</H3></CENTER>\r\n");
        return;
    }
    writeDeletionFailureOpening();
    writeSystemError();
    writeDeletionFailureClosing();
}


// ---- the modern look: the list of files to delete, then the checked ones ----

constexpr int kEscapedNameBytes = 6 * (kFileNameLimit + 1) + 1;  // a posted name with every character an entity
constexpr int kErrorTextBytes = 256;                            // the system's text for one failure
static_assert(2 * kEscapedNameBytes + kErrorTextBytes + 256 < kEmitBufferBytes,
              "a row with its name twice and a reason fit one emit");

// The head of the modern deletion pages, up to the open body.
void writeModernDeletionHead(const char* title) {
    writeResponseHead(pageContentType());
    emit("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<title>%s</title>\r\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
         "<style>\r\n"
         "body{font-family:system-ui,sans-serif;margin:1.5rem;color:#1f2933;background:#f7f8fa}\r\n"
         "h1{font-size:1.4rem;margin:0 0 1rem}\r\n"
         "table{border-collapse:collapse;background:#fff;box-shadow:0 1px 3px rgba(0,0,0,.12)}\r\n"
         "th,td{padding:.45rem .8rem;border-bottom:1px solid #e4e7eb;text-align:left}\r\n"
         "th{background:#eef1f5;font-weight:600}\r\n"
         "td.number{text-align:right;font-variant-numeric:tabular-nums}\r\n"
         ".deleted{color:#1e7b34}.refused{color:#b42318}\r\n"
         "button{margin-top:1rem;padding:.5rem 1.2rem;border:0;border-radius:4px;background:#b42318;color:#fff;"
         "font-size:1rem;cursor:pointer}\r\n"
         "</style>\r\n</head>\r\n<body>\r\n<h1>%s</h1>\r\n",
         title, title);
}

void writeModernDeletionFoot() { emit("</body>\r\n</html>\r\n"); }

// The name part of an entry's path, as the mask's search gives it.
const char* entryName(const char* path) { return path + lastPathSeparator(path) + 1; }

// Whether the entry is one a deletion may take: a regular file or a link,
// and none of the program's own.
bool isDeletableEntry(const char* path, const OwnFiles& own) {
    FileFacts facts;
    if (!inspectEntry(path, &facts)) return false;
    if (facts.kind != kFileRegular && facts.kind != kFileLink) return false;
    return !isOwnEntry(path, own);
}

// One row of the list: the check box, the name, and the size and the dates
// the file's first and last lines give (a dash for what cannot be read).
void writeListRow(const char* path, int number, const OwnFiles& own, LogLineReader* reader,
                  const LogFormat& format) {
    char size[32] = "-";
    char first[kPeriodDateBytes] = "";
    char last[kPeriodDateBytes] = "";
    int error = 0;
    const FileHandle file = openLogFileUnlessOwn(reader, path, own, &error);
    if (file != kInvalidFile) {
        std::snprintf(size, sizeof size, "%" PRIu64, reader->end);
        readLogFileDates(reader, file, format, first, last);
        closeLogFile(reader, file);
    }
    char name[kEscapedNameBytes];
    escapeHtmlAttribute(entryName(path), name, sizeof name);
    emit("<tr><td><input type=\"checkbox\" name=\"Log\" value=\"%s\" id=\"log%d\" checked></td>"
         "<td><label for=\"log%d\">%s</label></td><td class=\"number\">%s</td><td>%s</td><td>%s</td></tr>\r\n",
         name, number, number, name, size, first[0] ? first : "-", last[0] ? last : "-");
}

// The files the mask matches that may be deleted, all checked, and the
// button that deletes the checked ones with the visitor's credentials.
void writeDeletionList() {
    writeModernDeletionHead("Delete Log");
    OwnFiles own;
    findOwnFiles(program.settingsPath, program.programPath, &own);
    const LogFormat format = requestLogFormat();
    LogLineReader reader;
    LogFileSet files{settings.File};
    char path[kDeletePathLimit + 1];
    int listed = 0;
    while (nextLogFile(&files, path, kDeletePathLimit) > 0) {
        if (!isDeletableEntry(path, own)) continue;
        if (listed == 0) {
            emit("<form method=\"POST\" action=\"%s?Action=Delete_%d\">\r\n", program.scriptAttribute, kDeletionRun);
            emit("<table>\r\n<tr><th>Delete</th><th>File</th><th>Size, bytes</th><th>First date</th>"
                 "<th>Last date</th></tr>\r\n");
        }
        writeListRow(path, ++listed, own, &reader, format);
    }
    closeLogFiles(&files);
    if (listed == 0) {
        emit("<p>The log mask matches no file that can be deleted.</p>\r\n");
    } else {
        emit("</table>\r\n<input type=\"hidden\" name=\"Action\" value=\"Delete_%d\">"
             "<input type=\"hidden\" name=\"Confirm\" value=\"1\">",
             kDeletionRun);
        writeCredentialFields();
        emit("\r\n<button type=\"submit\">Delete the checked files</button>\r\n</form>\r\n");
    }
    writeModernDeletionFoot();
}

// A name the answer's post checked, and whether the mask still matched it.
struct PostedLog {
    std::string name;
    bool matched;
};

// What the confirmation posted: whether it is one, and the checked names,
// each once, in the order posted.
struct DeletionPost {
    bool confirmed = false;
    bool whole = true;  // false when the request text was cut, and a name in it may be too
    std::vector<PostedLog> logs;
};

// Whether the parameter at `text` is named `name` (with its '=').
bool isParameter(const char* text, const char* name) {
    return compareNoCaseN(text, name, std::strlen(name)) == 0;
}

DeletionPost readDeletionPost(const char* requestText) {
    DeletionPost post;
    post.whole = std::strlen(requestText) < static_cast<std::size_t>(kRequestTextLimit);
    for (const char* at = requestText; *at;) {
        if (isParameter(at, "Confirm=")) post.confirmed = true;
        if (isParameter(at, "Log=")) {
            // One character over the longest name: a longer value matches no file.
            char name[kFileNameLimit + 2];
            decodeParameterValue(at + 4, name, kFileNameLimit + 1);
            bool known = name[0] == '\0';
            for (const PostedLog& log : post.logs) known = known || log.name == name;
            if (!known) post.logs.push_back(PostedLog{name, false});
        }
        const char* next = std::strchr(at, '&');
        if (!next) break;
        at = next + 1;
    }
    return post;
}

void writeResultRow(const char* name, bool deleted, const char* reason) {
    char escaped[kEscapedNameBytes];
    escapeHtml(name, escaped, sizeof escaped);
    if (deleted) {
        emit("<tr><td>%s</td><td class=\"deleted\">deleted</td></tr>\r\n", escaped);
        return;
    }
    char why[kEscapedNameBytes];
    escapeHtml(reason, why, sizeof why);
    emit("<tr><td>%s</td><td class=\"refused\">not deleted: %s</td></tr>\r\n", escaped, why);
}

// Deletes the entry the mask's search gave, by the same rules as the classic
// run, and writes its row.
void deleteCheckedFile(const char* path, const OwnFiles& own) {
    char reason[kErrorTextBytes] = "";
    if (isOwnEntry(path, own)) {
        systemErrorText(kOwnFileError, reason, sizeof reason);
        writeResultRow(entryName(path), false, reason);
        return;
    }
    if (deleteFile(path)) {
        writeResultRow(entryName(path), true, "");
        return;
    }
    systemErrorText(lastSystemError(), reason, sizeof reason);
    writeResultRow(entryName(path), false, reason);
}

// Deletes the posted names that the mask matches now, found by enumerating
// it again: a path is only ever one the search gave, so a posted name can
// take no file the mask does not, and names each file with its result.
void runCheckedDeletion(DeletionPost* post) {
    writeModernDeletionHead("Delete Log");
    if (!post->whole) {
        emit("<p class=\"refused\">The list of files was too long to be posted whole; nothing was deleted.</p>\r\n");
        writeModernDeletionFoot();
        return;
    }
    if (post->logs.empty()) {
        emit("<p>No file was checked; nothing was deleted.</p>\r\n");
        writeModernDeletionFoot();
        return;
    }
    OwnFiles own;
    findOwnFiles(program.settingsPath, program.programPath, &own);
    emit("<table>\r\n<tr><th>File</th><th>Result</th></tr>\r\n");
    LogFileSet files{settings.File};
    char path[kDeletePathLimit + 1];
    while (nextLogFile(&files, path, kDeletePathLimit) > 0) {
        for (PostedLog& log : post->logs) {
            if (log.matched || log.name != entryName(path)) continue;
            log.matched = true;
            deleteCheckedFile(path, own);
        }
    }
    closeLogFiles(&files);
    for (const PostedLog& log : post->logs)
        if (!log.matched) writeResultRow(log.name.c_str(), false, "not a file the log mask matches");
    emit("</table>\r\n");
    writeModernDeletionFoot();
}

}  // namespace

void writeDeletionFrameset() {
    char login[kEncodedLoginBytes];
    percentEncode(request.Login, login, sizeof login);
    char token[kAccessTokenLimit + 1];
    makeFrameToken(token, sizeof token);
    writeResponseHead(pageContentType());
    // The script's address is written on its own: escaped, it may take most of one emit.
    emit("<html>\r\n<head><title>Delete</title></head>\r\n"
         "<frameset frameborder=\"1\" framespacing=\"1\" border=\"1\" rows=\"25%%,*\">\r\n"
         "  <frame name=\"xTOP\" src=\"");
    emit("%s", program.scriptAttribute);
    emit("?Action=Delete_%d&Login=%s&Password=%s\" scrolling=\"Auto\">\r\n"
         "  <frame name=\"xBOTTOM\" src=\"",
         kDeletionButtons, login, token);
    char bottom[kEscapedHosterUrlBytes];
    escapeHtmlAttribute(settings.Url_Bottom, bottom, sizeof bottom);
    emit("%s\" scrolling=\"Auto\">\r\n</frameset>\r\n</html>\r\n", bottom);
}

void writeDeletionButtons() {
    emit("<center><table border=\"0\"><tr>\r\n");
    for (const DeletionButton& button : kButtonBar) {
        if (!button.url) {
            emit("<td align=\"center\">");
            emit("<form method=\"POST\" action=\"%s?Action=Delete_%d\" target=\"xBOTTOM\">", program.scriptAttribute,
                 kDeletionRun);
            emit("<input type=\"submit\" value=\" %s \"><input type=\"hidden\" name=\"Action\" value=\"Delete_%d\">",
                 button.caption, kDeletionRun);
            writeCredentialFields();
            emit("</form>");
            emit("</td>\r\n");
            continue;
        }
        if (button.url[0] == '\0') continue;
        char url[kEscapedHosterUrlBytes];
        escapeHtmlAttribute(button.url, url, sizeof url);
        emit("<td align=\"center\">");
        emit("<form method=\"GET\" action=\"%s\" target=\"xBOTTOM\"><input type=\"submit\" value=\" %s \"></form>",
             url, button.caption);
        emit("</td>\r\n");
    }
    emit("</tr></table></center>\r\n");
}

void runDeletion(const char* requestText) {
    if (modernLook()) {
        DeletionPost post = readDeletionPost(requestText);
        if (post.confirmed)
            runCheckedDeletion(&post);
        else
            writeDeletionList();
        return;
    }
    writeResponseHead(pageContentType());
    emit("<html>\r\n<body bgcolor=\"%s\">\r\n", settings.cBody);
    OwnFiles own;
    findOwnFiles(program.settingsPath, program.programPath, &own);
    LogFileSet files{settings.File};
    char path[kDeletePathLimit + 1];
    while (nextLogFile(&files, path, kDeletePathLimit) > 0) deleteLogFile(path, own);
    closeLogFiles(&files);
    emit("</body>\r\n</html>\r\n");
}
