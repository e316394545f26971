// The CGI process's channels over the C runtime's low-level I/O, in binary mode.
#include "platform/process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kOutputBufferBytes = 64 * 1024;  // response bytes gathered per write
constexpr unsigned kLargestWrite = 1u << 30;           // bytes handed to one _write call

char outputBuffer[kOutputBufferBytes];
std::size_t outputUsed = 0;
bool outputFailed = false;  // after a failed write, later output is dropped

// False when the channel refused bytes.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const unsigned part = size > kLargestWrite ? kLargestWrite : static_cast<unsigned>(size);
        const int wrote = _write(fd, bytes, part);
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void writeOut(const char* bytes, std::size_t size) {
    if (!outputFailed && !writeAll(1, bytes, size)) outputFailed = true;
}

}  // namespace

void prepareProcess() {
    // Text mode would turn the pages' CR LF into CR CR LF and stop the
    // request body at a 0x1A byte.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // No dialog box may wait for a click on a server.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

const char* programFilePath(const char* given) {
    static char path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length > 0 && length < sizeof path ? path : given;
}

const char* environmentValue(const char* name) { return std::getenv(name); }

std::size_t readStandardInput(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const std::size_t left = size - total;
        const int got = _read(0, buffer + total, left > kLargestWrite ? kLargestWrite : static_cast<unsigned>(left));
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

void writeStandardError(const char* text) { writeAll(2, text, std::strlen(text)); }
