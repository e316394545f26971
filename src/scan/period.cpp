// The period's dates, the test of a line's date, and a log file's first and last line dates and test by them.
#include "scan/period.h"

#include <cstring>

#include "platform/char_classes.h"
#include "scan/calendar.h"
#include "scan/fields.h"

namespace {

constexpr int kDateLength = kPeriodDateBytes - 1;
constexpr int kLeadLinesRead = 64;          // lines read for the first data line: the "#" lines of a W3C head
constexpr std::uint64_t kTailBytes = 32768;  // bytes read back from a plain file's end for its last line
static_assert(kTailBytes > 2 * kLogLineLimit, "the tail holds a whole line of the longest kind");

// Whether the text begins with ten characters of the "yyyy-mm-dd" form.
bool hasDateForm(const char* text) {
    for (int i = 0; i < kDateLength; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !isDigit(text[i])) return false;
    }
    return true;
}

int number(const char* text, int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The line's date, moved by the format's offset, into `date` (kFieldBufferBytes);
// false when the line gives none of the "yyyy-mm-dd" form. `line` has
// kLogLineSlack readable bytes behind it.
bool takeLineDate(const char* line, int length, const LogFormat& format, const int* columns, char* date) {
    char time[kFieldBufferBytes] = "";
    if (format.kind == LogKind::kW3c) {
        const int dateColumn = columns[static_cast<int>(ScanRole::kDate)];
        const int timeColumn = columns[static_cast<int>(ScanRole::kTime)];
        if (dateColumn < 0) return false;
        FieldWalk walk;
        beginFieldWalk(line, length, format.separator, &walk);
        const FieldSpan dateSpan = walkToField(&walk, dateColumn);
        if (dateSpan.length != kDateLength) return false;
        std::memcpy(date, dateSpan.text, kDateLength);
        date[kDateLength] = '\0';
        if (format.offsetMinutes != 0) {
            const FieldSpan timeSpan = timeColumn < 0 ? FieldSpan{nullptr, 0} : walkToField(&walk, timeColumn);
            if (timeSpan.length < 1 || timeSpan.length >= kFieldLimit) return false;
            std::memcpy(time, timeSpan.text, static_cast<std::size_t>(timeSpan.length));
            time[timeSpan.length] = '\0';
        }
    } else {
        NcsaLine ncsa;
        if (!parseNcsaLine(line, length, false, &ncsa)) return false;
        std::memcpy(date, ncsa.date, sizeof ncsa.date);
        std::memcpy(time, ncsa.time, sizeof ncsa.time);
    }
    if (format.offsetMinutes != 0 && !shiftDateTime(date, time, format.offsetMinutes)) return false;
    return hasDateForm(date);
}

// The date of the file's first data line; the "#Fields:" lines before it set `columns`.
bool takeFirstDate(LogLineReader* reader, FileHandle file, const LogFormat& format, int* columns, char* date) {
    LogLineSpan line;
    for (int read = 0; read < kLeadLinesRead && takeLogLine(reader, file, kLogLineLimit, &line) >= 0; ++read) {
        if (line.length < 1) continue;
        if (line.text[0] != '#') return takeLineDate(line.text, line.length, format, columns, date);
        if (format.kind == LogKind::kW3c && format.autoColumns) readFieldsLine(line.text, line.length, columns);
    }
    return false;
}

// The date of the plain file's last line, read from its last kTailBytes.
bool takeLastDate(LogLineReader* reader, FileHandle file, const LogFormat& format, const int* columns,
                  char* date) {
    char last[kLogLineLimit + kLogLineSlack];
    const std::uint64_t start = reader->end > kTailBytes ? reader->end - kTailBytes : 0;
    skipLogData(reader, file, start);
    LogLineSpan line;
    int lastLength = -1;
    // A line begun before the tail is cut: only those after the first line end are whole.
    bool whole = start == 0;
    while (takeLogLine(reader, file, kLogLineLimit, &line) >= 0) {
        if (whole && line.length > 0) {
            std::memcpy(last, line.text, static_cast<std::size_t>(line.length));
            lastLength = line.length;
        }
        whole = true;
    }
    if (lastLength < 1 || last[0] == '#') return false;
    std::memset(last + lastLength, 0, kLogLineSlack);
    return takeLineDate(last, lastLength, format, columns, date);
}

}  // namespace

bool readPeriodDate(const char* text, char* out) {
    out[0] = '\0';
    if (std::strlen(text) != kDateLength || !hasDateForm(text)) return false;
    const int year = number(text, 4);
    const int month = number(text + 5, 2);
    const int day = number(text + 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    std::memcpy(out, text, kPeriodDateBytes);
    return true;
}

bool dateInPeriod(const DatePeriod& period, const char* date) {
    if (!periodBounds(period)) return true;
    if (!hasDateForm(date)) return false;
    if (period.from[0] && std::memcmp(date, period.from, kDateLength) < 0) return false;
    return !period.to[0] || std::memcmp(date, period.to, kDateLength) <= 0;
}

bool logFileOutsidePeriod(LogLineReader* reader, FileHandle file, const LogFormat& format,
                          const DatePeriod& period) {
    if (!periodBounds(period)) return false;
    int columns[kRoleCount];
    std::memcpy(columns, format.columns, sizeof columns);
    char date[kFieldBufferBytes];
    rewindLogFile(reader, file);
    if (!takeFirstDate(reader, file, format, columns, date)) return false;
    if (period.to[0] && std::memcmp(date, period.to, kDateLength) > 0) return true;
    if (reader->compressed || !period.from[0]) return false;
    return takeLastDate(reader, file, format, columns, date) && std::memcmp(date, period.from, kDateLength) < 0;
}

void readLogFileDates(LogLineReader* reader, FileHandle file, const LogFormat& format, char* first, char* last) {
    first[0] = '\0';
    last[0] = '\0';
    int columns[kRoleCount];
    std::memcpy(columns, format.columns, sizeof columns);
    char date[kFieldBufferBytes];
    rewindLogFile(reader, file);
    if (takeFirstDate(reader, file, format, columns, date)) {
        std::memcpy(first, date, kDateLength);
        first[kDateLength] = '\0';
    }
    if (reader->compressed) return;
    if (takeLastDate(reader, file, format, columns, date)) {
        std::memcpy(last, date, kDateLength);
        last[kDateLength] = '\0';
    }
}
