#include "admin/deletion.h"

#include "front/access.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "scan/logfiles.h"

namespace {

constexpr int kHosterUrlBytes = kHosterUrlLimit + 1;
constexpr int kDeletePathLimit = 511;  // characters of a log file's path when deleting
constexpr int kFileNameLimit = 255;    // longest file name the file systems here hold
// A mask's folder and any file name always fit, so no path is ever cut into
// the name of another file.
static_assert(kLogPathLimit + kFileNameLimit <= kDeletePathLimit);
constexpr int kEncodedLoginBytes = 3 * kLoginLimit + 1;  // every byte as %XX at most

enum DeletionPage { kDeletionFrameset = 0, kDeletionButtons = 1, kDeletionRun = 2 };

// The buttons of the bar: a hoster page from the LOG section, or (no key) the
// deletion itself, posted with the visitor's credentials.
struct DeletionButton {
    const char* urlKey;
    const char* caption;
};

const DeletionButton kButtonBar[] = {
    {"Url_Login", "Login"},
    {"Url_Stop", "Stop Logging"},
    {nullptr, "Delete Log"},
    {"Url_Start", "Start Logging"},
};

// The frameset: the button bar on top, addressed with a frame token in place
// of the password, and the settings' Url_Bottom page below.
void writeDeletionFrameset() {
    char bottom[kHosterUrlBytes];
    readProfileString(program.settingsPath, "LOG", "Url_Bottom", productHomeUrl, bottom, kHosterUrlLimit);
    char login[kEncodedLoginBytes];
    percentEncode(request.Login, login, sizeof login);
    char token[kAccessTokenLimit + 1];
    makeFrameToken(token, sizeof token);
    writeResponseHead(kPageContentType);
    // The script's address is written on its own: escaped, it may take most of one emit.
    emit("<html>\r\n<head><title>Delete</title></head>\r\n"
         "<frameset frameborder=\"1\" framespacing=\"1\" border=\"1\" rows=\"25%%,*\">\r\n"
         "  <frame name=\"xTOP\" src=\"");
    emit("%s", program.scriptAttribute);
    emit("?Action=Delete_%d&Login=%s&Password=%s\" scrolling=\"Auto\">\r\n"
         "  <frame name=\"xBOTTOM\" src=\"%s\" scrolling=\"Auto\">\r\n</frameset>\r\n</html>\r\n",
         kDeletionButtons, login, token, bottom);
}

// The bar: each hoster button whose URL is set, and the Delete Log button,
// which posts page 2 into the bottom frame with the page token.
void writeDeletionButtons() {
    emit("<center><table border=\"0\"><tr>\r\n");
    for (const DeletionButton& button : kButtonBar) {
        if (!button.urlKey) {
            char login[6 * kLoginLimit + 1];
            escapeHtmlAttribute(request.Login, login, sizeof login);
            emit("<td align=\"center\">");
            emit("<form method=\"POST\" action=\"%s?Action=Delete_%d\" target=\"xBOTTOM\">", program.scriptAttribute,
                 kDeletionRun);
            emit("<input type=\"submit\" value=\" %s \"><input type=\"hidden\" name=\"Action\" value=\"Delete_%d\"><input "
                 "type=\"hidden\" name=\"Login\" value=\"%s\"><input type=\"hidden\" name=\"Password\" "
                 "value=\"%s\"></form>",
                 button.caption, kDeletionRun, login, request.pageToken);
            emit("</td>\r\n");
            continue;
        }
        char url[kHosterUrlBytes];
        if (readProfileString(program.settingsPath, "LOG", button.urlKey, "", url, kHosterUrlLimit) == 0) continue;
        emit("<td align=\"center\">");
        emit("<form method=\"GET\" action=\"%s\" target=\"xBOTTOM\"><input type=\"submit\" value=\" %s \"></form>",
             url, button.caption);
        emit("</td>\r\n");
    }
    emit("</tr></table></center>\r\n");
}

// Deletes one log file and says how it went; the message names no file.
void deleteLogFile(const char* path) {
    if (deleteFile(path)) {
        emit("<P><BR></P><CENTER><H3>The log was successfully erased.</H3></CENTER>\r\n");
        return;
    }
    emit("<H3><P>Cann't delete log</P><P>\r\n");
    writeSystemError();
    emit("</P></H3><BR>\r\n");
}

// Page 2: every entry the mask matches, in enumeration order, directories
// included (they fail like any file that cannot be deleted).
void runDeletion() {
    writeResponseHead(kPageContentType);
    emit("<html>\r\n<body bgcolor=\"%s\">\r\n", settings.cBody);
    nextLogFile(nullptr, 0);
    char path[kDeletePathLimit + 1];
    while (nextLogFile(path, kDeletePathLimit) > 0) deleteLogFile(path);
    emit("</body>\r\n</html>\r\n");
}

}  // namespace

void serveDeletionPage(int page) {
    switch (page) {
        case kDeletionFrameset:
            writeDeletionFrameset();
            break;
        case kDeletionButtons:
            writePageHeader();
            writeDeletionButtons();
            pageTimer = 0;
            writePageFooter();
            break;
        case kDeletionRun:
            runDeletion();
            break;
    }
}
