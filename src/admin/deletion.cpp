// The frameset, the button bar and the deletion run of the log deletion pages.
#include "admin/deletion.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "front/access.h"
#include "front/pages.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/frame.h"
#include "page/output.h"
#include "platform/files.h"
#include "scan/logfiles.h"

namespace {

constexpr int kDeletePathLimit = 511;  // characters of a log file's path when deleting
constexpr int kFileNameLimit = 255;    // longest file name the file systems here hold
// A mask's folder and any file name always fit, so no path is ever cut into
// the name of another file.
static_assert(kLogPathLimit + kFileNameLimit <= kDeletePathLimit);
constexpr int kEncodedLoginBytes = 3 * kLoginLimit + 1;  // every byte as %XX at most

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

// The program's own files, which no mask deletes: the settings file, every
// file named after it with a '.' behind (its key, lock, ledger, slots and
// temporary files), and the program itself. They are known by identity, so
// that no spelling of a path and no hard link reaches them; the companions
// are known by name in the settings file's folder as well, so that one made
// while the deletion runs is kept too.
struct OwnFiles {
    std::vector<FileFacts> files;  // each own file, as an entry and, for a link, as what it leads to
    FileFacts folder;              // the settings file's folder
    bool folderKnown;
    char folderPath[kProgramPathLimit + 5];
    const char* settingsName;      // the settings file's name, inside program.settingsPath
};

const char kOwnFileReason[] = "This is a file of the report program";

// Splits a path at its last separator: the folder ("." when there is none, "/"
// for the root) into `folder`, and a pointer to the name.
const char* splitPath(const char* path, char* folder, int size) {
    const int separator = lastPathSeparator(path);
    if (separator < 0)
        std::snprintf(folder, static_cast<std::size_t>(size), ".");
    else
        std::snprintf(folder, static_cast<std::size_t>(size), "%.*s", separator > 0 ? separator : 1, path);
    return path + separator + 1;
}

bool isOwnName(const char* name, const OwnFiles& own) {
    const std::size_t length = std::strlen(own.settingsName);
    return length > 0 && std::strncmp(name, own.settingsName, length) == 0 &&
           (name[length] == '\0' || name[length] == '.');
}

void addOwnFile(const char* path, OwnFiles* own) {
    FileFacts facts;
    if (!inspectEntry(path, &facts)) return;
    own->files.push_back(facts);
    if (facts.kind == kFileLink && inspectTarget(path, &facts)) own->files.push_back(facts);
}

void findOwnFiles(OwnFiles* own) {
    own->files.clear();
    own->settingsName = splitPath(program.settingsPath, own->folderPath, sizeof own->folderPath);
    own->folderKnown = inspectTarget(own->folderPath, &own->folder);
    addOwnFile(program.settingsPath, own);
    addOwnFile(program.programPath, own);
    FileFacts running;
    if (inspectRunningProgram(&running)) own->files.push_back(running);

    // The companions: the search's pattern is the settings name and '*'; a
    // wildcard in that name only widens it, and the names are checked after.
    char mask[2 * kProgramPathLimit + 8];
    std::snprintf(mask, sizeof mask, "%s/%s*", own->folderPath, own->settingsName);
    FoundFile found;
    DirSearch* search = findFirstFile(mask, &found);
    if (!search) return;
    do {
        if (!isOwnName(found.name, *own)) continue;
        char path[sizeof mask + kFileNameLimit];
        std::snprintf(path, sizeof path, "%s/%s", own->folderPath, found.name);
        addOwnFile(path, own);
    } while (findNextFile(search, &found));
    findClose(search);
}

bool isOwnFile(const char* path, const OwnFiles& own) {
    FileFacts entry;
    if (!inspectEntry(path, &entry)) return false;
    for (const FileFacts& file : own.files)
        if (isSameFile(entry, file)) return true;
    char folderPath[kDeletePathLimit + 1];
    const char* name = splitPath(path, folderPath, sizeof folderPath);
    FileFacts folder;
    return own.folderKnown && isOwnName(name, own) && inspectTarget(folderPath, &folder) &&
           isSameFile(folder, own.folder);
}

void writeDeletionFailureOpening() { emit("<H3><P>Cann't delete log</P><P>\r\n"); }
void writeDeletionFailureClosing() { emit("</P></H3><BR>\r\n"); }

// Deletes one log file, a regular file or a link, unless it is one of the
// program's own, and says how it went; the message names no file.
void deleteLogFile(const char* path, const OwnFiles& own) {
    if (isOwnFile(path, own)) {
        writeDeletionFailureOpening();
        emit("%s\r\n", kOwnFileReason);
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
    writeResponseHead(kPageContentType);
    // The script's address is written on its own: escaped, it may take most of one emit.
    emit("<html>\r\n<head><title>Delete</title></head>\r\n"
         "<frameset frameborder=\"1\" framespacing=\"1\" border=\"1\" rows=\"25%%,*\">\r\n"
         "  <frame name=\"xTOP\" src=\"");
    emit("%s", program.scriptAttribute);
    emit("?Action=Delete_%d&Login=%s&Password=%s\" scrolling=\"Auto\">\r\n"
         "  <frame name=\"xBOTTOM\" src=\"%s\" scrolling=\"Auto\">\r\n</frameset>\r\n</html>\r\n",
         kDeletionButtons, login, token, settings.Url_Bottom);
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
        emit("<td align=\"center\">");
        emit("<form method=\"GET\" action=\"%s\" target=\"xBOTTOM\"><input type=\"submit\" value=\" %s \"></form>",
             button.url, button.caption);
        emit("</td>\r\n");
    }
    emit("</tr></table></center>\r\n");
}

void runDeletion() {
    writeResponseHead(kPageContentType);
    emit("<html>\r\n<body bgcolor=\"%s\">\r\n", settings.cBody);
    OwnFiles own;
    findOwnFiles(&own);
    LogFileSet files{settings.File};
    char path[kDeletePathLimit + 1];
    while (nextLogFile(&files, path, kDeletePathLimit) > 0) deleteLogFile(path, own);
    closeLogFiles(&files);
    emit("</body>\r\n</html>\r\n");
}
