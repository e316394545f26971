/*
 * Gives the fuzz targets files, standard input and standard output that live in a scratch folder
 * or in memory. The folder path and the output descriptor are kept for the whole process, so
 * repeated runs reuse them. Failures here go through check, which aborts, except that an
 * unopenable file reads as empty text.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string scratch;
int caughtOutput = -1;  // the memory file behind standard output, -1 before the first catch

// FTW_DEPTH visits a folder's contents before the folder, which remove needs empty; FTW_PHYS keeps
// links from being followed.
void removeScratch() {
    nftw(
        scratch.c_str(), [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); },
        16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& scratchFolder() {
    if (!scratch.empty()) return scratch;
    struct stat status;
    std::string pattern = ::stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) ? "/dev/shm" : "/tmp";
    pattern += "/quorvane-fuzz-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    scratch = pattern;
    std::atexit(removeScratch);
    return scratch;
}

void writeWholeFile(const std::string& path, const void* bytes, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "a scratch file can be written");
    const char* at = static_cast<const char*>(bytes);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; size 0
    // leaves an empty file.
    while (size > 0) {
        const ssize_t wrote = ::write(fd, at, size);
        check(wrote > 0, "a scratch file takes every byte");
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

std::string readWholeFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

void setStandardInput(const std::string& bytes) {
    const int fd = ::memfd_create("stdin", MFD_CLOEXEC);
    check(fd >= 0, "standard input can be made");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "standard input is whole");
    ::lseek(fd, 0, SEEK_SET);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
}

void catchStandardOutput() {
    // Redirects once only; later calls just empty and rewind the same memory file.
    if (caughtOutput < 0) {
        caughtOutput = ::memfd_create("stdout", MFD_CLOEXEC);
        check(caughtOutput >= 0, "standard output can be caught");
        ::dup2(caughtOutput, STDOUT_FILENO);
    }
    ::ftruncate(caughtOutput, 0);
    ::lseek(caughtOutput, 0, SEEK_SET);
}

std::string takeCaughtOutput() {
    std::string text;
    if (caughtOutput < 0) return text;
    // Descriptor 1 shares its offset with caughtOutput through dup2, so the current position is
    // the number of bytes written. Text still in a stdio buffer is not counted, so flush first.
    const off_t size = ::lseek(caughtOutput, 0, SEEK_CUR);
    text.resize(static_cast<std::size_t>(size));
    check(::pread(caughtOutput, text.data(), text.size(), 0) == size, "the caught output can be read");
    catchStandardOutput();
    return text;
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}
