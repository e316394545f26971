// The operating system's side of the settings files, inside the platform
// folder only: what profile.cpp needs of the file system, with one
// implementation per backend (posix/os_files.cpp, win32/os_files.cpp). Each
// call leaves the last system error set when it fails. Paths are native.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/private_files.h"

// The path as the file system wants it: every '\' turned into '/' on POSIX,
// every '/' into '\' on Windows.
std::string nativePath(const char* path);

enum class HeadRead { kRead, kMissing, kFailed };

// Reads the first `limit` bytes of the file (all of a shorter one) into
// `text`, chunk by chunk, so that a read costs what the file holds. kMissing
// when there is no such file; on kFailed `text` is empty.
HeadRead readFileHead(const std::string& path, std::size_t limit, std::string& text);

// The file that a save replaces: the path with every symbolic link along it
// followed, so that a linked settings file keeps its link. A dangling link
// leads to the path where the file will be made (on Windows, which cannot
// read where it leads, to the link itself). False for a loop or an unreadable
// link.
bool followLinks(const std::string& path, std::string& target);

// Opens the save lock file, made when missing (readable and writable by this
// user only) and never followed through a link; kInvalidFile when it can be
// neither made nor opened. Closed with closeFile, which releases the lock.
FileHandle openSaveLock(const std::string& lockPath);

// One try at the exclusive lock on a file from openSaveLock, without waiting.
LockOutcome tryLockSave(FileHandle lock);

// Removes the temporary files that killed saves left beside the target: its
// name, '.' and six letters or digits, a regular file of this user with one
// link. Called under the save lock, and every save makes and removes its
// temporary names only while holding it, so none of them is in use.
void removeStaleTemporaries(const std::string& target);

// Replaces the target with `text` in one step that a reader sees whole or not
// at all, through a new file in the same folder, flushed to the disk; the old
// file's permissions are kept. A file this process may not write is never
// replaced. `namedOnly`: use the named temporary file even where the system
// could make an unnamed one. False when the target is unchanged.
bool replaceFileAtomically(const std::string& target, const std::string& text, bool namedOnly);

// The names the backends share (file_names.cpp).

// A temporary file of a save is the target's name, '.' and this many letters
// or digits (as mkstemp makes them).
constexpr std::size_t kTemporarySuffixLetters = 6;

// The target's name, '.' and kTemporarySuffixLetters letters or digits drawn
// from `seed` (which the backend takes from its clock and process), moved on
// by `attempt`, so that each try lands elsewhere.
std::string temporaryNameFrom(const std::string& target, std::uint64_t seed, int attempt);

// The name is `base` (the target's name and '.') and then
// kTemporarySuffixLetters letters or digits.
bool isTemporaryName(const char* name, const std::string& base);

// '*' any run, '?' any one character; everything else matches itself.
bool matchesWildcard(const char* pattern, const char* name);

// A directory search as the backends fill it: the matching names sorted, their
// sizes, and the next one to hand out (file_names.cpp walks it).
struct DirSearch {
    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    std::size_t next;
};
