// The secret file and the flock-locked files, over POSIX open, link and flock.
#include "platform/private_files.h"

#include "platform/os_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateMode = 0600;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool readSecret(const std::string& path, unsigned char* out, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status;
    bool whole = ::fstat(fd, &status) == 0;
    if (whole && (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) != size)) {
        errno = EINVAL;
        whole = false;
    }
    std::size_t got = 0;
    while (whole && got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EINVAL;
            whole = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return whole;
}

// Links the complete file open as `fd` at `path`; a link never replaces an
// existing name, so EEXIST tells that another process came first.
bool linkOpenFile(int fd, const std::string& path) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Makes the file at `path` holding `bytes`: written into a file without a name
// where the system has them, else into a named temporary file beside it, and
// then linked into place. True when the file is there afterwards, made by this
// process or another.
bool makeSecret(const std::string& path, const unsigned char* bytes, std::size_t size) {
    const int unnamed = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivateMode);
    if (unnamed >= 0) {
        const bool linked = writeAll(unnamed, bytes, size) && ::fsync(unnamed) == 0 && linkOpenFile(unnamed, path);
        const int saved = errno;
        ::close(unnamed);
        if (linked || saved == EEXIST) return true;
        if (saved != ENOENT) {  // ENOENT: no /proc to link through; try a named file
            errno = saved;
            return false;
        }
    }
    std::string temporary = path + ".XXXXXX";
    const int named = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (named < 0) return false;
    const bool written = writeAll(named, bytes, size) && ::fsync(named) == 0;
    int saved = errno;
    ::close(named);
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    if (written) saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return linked || (written && saved == EEXIST);
}

}  // namespace

bool readOrMakeSecretFile(const char* path, const unsigned char* fresh, unsigned char* out, std::size_t size) {
    errno = 0;
    const std::string native = nativePath(path);
    bool read = readSecret(native, out, size);
    if (!read && errno == ENOENT && makeSecret(native, fresh, size)) read = readSecret(native, out, size);
    if (!read) {
        const int saved = errno;
        std::memset(out, 0, size);
        errno = saved;
    }
    return read;
}

bool readSecretFile(const char* path, unsigned char* out, std::size_t size) {
    errno = 0;
    const bool read = readSecret(nativePath(path), out, size);
    if (!read) {
        const int saved = errno;
        std::memset(out, 0, size);
        errno = saved;
    }
    return read;
}

LockOutcome tryLockFile(const char* path, FileHandle* file) {
    errno = 0;
    *file = kInvalidFile;
    const int fd = ::open(nativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, kPrivateMode);
    if (fd < 0) return kLockUnavailable;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return saved == EWOULDBLOCK ? kLockBusy : kLockUnavailable;
    }
    *file = fd;
    errno = 0;
    return kLockHeld;
}

void unlockFile(FileHandle file) {
    if (file != kInvalidFile) ::close(file);
}

bool replaceFileContent(FileHandle file, const void* bytes, std::size_t size) {
    errno = 0;
    return ::ftruncate(file, 0) == 0 && ::lseek(file, 0, SEEK_SET) == 0 &&
           writeAll(file, static_cast<const unsigned char*>(bytes), size);
}
