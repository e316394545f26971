// The program's own files, which no page shows and no mask deletes: the
// settings file, every file in its folder named after it with a '.' behind
// (its key, lock, ledger, slots and temporary files), and the program itself;
// for a settings file that is a link, the same beside the file it leads to,
// where the save lock, the slots and the save's temporary files are made.
// They are known by identity, device and inode, so that no spelling of a path
// ("..", a link) and no hard link reaches them; the companions are known by
// name in the settings file's folder as well, so that one made after they were
// found is known too. The paths come as arguments: nothing here reads a
// request's records.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

// A folder whose files named after a settings file are own files.
struct OwnCompanions {
    FileFacts folder;          // the folder, by identity
    std::string settingsName;  // the settings file's name there
};

// What findOwnFiles found; as made, it holds no file and every judgment is false.
struct OwnFiles {
    std::vector<FileFacts> files;          // each own file, as an entry and, for a link, as what it leads to
    std::vector<OwnCompanions> companions; // the settings file's folder, and the linked-to file's when it differs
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
