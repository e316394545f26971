// The frameset, the button bar and the deletion run of the log deletion pages.
#include "admin/deletion.h"

#include <cstdio>
#include <cstring>

#include "front/access.h"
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
#include "scan/logfiles.h"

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

void runDeletion() {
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
