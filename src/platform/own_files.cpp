// The program's own files, found by identity and by name, and the judgment of a path against them.
#include "platform/own_files.h"

#include <cstring>

namespace {

// A linked-to settings file's path; past it only the name as given has companions.
constexpr int kLinkedPathLimit = 4095;

// The folder of a path ("." when it has none, "/" for the root), and where its name begins.
std::string folderOf(const char* path, const char** name) {
    const int separator = lastPathSeparator(path);
    *name = path + separator + 1;
    if (separator < 0) return ".";
    return std::string(path, static_cast<std::size_t>(separator > 0 ? separator : 1));
}

bool isCompanionName(const char* name, const std::string& settingsName) {
    const std::size_t length = settingsName.size();
    return length > 0 && std::strncmp(name, settingsName.c_str(), length) == 0 &&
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

// Adds the settings file at `settingsPath` and its companions: the search's
// pattern is the settings name and '*'; a wildcard in that name only widens
// it, and the names are checked after.
void addCompanions(const char* settingsPath, OwnFiles* own) {
    const char* settingsName = nullptr;
    const std::string folder = folderOf(settingsPath, &settingsName);
    OwnCompanions companions{{}, settingsName};
    if (inspectTarget(folder.c_str(), &companions.folder)) {
        for (const OwnCompanions& known : own->companions)
            if (isSameFile(known.folder, companions.folder) && known.settingsName == companions.settingsName) return;
        own->companions.push_back(companions);
    }
    addOwnFile(settingsPath, own);
    const std::string mask = folder + "/" + settingsName + "*";
    FoundFile found;
    DirSearch* search = findFirstFile(mask.c_str(), &found);
    if (!search) return;
    do {
        if (isCompanionName(found.name, companions.settingsName)) addOwnFile(folder + "/" + found.name, own);
    } while (findNextFile(search, &found));
    findClose(search);
}

}  // namespace

void findOwnFiles(const char* settingsPath, const char* programPath, OwnFiles* own) {
    *own = OwnFiles{};
    addCompanions(settingsPath, own);
    char linked[kLinkedPathLimit + 1];
    if (linkedFilePath(settingsPath, linked, sizeof linked) > 0) addCompanions(linked, own);
    if (programPath) addOwnFile(programPath, own);
    FileFacts running;
    if (inspectRunningProgram(&running)) own->files.push_back(running);
}

bool isOwnEntry(const char* path, const OwnFiles& own) {
    FileFacts entry;
    if (!inspectEntry(path, &entry)) return false;
    if (isOwnIdentity(entry, own)) return true;
    const char* name = nullptr;
    const std::string folderPath = folderOf(path, &name);
    FileFacts folder;
    bool folderRead = false;
    for (const OwnCompanions& companions : own.companions) {
        if (!isCompanionName(name, companions.settingsName)) continue;
        if (!folderRead && !inspectTarget(folderPath.c_str(), &folder)) return false;
        folderRead = true;
        if (isSameFile(folder, companions.folder)) return true;
    }
    return false;
}

bool isOwnOpenFile(const char* path, FileHandle file, const OwnFiles& own) {
    FileFacts opened;
    return isOwnEntry(path, own) || (inspectOpenFile(file, &opened) && isOwnIdentity(opened, own));
}
