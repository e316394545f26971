// The last error of the platform calls and the texts for its codes.
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

namespace {

struct OwnError {
    int code;
    const char* text;
};

const OwnError kOwnErrors[] = {
    {kNotRegularFileError, "Not a regular file"},
    {kOwnFileError, "This is a file of the report program"},
};

}  // namespace

int lastSystemError() { return errno; }

void clearSystemError() { errno = 0; }

int systemErrorText(int code, char* out, int size) {
    if (size < 1) return 0;
    out[0] = '\0';
    if (code == 0) return 0;
    const char* text = nullptr;
    for (const OwnError& own : kOwnErrors)
        if (own.code == code) text = own.text;
    if (!text) text = std::strerror(code);
    const int length = static_cast<int>(std::strlen(text));
    const int kept = length < size - 1 ? length : size - 1;
    std::memcpy(out, text, static_cast<std::size_t>(kept));
    out[kept] = '\0';
    return kept;
}
