// Files and directory search for the log files, include files and deletion.
// On this platform both '/' and '\' separate directories in a path the program
// is given; every path handed to the file system has '\' turned into '/'.
// Each operation clears the last system error first and leaves it set on failure.
#pragma once

#include <cstddef>
#include <cstdint>

// A POSIX descriptor or a Win32 handle, whichever the backend uses.
using FileHandle = std::intptr_t;
constexpr FileHandle kInvalidFile = -1;

// Opens an existing regular file (or a link to one) for reading only; never
// creates it. Other processes may keep reading and writing it. Nothing else is
// opened for reading, and nothing can make the call wait: a directory fails
// with "Is a directory", a FIFO, socket or device with kNotRegularFileError.
FileHandle openFileForReading(const char* path);

// Reads up to `size` bytes (fewer only at the end of the file); -1 on failure.
long readFile(FileHandle file, void* buffer, std::size_t size);

// The same, but never at or past the byte position `end`: 0 once the file
// stands there, so a file that grows meanwhile is read only up to `end`.
long readFileBefore(FileHandle file, void* buffer, std::size_t size, std::uint64_t end);

// Moves to the absolute byte position; false on failure.
bool seekFile(FileHandle file, std::uint64_t position);

// The file's size in bytes, 0 when it cannot be had.
std::uint64_t fileSize(FileHandle file);

void closeFile(FileHandle file);

// Deletes a regular file, or a link (the link itself, never what it points
// to); false (with the system error set) when it cannot. Anything else is
// kept: a directory fails with "Is a directory", a FIFO, socket or device with
// kNotRegularFileError.
bool deleteFile(const char* path);

// What a path names, as far as telling one file from another goes: two paths
// name the same file when device and inode agree, however they are spelt and
// whichever hard link they take.
enum FileKind { kFileRegular, kFileLink, kFileDirectory, kFileOther };

struct FileFacts {
    FileKind kind;
    std::uint64_t device;
    std::uint64_t inode;
};

// The entry the path names itself: a link is kFileLink, not followed. False
// (with the system error set) when there is no such entry.
bool inspectEntry(const char* path, FileFacts* facts);

// What the path leads to, links followed; never kFileLink. False when it
// leads nowhere.
bool inspectTarget(const char* path, FileFacts* facts);

// What an open file is, as it was opened, whatever its path names now.
// False when the system does not tell.
bool inspectOpenFile(FileHandle file, FileFacts* facts);

// The file of the running program itself, links followed; false when the
// system does not tell.
bool inspectRunningProgram(FileFacts* facts);

inline bool isSameFile(const FileFacts& a, const FileFacts& b) { return a.device == b.device && a.inode == b.inode; }

// Directory search over a mask: a directory path and a file-name pattern in
// which '*' matches any run of characters and '?' any one character ('.' is not
// special, so "*" matches "." and ".."), case-sensitive. Entries come sorted by
// name in byte order; directories and other entries that are not regular
// files (or links to one) are entries too, with size 0.
struct DirSearch;

struct FoundFile {
    const char* name;     // the entry's file name, valid until the next call on the search
    std::uint64_t size;   // its size in bytes (0 unless a regular file)
};

// Starts a search; null when nothing matches (no search stays open). The last
// system error then tells why: 0 when the folder was listed and holds no
// match, or when there is no such folder; the system's error when the folder
// is there but cannot be listed (no permission, a path through a file).
DirSearch* findFirstFile(const char* mask, FoundFile* found);

// The next entry; false when there are no more.
bool findNextFile(DirSearch* search, FoundFile* found);

// Ends a search; a null search is ignored.
void findClose(DirSearch* search);

// Index of the last '/' or '\' in the text, or -1 when it holds none.
int lastPathSeparator(const char* path);

// Writes into `out` (size bytes) the path of the file that `path` leads to
// with every symbolic link along it followed, the one a save of a settings
// file at `path` replaces (a dangling link leads to where that file would be
// made); `path` itself, in the system's form, when it names no link. Locks
// that every name of one settings file must share are named after this path.
// Returns the length, or 0 (out empty) for a path that does not fit and, with
// the system error set, for a loop of links or an unreadable link.
int linkedFilePath(const char* path, char* out, int size);
