// The program's own files, found by identity and by name, and the judgment of a path against them.
#include "platform/own_files.h"

#include <cstring>

namespace {

// The folder of a path ("." when it has none, "/" for the root), and where its name begins.
std::string folderOf(const char* path, const char** name) {
    const int separator = lastPathSeparator(path);
    *name = path + separator + 1;
    if (separator < 0) return ".";
    return std::string(path, static_cast<std::size_t>(separator > 0 ? separator : 1));
}

bool isOwnName(const char* name, const OwnFiles& own) {
    const std::size_t length = own.settingsName.size();
    return length > 0 && std::strncmp(name, own.settingsName.c_str(), length) == 0 &&
           (name[length] == '\0' || name[length] == '.');
}

void addOwnFile(const std::string& path, OwnFiles* own) {
    FileFacts facts;
    if (!inspectEntry(path.c_str(), &facts)) return;
    own->files.push_back(facts);
    if (facts.kind == kFileLink && inspectTarget(path.c_str(), &facts)) own->files.push_back(facts);
}

bool isOwnIdentity(const FileFacts& facts, const OwnFiles& own) {
    for (const FileFacts& file : own.files)
        if (isSameFile(facts, file)) return true;
    return false;
}

}  // namespace

void findOwnFiles(const char* settingsPath, const char* programPath, OwnFiles* own) {
    *own = OwnFiles{};
    const char* settingsName = nullptr;
    const std::string folder = folderOf(settingsPath, &settingsName);
    own->settingsName = settingsName;
    own->folderKnown = inspectTarget(folder.c_str(), &own->folder);
    addOwnFile(settingsPath, own);
    if (programPath) addOwnFile(programPath, own);
    FileFacts running;
    if (inspectRunningProgram(&running)) own->files.push_back(running);

    // The companions: the search's pattern is the settings name and '*'; a
    // wildcard in that name only widens it, and the names are checked after.
    const std::string mask = folder + "/" + own->settingsName + "*";
    FoundFile found;
    DirSearch* search = findFirstFile(mask.c_str(), &found);
    if (!search) return;
    do {
        if (isOwnName(found.name, *own)) addOwnFile(folder + "/" + found.name, own);
    } while (findNextFile(search, &found));
    findClose(search);
}

bool isOwnEntry(const char* path, const OwnFiles& own) {
    FileFacts entry;
    if (!inspectEntry(path, &entry)) return false;
    if (isOwnIdentity(entry, own)) return true;
    const char* name = nullptr;
    const std::string folderPath = folderOf(path, &name);
    FileFacts folder;
    return own.folderKnown && isOwnName(name, own) && inspectTarget(folderPath.c_str(), &folder) &&
           isSameFile(folder, own.folder);
}

bool isOwnOpenFile(const char* path, FileHandle file, const OwnFiles& own) {
    FileFacts opened;
    return isOwnEntry(path, own) || (inspectOpenFile(file, &opened) && isOwnIdentity(opened, own));
}
