// The program's own files, which no page shows and no mask deletes: the
// settings file, every file in its folder named after it with a '.' behind
// (its key, lock, ledger, slots and temporary files), and the program itself.
// They are known by identity, device and inode, so that no spelling of a path
// ("..", a link) and no hard link reaches them; the companions are known by
// name in the settings file's folder as well, so that one made after they were
// found is known too. The paths come as arguments: nothing here reads a
// request's records.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

// What findOwnFiles found; as made, it holds no file and every judgment is false.
struct OwnFiles {
    std::vector<FileFacts> files;  // each own file, as an entry and, for a link, as what it leads to
    FileFacts folder = {};         // the settings file's folder
    bool folderKnown = false;      // false: no file is known by name
    std::string settingsName;      // the settings file's name, without its folder
};

// Finds the own files of the program at `programPath`, whose settings file is
// `settingsPath`, and the running program's file, in place of what `own`
// held (`programPath` may be null). A file that does not exist is left out.
void findOwnFiles(const char* settingsPath, const char* programPath, OwnFiles* own);

// Whether the entry `path` names is an own file, a link judged as itself (as
// deleting it would take the link only). False when there is no such entry.
bool isOwnEntry(const char* path, const OwnFiles& own);

// Whether `file`, opened for reading from `path`, is an own file: the entry,
// and the file the open reached through any links, are judged.
bool isOwnOpenFile(const char* path, FileHandle file, const OwnFiles& own);
