// Files, directory searches and file identities over POSIX.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/os_files.h"

namespace {

// True for a regular file; otherwise false, with the reason as the system error.
bool acceptRegular(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return true;
    errno = S_ISDIR(status.st_mode) ? EISDIR : kNotRegularFileError;
    return false;
}

FileFacts factsOf(const struct stat& status) {
    const FileKind kind = S_ISREG(status.st_mode)   ? kFileRegular
                          : S_ISLNK(status.st_mode) ? kFileLink
                          : S_ISDIR(status.st_mode) ? kFileDirectory
                                                    : kFileOther;
    return {kind, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileHandle openFileForReading(const char* path) {
    errno = 0;
    const std::string native = nativePath(path);
    // Looked at before the open, so that no device is ever opened (opening
    // some has effects of its own), and again after it, on what was opened.
    struct stat status;
    if (::stat(native.c_str(), &status) != 0) return kInvalidFile;
    if (!acceptRegular(status)) return kInvalidFile;
    // Non-blocking, so that a FIFO put in place meanwhile cannot hang the open.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return kInvalidFile;
    if (::fstat(fd, &status) != 0 || !acceptRegular(status)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return kInvalidFile;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    errno = 0;
    return fd;
}

long readFile(FileHandle file, void* buffer, std::size_t size) {
    errno = 0;
    std::size_t total = 0;
    char* at = static_cast<char*>(buffer);
    while (total < size) {
        const ssize_t got = ::read(file, at + total, size - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? static_cast<long>(total) : -1;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<long>(total);
}

long readFileBefore(FileHandle file, void* buffer, std::size_t size, std::uint64_t end) {
    errno = 0;
    const off_t position = ::lseek(file, 0, SEEK_CUR);
    if (position < 0) return -1;
    const std::uint64_t at = static_cast<std::uint64_t>(position);
    if (at >= end) return 0;
    if (end - at < size) size = static_cast<std::size_t>(end - at);
    return readFile(file, buffer, size);
}

bool seekFile(FileHandle file, std::uint64_t position) {
    errno = 0;
    return ::lseek(file, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::uint64_t fileSize(FileHandle file) {
    struct stat status;
    if (::fstat(file, &status) != 0) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

void closeFile(FileHandle file) {
    if (file != kInvalidFile) ::close(file);
}

bool deleteFile(const char* path) {
    errno = 0;
    const std::string native = nativePath(path);
    struct stat status;
    if (::lstat(native.c_str(), &status) != 0) return false;
    if (!S_ISLNK(status.st_mode) && !acceptRegular(status)) return false;
    return ::unlink(native.c_str()) == 0;
}

bool inspectEntry(const char* path, FileFacts* facts) {
    errno = 0;
    struct stat status;
    if (::lstat(nativePath(path).c_str(), &status) != 0) return false;
    *facts = factsOf(status);
    return true;
}

bool inspectTarget(const char* path, FileFacts* facts) {
    errno = 0;
    struct stat status;
    if (::stat(nativePath(path).c_str(), &status) != 0) return false;
    *facts = factsOf(status);
    return true;
}

bool inspectOpenFile(FileHandle file, FileFacts* facts) {
    errno = 0;
    struct stat status;
    if (::fstat(file, &status) != 0) return false;
    *facts = factsOf(status);
    return true;
}

bool inspectRunningProgram(FileFacts* facts) { return inspectTarget("/proc/self/exe", facts); }

DirSearch* findFirstFile(const char* mask, FoundFile* found) {
    errno = 0;
    const std::string native = nativePath(mask);
    const std::size_t slash = native.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    const std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (errno == ENOENT) errno = 0;
        return nullptr;
    }
    DirSearch* search = new DirSearch{};
    while (const dirent* entry = ::readdir(dir)) {
        if (matchesWildcard(pattern.c_str(), entry->d_name)) search->names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (search->names.empty()) {
        delete search;
        errno = 0;
        return nullptr;
    }
    std::sort(search->names.begin(), search->names.end());
    for (const std::string& name : search->names) {
        struct stat status;
        const std::string full = folder + "/" + name;
        std::uint64_t size = 0;
        if (::stat(full.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            size = static_cast<std::uint64_t>(status.st_size);
        search->sizes.push_back(size);
    }
    search->next = 0;
    if (!findNextFile(search, found)) {
        delete search;
        return nullptr;
    }
    return search;
}
