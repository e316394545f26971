// The log error lines every report hands its sink, and the reason CSV and JSON state for an error.
#include "page/sink.h"

#include <cstdio>
#include <cstring>

#include "platform/errors.h"

namespace {

constexpr int kErrorTextBytes = 1024;  // the system's text for one error code, cut to fit

int logFileErrors = 0;  // log files not opened or damaged, and folders not listed, in this process

}  // namespace

void dataErrorReason(SinkError kind, const char* reason, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s",
                  kind == SinkError::kLogFolder ? "Cannot read the log folder: " : "", reason);
    out[std::strcspn(out, "\r\n")] = '\0';
}

void writeLogOpenError(const TableSink& sink, const char* path, int code) {
    ++logFileErrors;
    char text[kErrorTextBytes] = "";
    if (code != 0) systemErrorText(code, text, kErrorTextBytes - 3);
    sink.error(SinkError::kLogOpen, path, text);
}

void writeLogDamage(const TableSink& sink, const char* path, const char* damage) {
    ++logFileErrors;
    sink.error(SinkError::kLogDamage, path, damage);
}

void writeLogFolderError(const TableSink& sink, const char* folder, int code) {
    ++logFileErrors;
    char text[kErrorTextBytes] = "";
    systemErrorText(code, text, kErrorTextBytes - 3);
    sink.error(SinkError::kLogFolder, folder, text);
}

int logFileErrorCount() { return logFileErrors; }
