// emit and the raw writer over standard output, HTML escaping, link checks and the system error line.
#include "page/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "page/export.h"
#include "platform/errors.h"
#include "platform/process.h"

namespace {

constexpr int kErrorTextBytes = 1024;  // the system's text for one error code, cut to fit

int logFileErrors = 0;  // log files not opened or damaged, and folders not listed, in this process
constexpr int kEscapedPathBytes = 6 * 2048;  // a log path with every character an entity

bool emitMuted;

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
            case '\'': entity = apostrophe ? "&#39;" : nullptr; break;
            default: break;
        }
        const int length = entity ? static_cast<int>(std::strlen(entity)) : 1;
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

void muteEmit(bool muted) { emitMuted = muted; }

void emit(const char* format, ...) {
    if (emitMuted) return;
    char buffer[kEmitBufferBytes];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length <= 0) return;
    const int kept = length < kEmitBufferBytes ? length : kEmitBufferBytes - 1;
    writeStandardOutput(buffer, static_cast<std::size_t>(kept));
}

void writeRawBytes(const void* bytes, std::size_t size) { writeStandardOutput(bytes, size); }

void writeErrorText(int code) {
    if (code == 0) return;
    char text[kErrorTextBytes];
    systemErrorText(code, text, kErrorTextBytes - 3);
    emit("%s\r\n", text);
}

void writeSystemError() { writeErrorText(lastSystemError()); }

void writeLogOpenError(const char* path, int code) {
    ++logFileErrors;
    if (exportRunning()) {
        char text[kErrorTextBytes] = "";
        if (code != 0) systemErrorText(code, text, kErrorTextBytes - 3);
        exportError(path, text);
        return;
    }
    char escaped[kEscapedPathBytes];
    escapeHtml(path, escaped, sizeof escaped);
    emit("<H3><P>Cann't open file [%s] for %s</P><P>", escaped, "reading");
    writeErrorText(code);
    emit("</P></H3>");
}

void writeLogDamage(const char* path, const char* damage) {
    ++logFileErrors;
    if (exportRunning()) {
        exportError(path, damage);
        return;
    }
    char escaped[kEscapedPathBytes];
    escapeHtml(path, escaped, sizeof escaped);
    emit("<H3><P>Damaged compressed file [%s]: %s</P></H3>", escaped, damage);
}

void writeLogFolderError(const char* folder, int code) {
    ++logFileErrors;
    char text[kErrorTextBytes] = "";
    systemErrorText(code, text, kErrorTextBytes - 3);
    if (exportRunning()) {
        char reason[sizeof text + 32];
        std::snprintf(reason, sizeof reason, "Cannot read the log folder: %s", text);
        exportError(folder, reason);
        return;
    }
    char escaped[kEscapedPathBytes];
    escapeHtml(folder, escaped, sizeof escaped);
    emit("<H3><P>Cannot read the log folder [%s]: %s</P></H3>", escaped, text);
}

int logFileErrorCount() { return logFileErrors; }

int escapeHtml(const char* text, char* out, int size) { return escapeInto(text, out, size, false); }

int escapeHtmlAttribute(const char* text, char* out, int size) {
    return escapeInto(text, out, size, true);
}
