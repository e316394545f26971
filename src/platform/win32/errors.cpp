// The last error as Windows keeps it (GetLastError) and its English text.
#include "platform/errors.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/win32.h"

namespace {

struct OwnError {
    int code;
    const char* text;
};

const OwnError kOwnErrors[] = {
    {kNotRegularFileError, "Not a regular file"},
    {kOwnFileError, "This is a file of the report program"},
    {kIsDirectoryError, "Is a directory"},
};

constexpr DWORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

}  // namespace

int lastSystemError() { return static_cast<int>(GetLastError()); }

void clearSystemError() { SetLastError(0); }

int systemErrorText(int code, char* out, int size) {
    if (size < 1) return 0;
    out[0] = '\0';
    if (code == 0) return 0;
    const char* own = nullptr;
    for (const OwnError& entry : kOwnErrors)
        if (entry.code == code) own = entry.text;
    int length = 0;
    if (own) {
        length = static_cast<int>(std::strlen(own));
        if (length > size - 1) length = size - 1;
        std::memcpy(out, own, static_cast<std::size_t>(length));
    } else {
        const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
        const DWORD got = FormatMessageA(flags, nullptr, static_cast<DWORD>(code), kEnglish, out,
                                         static_cast<DWORD>(size), nullptr);
        // Systems without the English texts give them in their own language.
        length = static_cast<int>(got ? got : FormatMessageA(flags, nullptr, static_cast<DWORD>(code), 0, out,
                                                              static_cast<DWORD>(size), nullptr));
        if (length == 0) length = std::snprintf(out, static_cast<std::size_t>(size), "Error %d", code);
        if (length > size - 1) length = size - 1;
    }
    // The system's texts end in CR LF, or in a space with the width mask.
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n' || out[length - 1] == ' ')) --length;
    out[length] = '\0';
    return length;
}
