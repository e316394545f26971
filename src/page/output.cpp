// emit and the raw writer over standard output, HTML escaping and the system error line.
#include "page/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/process.h"

namespace {

constexpr int kErrorTextBytes = 1024;  // the system's text for one error code, cut to fit

// Works byte by byte and returns the length without the closing NUL; with a size below 1 it writes
// nothing, not even that NUL.
int escapeInto(const char* text, char* out, int size, bool apostrophe) {
    if (size < 1) return 0;
    int used = 0;
    for (; *text; ++text) {
        const char* entity = nullptr;
        switch (*text) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            // Without the flag the entity stays null, so the apostrophe is copied as one plain
            // byte.
            case '\'': entity = apostrophe ? "&#39;" : nullptr; break;
            default: break;
        }
        const int length = entity ? static_cast<int>(std::strlen(entity)) : 1;
        // One byte is kept for the NUL. With size 6, "a&" gives "a", since 1 + 5 exceeds 5.
        if (used + length > size - 1) break;
        if (entity)
            std::memcpy(out + used, entity, static_cast<std::size_t>(length));
        else
            out[used] = *text;
        used += length;
    }
    out[used] = '\0';
    return used;
}

}  // namespace

void emit(const char* format, ...) {
    char buffer[kEmitBufferBytes];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length <= 0) return;
    // vsnprintf returns the length the whole text needs, so 9000 becomes 8191 here; unclamped, the
    // write would read past the buffer.
    const int kept = length < kEmitBufferBytes ? length : kEmitBufferBytes - 1;
    writeStandardOutput(buffer, static_cast<std::size_t>(kept));
}

void writeRawBytes(const void* bytes, std::size_t size) { writeStandardOutput(bytes, size); }

void writeErrorText(int code) {
    if (code == 0) return;
    char text[kErrorTextBytes];
    systemErrorText(code, text, kErrorTextBytes - 3);
    // The text goes in as an argument, so a '%' in it is not taken as a conversion.
    emit("%s\r\n", text);
}

void writeSystemError() { writeErrorText(lastSystemError()); }

int escapeHtml(const char* text, char* out, int size) { return escapeInto(text, out, size, false); }

// A plain "'" would end an attribute value written in single quotes.
int escapeHtmlAttribute(const char* text, char* out, int size) {
    return escapeInto(text, out, size, true);
}
