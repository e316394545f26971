// The settings files' side of the file system over POSIX: reading, following
// links, the flock save lock and the replacement through a fresh file.
#include "platform/os_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunkBytes = 16384;  // bytes of a settings file taken per read call
// Symbolic links followed from the settings path to the file itself, as the
// system's own limit for a path.
constexpr int kLinkHopLimit = 40;
constexpr int kTemporaryNameTries = 100;  // names tried before a save gives up

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What the new file takes over from the one it replaces.
struct FileIdentity {
    bool existed;  // false: a new file, with the umask's bits and this user as owner
    mode_t mode;
    uid_t owner;
    gid_t group;
};

// False (errno set) for a file this process may not write: the folder would
// let a rename replace it, but its owner made it read-only.
bool identityOf(const std::string& target, FileIdentity& identity) {
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        identity = {true, status.st_mode & 07777, status.st_uid, status.st_gid};
        return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    }
    if (errno != ENOENT) return false;
    const mode_t mask = umask(0);
    umask(mask);
    identity = {false, 0666 & ~mask, 0, 0};
    return true;
}

// Fills the new file: the text, the old file's mode and (where this process
// may give it) owner, flushed to the disk.
bool fillFile(int fd, const std::string& text, const FileIdentity& identity) {
    if (!writeAll(fd, text)) return false;
    if (identity.existed) {
        struct stat status;
        // Only root may give a file away; anyone may keep a group they are in.
        // Where neither holds, the new file stays this user's and the save goes on.
        if (fstat(fd, &status) == 0 && (status.st_uid != identity.owner || status.st_gid != identity.group)) {
            const uid_t owner = geteuid() == 0 ? identity.owner : static_cast<uid_t>(-1);
            if (fchown(fd, owner, identity.group) != 0) errno = 0;
        }
    }
    return fchmod(fd, identity.mode) == 0 && fsync(fd) == 0;
}

// A fresh name for a temporary file beside the target.
std::string temporaryName(const std::string& target, int attempt) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                               (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                               (static_cast<std::uint64_t>(getpid()) << 20);
    return temporaryNameFrom(target, seed, attempt);
}

// Gives the unnamed file a name beside the target: the bare descriptor where
// this process may link it, its /proc path otherwise.
bool linkUnnamed(int fd, const std::string& target, std::string& name) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        name = temporaryName(target, attempt);
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) continue;
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

enum class Unnamed { kReplaced, kFailed, kUnsupported };

// Makes the new file without a name (O_TMPFILE), so a save killed while
// writing it leaves nothing behind; it is named only for the instant between
// its link and the rename.
Unnamed replaceThroughUnnamedFile(const std::string& target, const std::string& text, const FileIdentity& identity,
                                  bool namedOnly) {
#ifdef O_TMPFILE
    if (namedOnly) return Unnamed::kUnsupported;
    const int fd = open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR ? Unnamed::kUnsupported : Unnamed::kFailed;
    std::string name;
    const bool filled = fillFile(fd, text, identity);
    const bool linked = filled && linkUnnamed(fd, target, name);
    const int error = errno;
    close(fd);
    // Without /proc an unprivileged process cannot name the file at all.
    if (filled && !linked && error == ENOENT) return Unnamed::kUnsupported;
    if (!linked) {
        errno = error;
        return Unnamed::kFailed;
    }
    if (rename(name.c_str(), target.c_str()) == 0) return Unnamed::kReplaced;
    const int renameError = errno;
    unlink(name.c_str());
    errno = renameError;
    return Unnamed::kFailed;
#else
    (void)target;
    (void)text;
    (void)identity;
    (void)namedOnly;
    return Unnamed::kUnsupported;
#endif
}

// Writes the text to a named temporary file beside the target (target.XXXXXX),
// flushes it and renames it over the target; on failure it is removed.
bool replaceThroughNamedFile(const std::string& target, const std::string& text, const FileIdentity& identity) {
    std::string temporary = target + "." + std::string(kTemporarySuffixLetters, 'X');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool written = fillFile(fd, text, identity);
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
    if (written) error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

}  // namespace

std::string nativePath(const char* path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool followLinks(const std::string& native, std::string& target) {
    target = native;
    for (int hop = 0; hop < kLinkHopLimit; ++hop) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 2);
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(link.data(), static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

HeadRead readFileHead(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? HeadRead::kMissing : HeadRead::kFailed;
    char chunk[kReadChunkBytes];
    bool failed = false;
    while (text.size() < limit) {
        const std::size_t wanted = std::min(sizeof chunk, limit - text.size());
        const ssize_t n = read(fd, chunk, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    if (!failed) return HeadRead::kRead;
    text.clear();
    return HeadRead::kFailed;
}

FileHandle openSaveLock(const std::string& lockPath) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // A lock file made by someone else may still be locked through a read-only open.
        const int createError = errno;
        fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) errno = createError;
    }
    return fd;
}

LockOutcome tryLockSave(FileHandle lock) {
    while (flock(static_cast<int>(lock), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? kLockBusy : kLockUnavailable;
    }
    return kLockHeld;
}

bool replaceFileAtomically(const std::string& target, const std::string& text, bool namedOnly) {
    FileIdentity identity;
    if (!identityOf(target, identity)) return false;
    switch (replaceThroughUnnamedFile(target, text, identity, namedOnly)) {
        case Unnamed::kReplaced: return true;
        case Unnamed::kFailed: return false;
        case Unnamed::kUnsupported: break;
    }
    return replaceThroughNamedFile(target, text, identity);
}

void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string base = target.substr(target.rfind('/') + 1) + ".";
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (!isTemporaryName(name, base)) continue;
        struct stat status;
        if (fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid() && status.st_nlink == 1)
            unlinkat(dirfd(listing), name, 0);
    }
    closedir(listing);
}
