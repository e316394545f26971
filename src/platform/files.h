// Files and directory search for the log files, include files and deletion.
// On this platform both '/' and '\' separate directories in a path the program
// is given; every path handed to the file system has '\' turned into '/'.
// Each operation clears the last system error first and leaves it set on failure.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

// Opens an existing file for reading only; never creates it. Other processes may
// keep reading and writing it. A directory fails with "Is a directory".
FileHandle openFileForReading(const char* path);

// Reads up to `size` bytes (fewer only at the end of the file); -1 on failure.
long readFile(FileHandle file, void* buffer, std::size_t size);

// Moves to the absolute byte position; false on failure.
bool seekFile(FileHandle file, std::uint64_t position);

// The file's size in bytes, 0 when it cannot be had.
std::uint64_t fileSize(FileHandle file);

void closeFile(FileHandle file);

// Deletes the file; false (with the system error set) when it cannot.
bool deleteFile(const char* path);

// Directory search over a mask: a directory path and a file-name pattern in
// which '*' matches any run of characters and '?' any one character ('.' is not
// special, so "*" matches "." and ".."), case-sensitive. Entries come sorted by
// name in byte order; directories are entries too, with size 0.
struct DirSearch;

struct FoundFile {
    const char* name;     // the entry's file name, valid until the next call on the search
    std::uint64_t size;   // its size in bytes (0 for directories)
};

// Starts a search; null when nothing matches (no search stays open).
DirSearch* findFirstFile(const char* mask, FoundFile* found);

// The next entry; false when there are no more.
bool findNextFile(DirSearch* search, FoundFile* found);

// Ends a search; a null search is ignored.
void findClose(DirSearch* search);

// Index of the last '/' or '\' in the text, or -1 when it holds none.
int lastPathSeparator(const char* path);
