// The process channels over POSIX read and write, and the process's start.
#include "platform/os_process.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

// Reads and writes start again when a signal interrupts them (EINTR), so callers see only real
// results. A read may return fewer bytes than asked.
long readChannel(int channel, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(channel, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return got < 0 ? -1 : static_cast<long>(got);
    }
}

bool writeChannel(int channel, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(channel, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        // The system may take only part: 60 of 100 bytes leaves 40 for the next turn.
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writing to a closed pipe then fails with an error, which writeChannel returns as false.
void prepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

const char* programFilePath(const char* given) { return given; }
