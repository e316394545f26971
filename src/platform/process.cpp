#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::size_t kOutputBufferBytes = 64 * 1024;  // response bytes gathered per write

char outputBuffer[kOutputBufferBytes];
std::size_t outputUsed = 0;
bool outputFailed = false;  // after a failed write, later output is dropped

void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

void writeOut(const char* bytes, std::size_t size) {
    while (size > 0 && !outputFailed) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            outputFailed = true;
            return;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

}  // namespace

void prepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

const char* programFilePath(const char* given) { return given; }

const char* environmentValue(const char* name) { return std::getenv(name); }

std::size_t readStandardInput(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(STDIN_FILENO, buffer + total, size - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void writeStandardOutput(const void* bytes, std::size_t size) {
    if (outputFailed) return;
    const char* at = static_cast<const char*>(bytes);
    if (outputUsed + size > kOutputBufferBytes) {
        writeOut(outputBuffer, outputUsed);
        outputUsed = 0;
        if (size >= kOutputBufferBytes) {
            writeOut(at, size);
            return;
        }
    }
    std::memcpy(outputBuffer + outputUsed, at, size);
    outputUsed += size;
}

void flushStandardOutput() {
    writeOut(outputBuffer, outputUsed);
    outputUsed = 0;
}

void writeStandardError(const char* text) { writeAll(STDERR_FILENO, text, std::strlen(text)); }
