// The secret file and the locked files over Win32: a new file moved into a
// free name, and LockFileEx.
#include "platform/private_files.h"

#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/win32/win32.h"

namespace {

constexpr int kTemporaryNameTries = 100;  // names tried before the secret cannot be made

// The lock covers one byte far past any content, so that it never keeps
// another open from reading or writing the file's bytes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Opens a file of the program's own; a link in the last component is opened
// as itself and refused. A folder in its place is told as the POSIX backend
// tells it, not as the access denied that opening a folder gives.
HANDLE openOwn(const std::string& path, DWORD access, DWORD disposition) {
    const HANDLE file = openShared(path, access, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesA(path.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        SetLastError(error == ERROR_ACCESS_DENIED && folder ? kIsDirectoryError : error);
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(kNotRegularFileError);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool readSecret(const std::string& path, unsigned char* out, std::size_t size) {
    const HANDLE file = openOwn(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool whole = GetFileSizeEx(file, &length) != 0;
    if (whole && static_cast<std::uint64_t>(length.QuadPart) != size) {
        SetLastError(ERROR_INVALID_DATA);
        whole = false;
    }
    DWORD got = 0;
    if (whole && (!ReadFile(file, out, static_cast<DWORD>(size), &got, nullptr) || got != size)) {
        if (GetLastError() == 0) SetLastError(ERROR_INVALID_DATA);
        whole = false;
    }
    const DWORD saved = GetLastError();
    CloseHandle(file);
    SetLastError(saved);
    return whole;
}

// Writes the bytes into a new file beside `path` and moves it into place;
// a move never replaces an existing name, so ERROR_ALREADY_EXISTS tells that
// another process came first. True when the file is there afterwards.
bool makeSecret(const std::string& path, const unsigned char* bytes, std::size_t size) {
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string temporary = temporaryNameBeside(path, attempt);
        const HANDLE file = openShared(temporary, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return false;
        }
        const bool written = writeWhole(file, bytes, size) && FlushFileBuffers(file);
        DWORD saved = GetLastError();
        CloseHandle(file);
        const bool moved = written && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        if (written) saved = GetLastError();
        if (!moved) DeleteFileA(temporary.c_str());
        SetLastError(saved);
        return moved || (written && (saved == ERROR_ALREADY_EXISTS || saved == ERROR_FILE_EXISTS));
    }
    return false;
}

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

bool readOrMakeSecretFile(const char* path, const unsigned char* fresh, unsigned char* out, std::size_t size) {
    SetLastError(0);
    const std::string native = nativePath(path);
    bool read = readSecret(native, out, size);
    if (!read && isMissing(GetLastError()) && makeSecret(native, fresh, size)) read = readSecret(native, out, size);
    if (!read) {
        const DWORD saved = GetLastError();
        std::memset(out, 0, size);
        SetLastError(saved);
    }
    return read;
}

bool readSecretFile(const char* path, unsigned char* out, std::size_t size) {
    SetLastError(0);
    const bool read = readSecret(nativePath(path), out, size);
    if (!read) {
        const DWORD saved = GetLastError();
        std::memset(out, 0, size);
        SetLastError(saved);
    }
    return read;
}

LockOutcome tryLockFile(const char* path, FileHandle* file) {
    SetLastError(0);
    *file = kInvalidFile;
    const HANDLE handle = openOwn(nativePath(path), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return kLockUnavailable;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD saved = GetLastError();
        CloseHandle(handle);
        SetLastError(saved);
        return saved == ERROR_LOCK_VIOLATION || saved == ERROR_IO_PENDING ? kLockBusy : kLockUnavailable;
    }
    *file = fileOf(handle);
    SetLastError(0);
    return kLockHeld;
}

void unlockFile(FileHandle file) {
    if (file != kInvalidFile) CloseHandle(handleOf(file));
}

bool replaceFileContent(FileHandle file, const void* bytes, std::size_t size) {
    SetLastError(0);
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handleOf(file), zero, nullptr, FILE_BEGIN) && SetEndOfFile(handleOf(file)) &&
           writeWhole(handleOf(file), bytes, size);
}
