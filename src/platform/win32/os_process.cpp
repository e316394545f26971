// The process channels over the C runtime's low-level I/O, in binary mode,
// and the process's start.
#include "platform/os_process.h"
#include "platform/process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

constexpr unsigned kLargestTransfer = 1u << 30;  // bytes handed to one _read or _write call

unsigned partOf(std::size_t size) { return size > kLargestTransfer ? kLargestTransfer : static_cast<unsigned>(size); }

}  // namespace

long readChannel(int channel, char* buffer, std::size_t size) {
    const int got = _read(channel, buffer, partOf(size));
    return got < 0 ? -1 : got;
}

bool writeChannel(int channel, const char* bytes, std::size_t size) {
    while (size > 0) {
        const int wrote = _write(channel, bytes, partOf(size));
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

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
