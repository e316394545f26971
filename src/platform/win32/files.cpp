// Files, directory searches and file identities over Win32.
#include "platform/files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/os_files.h"
#include "platform/win32/win32.h"

namespace {

// True for an existing regular file or a link to one; otherwise false, with
// the reason as the system error. Devices are told by their path, before
// anything is opened.
bool isRegularFile(const std::string& native) {
    if (namesDevice(native)) {
        SetLastError(kNotRegularFileError);
        return false;
    }
    // For a link these are the link's own attributes, so a link whose target is missing passes
    // here and fails only when openFileForReading opens it.
    const DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(kIsDirectoryError);
        return false;
    }
    return true;
}

// The identity of what `native` names; `flags` chooses whether a link is followed.
bool factsOf(const std::string& native, DWORD flags, FileFacts* facts) {
    SetLastError(0);
    // A device succeeds as kFileOther with a zero identity, so any two devices look alike by
    // identity: the kind must be looked at first.
    if (namesDevice(native)) {
        *facts = {kFileOther, 0, 0};
        return true;
    }
    // An access of 0 is enough to query a file, even one whose contents may not be read, and
    // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = openShared(native, 0, OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (!known) return false;
    const DWORD attributes = information.dwFileAttributes;
    // The link test comes first because a link to a folder carries the directory attribute too.
    // Without FILE_FLAG_OPEN_REPARSE_POINT the handle is the target's, so kFileLink is never
    // given.
    const FileKind kind = (flags & FILE_FLAG_OPEN_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                              ? kFileLink
                          : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kFileDirectory
                          : type == FILE_TYPE_DISK                  ? kFileRegular
                                                                    : kFileOther;
    *facts = {kind, information.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    SetLastError(0);
    return true;
}

}  // namespace

FileHandle openFileForReading(const char* path) {
    SetLastError(0);
    const std::string native = nativePath(path);
    if (!isRegularFile(native)) return kInvalidFile;
    const HANDLE file = openShared(native, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return kInvalidFile;
    // The path was judged before the open and may name something else by now, so the handle itself
    // is asked. The error is set after CloseHandle so that closing cannot replace it.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(kNotRegularFileError);
        return kInvalidFile;
    }
    SetLastError(0);
    return fileOf(file);
}

// Loops until `size` bytes are in or the file ends. A failure after some bytes returns their count
// and leaves the system error set, which tells it from a plain end of file; -1 means nothing was
// read.
long readFile(FileHandle file, void* buffer, std::size_t size) {
    SetLastError(0);
    std::size_t total = 0;
    char* at = static_cast<char*>(buffer);
    while (total < size) {
        const std::size_t left = size - total;
        // ReadFile counts in 32 bits, so a large read goes in pieces of at most 1 GiB: 1.5 GiB
        // takes one full piece and one of half a GiB.
        const DWORD part = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), at + total, part, &got, nullptr))
            return total > 0 ? static_cast<long>(total) : -1;
        if (got == 0) break;
        total += got;
    }
    return static_cast<long>(total);
}

// Reads on from the current position but never past offset `end`: at 900 with `end` 1000 and
// `size` 4096, 100 bytes are asked for. Repeated calls advance to `end` and then give 0.
long readFileBefore(FileHandle file, void* buffer, std::size_t size, std::uint64_t end) {
    SetLastError(0);
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    // Moving by zero from the current position only reports it.
    if (!SetFilePointerEx(handleOf(file), zero, &position, FILE_CURRENT)) return -1;
    const std::uint64_t at = static_cast<std::uint64_t>(position.QuadPart);
    if (at >= end) return 0;
    // The difference cannot wrap below zero, as a position at or past `end` has already returned.
    if (end - at < size) size = static_cast<std::size_t>(end - at);
    return readFile(file, buffer, size);
}

bool seekFile(FileHandle file, std::uint64_t position) {
    SetLastError(0);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN) != 0;
}

// A failed query gives 0, just as an empty file does.
std::uint64_t fileSize(FileHandle file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(file), &size)) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Accepts kInvalidFile, so the result of a failed open may be passed on unchecked.
void closeFile(FileHandle file) {
    if (file != kInvalidFile) CloseHandle(handleOf(file));
}

bool deleteFile(const char* path) {
    SetLastError(0);
    const std::string native = nativePath(path);
    if (namesDevice(native)) {
        SetLastError(kNotRegularFileError);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a folder goes as a folder does: the link only.
        if (link) return RemoveDirectoryA(native.c_str()) != 0;
        SetLastError(kIsDirectoryError);
        return false;
    }
    // For a link to a file this removes the link and leaves its target.
    return DeleteFileA(native.c_str()) != 0;
}

// Describes a link itself, so one with a missing target still succeeds, where inspectTarget fails.
bool inspectEntry(const char* path, FileFacts* facts) {
    return factsOf(nativePath(path), FILE_FLAG_OPEN_REPARSE_POINT, facts);
}

bool inspectTarget(const char* path, FileFacts* facts) { return factsOf(nativePath(path), 0, facts); }

bool inspectOpenFile(FileHandle file, FileFacts* facts) {
    SetLastError(0);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(file), &information)) return false;
    // Only regular files are opened.
    *facts = {kFileRegular, information.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return true;
}

bool inspectRunningProgram(FileFacts* facts) {
    char path[MAX_PATH * 2];
    // A path too long for the buffer is cut and the buffer's size returned, hence the >= test
    // below.
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return false;
    return inspectTarget(path, facts);
}

// Reads the whole folder up front, so later changes to it do not show in the search. Null with a
// zero system error means nothing matched; with any other, the listing failed.
DirSearch* findFirstFile(const char* mask, FoundFile* found) {
    SetLastError(0);
    const std::string native = nativePath(mask);
    // The separator stays with the folder: "C:\logs\*.txt" splits into "C:\logs\" and "*.txt", and
    // "C:*.txt" into "C:" and "*.txt".
    const std::size_t slash = native.find_last_of("\\:");
    const std::string folder = slash == std::string::npos ? "" : native.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    // Every entry is listed and matched here, so that a search matches as on
    // other systems (no 8.3 names, '.' not special, case kept).
    WIN32_FIND_DATAA entry;
    const HANDLE listing = FindFirstFileA((folder + "*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        // A name that can name no folder (Wine's answer for a missing one) is no folder either.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            SetLastError(0);
        return nullptr;
    }
    DirSearch* search = new DirSearch{};
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    do {
        // In a do-while, continue still evaluates the condition, so a skipped entry moves on to
        // the next one.
        if (!matchesWildcard(pattern.c_str(), entry.cFileName)) continue;
        const bool folderEntry = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const std::uint64_t size =
            folderEntry ? 0 : (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        entries.emplace_back(entry.cFileName, size);
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
    if (entries.empty()) {
        delete search;
        SetLastError(0);
        return nullptr;
    }
    // Windows promises no order of its own. Names sort by byte value, so "B.txt" comes before
    // "a.txt".
    std::sort(entries.begin(), entries.end());
    // The two lists run in parallel: one index gives an entry's name and its size.
    for (const auto& [name, size] : entries) {
        search->names.push_back(name);
        search->sizes.push_back(size);
    }
    search->next = 0;
    // A listing that runs out leaves ERROR_NO_MORE_FILES behind, which must not pass for a
    // failure.
    SetLastError(0);
    // The first match is handed out by the same path as the later ones; the caller owns the search
    // only when it is not null.
    if (!findNextFile(search, found)) {
        delete search;
        return nullptr;
    }
    return search;
}
