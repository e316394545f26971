// The settings files' side of the file system over Win32: reading, the
// LockFileEx save lock and the replacement by MoveFileExA.
#include "platform/os_files.h"

#include <algorithm>
#include <string>

#include "platform/win32/win32.h"

namespace {

constexpr DWORD kReadChunkBytes = 16384;  // bytes of a settings file taken per read call
constexpr int kTemporaryNameTries = 100;  // names tried before a save gives up
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;  // the locked byte, past any content
// Windows refuses to replace a file that another process has open, even one
// that shares deletion; readers hold the settings file only while they read
// it, so the replacement is tried again for a while.
constexpr int kReplaceWaitMilliseconds = 2000;
constexpr int kReplacePollMilliseconds = 5;

constexpr DWORD kFinalPathBytes = 32768;  // the longest path the system hands out, terminator included
constexpr char kLongPrefix[] = "\\\\?\\";
constexpr char kLongUncPrefix[] = "\\\\?\\UNC\\";

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Writes the text into a fresh temporary file beside the target, flushed to
// the disk; its name on success.
bool writeTemporary(const std::string& target, const std::string& text, std::string& name) {
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        name = temporaryNameBeside(target, attempt);
        const HANDLE file = openShared(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return false;
        }
        const bool written = writeWhole(file, text.data(), text.size()) && FlushFileBuffers(file);
        const DWORD saved = GetLastError();
        const bool closed = CloseHandle(file);
        if (written && closed) return true;
        DeleteFileA(name.c_str());
        SetLastError(written ? GetLastError() : saved);
        return false;
    }
    return false;
}

}  // namespace

HeadRead readFileHead(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    const HANDLE file = openShared(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return isMissing(GetLastError()) ? HeadRead::kMissing : HeadRead::kFailed;
    char chunk[kReadChunkBytes];
    bool failed = false;
    while (text.size() < limit) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, limit - text.size()));
        DWORD got = 0;
        if (!ReadFile(file, chunk, wanted, &got, nullptr)) failed = true;
        if (failed || got == 0) break;
        text.append(chunk, got);
    }
    const DWORD saved = GetLastError();
    CloseHandle(file);
    SetLastError(saved);
    if (!failed) return HeadRead::kRead;
    text.clear();
    return HeadRead::kFailed;
}

bool followLinks(const std::string& path, std::string& target) {
    target = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // The system follows the links on opening; a link it cannot follow (one
    // that leads nowhere) is replaced as a file, as the path names it.
    const HANDLE file = openShared(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return true;
    char resolved[kFinalPathBytes];
    const DWORD length =
        GetFinalPathNameByHandleA(file, resolved, sizeof resolved, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (length == 0 || length >= sizeof resolved) return true;
    // The answer is in the long form: "\\?\C:\..." or "\\?\UNC\server\...".
    const std::string found(resolved, length);
    if (found.rfind(kLongUncPrefix, 0) == 0)
        target = "\\\\" + found.substr(sizeof kLongUncPrefix - 1);
    else if (found.rfind(kLongPrefix, 0) == 0)
        target = found.substr(sizeof kLongPrefix - 1);
    else
        target = found;
    return true;
}

FileHandle openSaveLock(const std::string& lockPath) {
    HANDLE file = openShared(lockPath, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        // A lock file made by someone else may still be locked through a read-only open.
        const DWORD createError = GetLastError();
        file = openShared(lockPath, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE) {
            SetLastError(createError);
            return kInvalidFile;
        }
    }
    SetLastError(0);
    return fileOf(file);
}

LockOutcome tryLockSave(FileHandle lock) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(handleOf(lock), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return kLockHeld;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? kLockBusy : kLockUnavailable;
}

void removeStaleTemporaries(const std::string& target) {
    const std::size_t slash = target.find_last_of("\\:");
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    WIN32_FIND_DATAA entry;
    const HANDLE listing = FindFirstFileA((target + ".*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD kept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if (isTemporaryName(entry.cFileName, base) && !(entry.dwFileAttributes & kept))
            DeleteFileA((folder + entry.cFileName).c_str());
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
}

bool replaceFileAtomically(const std::string& target, const std::string& text, bool namedOnly) {
    (void)namedOnly;  // Windows has no unnamed files: the named one is the only way
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string temporary;
    if (!writeTemporary(target, text, temporary)) return false;
    DWORD error = 0;
    for (int waited = 0;; waited += kReplacePollMilliseconds) {
        if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            SetLastError(0);
            return true;
        }
        error = GetLastError();
        const bool inUse = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!inUse || waited >= kReplaceWaitMilliseconds) break;
        Sleep(kReplacePollMilliseconds);
    }
    DeleteFileA(temporary.c_str());
    SetLastError(error);
    return false;
}
