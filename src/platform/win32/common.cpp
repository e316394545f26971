// The Win32 backend's shared helpers.
#include "platform/win32/win32.h"

#include <algorithm>

#include "platform/os_files.h"

// Gives the rest of the backend stateless steps on paths and handles: separators converted, files
// opened and written, devices told from files, temporary names made.
std::string nativePath(const char* path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
}

HANDLE openShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, flags, nullptr);
}

bool namesDevice(const std::string& path) {
    char full[MAX_PATH * 2];
    // The system resolves the name without opening it: "NUL" becomes "\\.\NUL" and matches the
    // prefix below. A failed or overlong result counts as no device.
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return false;
    return std::string(full, length).rfind("\\\\.\\", 0) == 0;
}

bool writeWhole(HANDLE file, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD wrote = 0;
        if (!WriteFile(file, at, part, &wrote, nullptr) || wrote == 0) return false;
        at += wrote;
        size -= wrote;
    }
    return true;
}

std::string temporaryNameBeside(const std::string& target, int attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // With the process id mixed in, two processes that read the same counter value still get
    // different seeds.
    const std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                               (static_cast<std::uint64_t>(GetCurrentProcessId()) << 20);
    return temporaryNameFrom(target, seed, attempt);
}
