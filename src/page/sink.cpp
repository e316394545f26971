// The log error lines every report hands its sink, and the numbers, titles and error reasons CSV and JSON share.
#include "page/sink.h"

#include <cstdio>
#include <cstring>

#include "page/output.h"
#include "platform/errors.h"

namespace {

constexpr int kErrorTextBytes = 1024;  // the system's text for one error code, cut to fit

int logFileErrors = 0;  // log files not opened or damaged, and folders not listed, in this process
int memoryShortfalls = 0;  // tables and scans that could not have their memory, in this process

}  // namespace

bool isTextCell(const Cell& cell) {
    return cell.kind == CellKind::kText || cell.kind == CellKind::kDate || cell.kind == CellKind::kLink ||
           cell.kind == CellKind::kLabel;
}

void writeDataNumber(std::uint64_t number) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    writeRawBytes(digits, static_cast<std::size_t>(length));
}

void writeDataTitle(const TableOpening& opening, char* out, int size) {
    const bool titled = opening.title != nullptr;
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s%s%s%s", titled ? opening.title : "",
                  titled && opening.titleKey ? opening.titleKey : "", titled && opening.period[0] ? " (" : "",
                  titled ? opening.period : "", titled && opening.period[0] ? ")" : "");
}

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

void writeSourceError(const TableSink& sink, const char* reason) {
    ++logFileErrors;
    sink.error(SinkError::kSource, "", reason);
}

int logFileErrorCount() { return logFileErrors; }

void writeMemoryShort(const TableSink& sink) {
    ++memoryShortfalls;
    sink.error(SinkError::kNoMemory, "", kNoMemoryReason);
}

int memoryShortCount() { return memoryShortfalls; }
