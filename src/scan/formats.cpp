// The log formats: role columns, "#Fields:" lines, the NCSA line parser and the date and time shift.
#include "scan/formats.h"

#include <cstring>

#include "platform/char_classes.h"
#include "platform/text.h"
#include "scan/calendar.h"

namespace {

// The W3C field names that give a role. Where a line names two of one role,
// the one listed first here wins, wherever it stands in the line.
struct FieldName {
    const char* name;
    ScanRole role;
};
constexpr FieldName kFieldNames[] = {
    {"date", ScanRole::kDate},          {"time", ScanRole::kTime},
    {"c-ip", ScanRole::kClient},        {"cs-uri-stem", ScanRole::kUrl},
    {"cs-uri", ScanRole::kUrl},         {"sc-status", ScanRole::kStatus},
    {"sc-bytes", ScanRole::kBytes},     {"cs(Referer)", ScanRole::kReferer},
    {"cs(User-Agent)", ScanRole::kUserAgent},
};
constexpr int kFieldNameCount = sizeof kFieldNames / sizeof kFieldNames[0];

constexpr char kFieldsTag[] = "#Fields:";
constexpr int kFieldsTagLength = sizeof kFieldsTag - 1;

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The two digits at `at` as a number; -1 unless both are digits.
int twoDigits(const char* at) { return isDigit(at[0]) && isDigit(at[1]) ? (at[0] - '0') * 10 + (at[1] - '0') : -1; }

void writeTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// The end of the quoted text that starts after the opening quote at `at`: the
// first quote not escaped by a backslash; `end` when there is none.
const char* closingQuote(const char* at, const char* end) {
    for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (!quote) return end;
        // Escaped when an odd number of backslashes stand before it.
        const char* before = quote;
        while (before > at && before[-1] == '\\') --before;
        if ((quote - before) % 2 == 0) return quote;
        at = quote + 1;
    }
}

const char* skipSpaces(const char* at, const char* end) {
    while (at < end && *at == ' ') ++at;
    return at;
}

const char* skipToken(const char* at, const char* end) {
    while (at < end && *at != ' ') ++at;
    return at;
}

// A quoted text at `at` (after spaces): its span without the quotes, an
// empty text read as "-", the mark of a field without a value that W3C lines
// write too; false without a quoted text. `at` moves behind it.
bool takeQuoted(const char*& at, const char* end, FieldSpan* text) {
    at = skipSpaces(at, end);
    if (at >= end || *at != '"') return false;
    const char* close = closingQuote(at + 1, end);
    if (close >= end) return false;
    *text = close == at + 1 ? FieldSpan{"-", 1} : FieldSpan{at + 1, static_cast<int>(close - at - 1)};
    at = close + 1;
    return true;
}

// The bracketed "dd/Mon/yyyy:hh:mm:ss zone" at `at` into the line's date and time.
bool readNcsaTime(const char* at, const char* end, NcsaLine* out) {
    if (end - at < 20 || at[2] != '/' || at[6] != '/' || at[11] != ':' || at[14] != ':' || at[17] != ':')
        return false;
    int month = 0;
    while (month < 12 && std::memcmp(at + 3, kMonths[month], 3) != 0) ++month;
    const int day = twoDigits(at);
    if (month == 12 || day < 1 || twoDigits(at + 7) < 0 || twoDigits(at + 9) < 0) return false;
    if (twoDigits(at + 12) < 0 || twoDigits(at + 15) < 0 || twoDigits(at + 18) < 0) return false;
    std::memcpy(out->date, at + 7, 4);
    out->date[4] = '-';
    writeTwoDigits(out->date + 5, month + 1);
    out->date[7] = '-';
    std::memcpy(out->date + 8, at, 2);
    out->date[10] = '\0';
    std::memcpy(out->time, at + 12, 8);
    out->time[8] = '\0';
    return true;
}

bool allDigits(const char* at, const char* end) {
    if (at == end) return false;
    for (; at < end; ++at)
        if (!isDigit(*at)) return false;
    return true;
}

// The status (digits) and the bytes (digits or "-", which is 0) after the
// request line's closing quote; `bytesEnd` is set behind them.
bool readStatusAndBytes(const char* at, const char* end, NcsaLine* out, const char** bytesEnd) {
    at = skipSpaces(at, end);
    const char* statusEnd = skipToken(at, end);
    if (!allDigits(at, statusEnd)) return false;
    const char* bytes = skipSpaces(statusEnd, end);
    const char* after = skipToken(bytes, end);
    const bool none = after - bytes == 1 && *bytes == '-';
    if (!none && !allDigits(bytes, after)) return false;
    out->status = FieldSpan{at, static_cast<int>(statusEnd - at)};
    out->bytes = none ? FieldSpan{"0", 1} : FieldSpan{bytes, static_cast<int>(after - bytes)};
    *bytesEnd = after;
    return true;
}

bool isFieldsLine(const char* line, int length) {
    return length >= kFieldsTagLength && equalFoldedN(line, kFieldsTag, kFieldsTagLength);
}

// The next name of a "#Fields:" line from `at` on, names parted by spaces and
// tabs; `at` moves behind it. Empty at the line's end.
FieldSpan nextFieldName(const char*& at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    const char* name = at;
    while (at < end && *at != ' ' && *at != '\t') ++at;
    return FieldSpan{name, static_cast<int>(at - name)};
}

}  // namespace

bool formatGivesRole(const LogFormat& format, ScanRole role) {
    if (role == ScanRole::kNone) return false;
    switch (format.kind) {
        case LogKind::kCommon:
            return role != ScanRole::kReferer && role != ScanRole::kUserAgent;
        case LogKind::kCombined:
            return true;
        case LogKind::kW3c:
            break;
    }
    return format.autoColumns || roleColumn(format, role) >= 0;
}

bool parseTimeOffset(const char* text, int* minutes) {
    *minutes = 0;
    const char* at = text;
    if (!*at) return true;
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    int hours = 0, hourDigits = 0;
    for (; isDigit(*at) && hourDigits < 2; ++at, ++hourDigits) hours = hours * 10 + (*at - '0');
    if (hourDigits == 0) return false;
    int mins = 0;
    // "+02:00" and "+2:30", or "+0530" with the minutes straight after two digits of hours.
    if (*at == ':' || (hourDigits == 2 && isDigit(*at))) {
        if (*at == ':') ++at;
        mins = twoDigits(at);
        if (mins < 0) return false;
        at += 2;
    }
    if (*at || hours > 23 || mins > 59) return false;
    *minutes = (negative ? -1 : 1) * (hours * 60 + mins);
    return true;
}

LogKind logKindNamed(const char* text) {
    if (equalNoCase(text, "common")) return LogKind::kCommon;
    if (equalNoCase(text, "combined")) return LogKind::kCombined;
    return LogKind::kW3c;
}

bool readFieldsLine(const char* line, int length, int* columns) {
    if (!isFieldsLine(line, length)) return false;
    for (int role = 0; role < kRoleCount; ++role) columns[role] = kNoRoleColumn;
    int rank[kRoleCount];  // the name table's entry that gave each role its column
    for (int& entry : rank) entry = kFieldNameCount;
    const char* end = line + length;
    const char* at = line + kFieldsTagLength;
    for (int field = 0;; ++field) {
        const FieldSpan span = nextFieldName(at, end);
        if (!span.length) break;
        const char* name = span.text;
        const std::size_t nameLength = static_cast<std::size_t>(span.length);
        for (int entry = 0; entry < kFieldNameCount; ++entry) {
            const FieldName& known = kFieldNames[entry];
            if (std::strlen(known.name) != nameLength || !equalFoldedN(name, known.name, nameLength)) continue;
            const int role = static_cast<int>(known.role);
            if (entry < rank[role]) {
                rank[role] = entry;
                columns[role] = field;
            }
            break;
        }
    }
    return true;
}

FieldSpan fieldsLineName(const char* line, int length, int field) {
    const char* end = line + length;
    const char* at = isFieldsLine(line, length) && field >= 0 ? line + kFieldsTagLength : end;
    FieldSpan name = nextFieldName(at, end);
    for (int n = 0; n < field && name.length; ++n) name = nextFieldName(at, end);
    return name;
}

bool parseNcsaLine(const char* line, int length, bool withAgent, NcsaLine* out) {
    const char* end = line + length;
    const char* at = line;
    const char* clientEnd = skipToken(at, end);
    if (clientEnd == at) return false;
    out->client = FieldSpan{at, static_cast<int>(clientEnd - at)};
    // ident and user may be anything but the date's bracket.
    const char* open = static_cast<const char*>(std::memchr(clientEnd, '[', static_cast<std::size_t>(end - clientEnd)));
    if (!open) return false;
    const char* close = static_cast<const char*>(std::memchr(open, ']', static_cast<std::size_t>(end - open)));
    if (!close || !readNcsaTime(open + 1, close, out)) return false;
    at = skipSpaces(close + 1, end);
    if (at >= end || *at != '"') return false;
    // The request line ends at the quote that the status and the bytes follow:
    // a server that logs a quote inside the request unescaped leaves others in it.
    const char* request = at + 1;
    const char* requestEnd = request;
    const char* bytesEnd = nullptr;
    for (const char* from = request;; from = requestEnd + 1) {
        requestEnd = closingQuote(from, end);
        if (requestEnd >= end) return false;
        if (readStatusAndBytes(requestEnd + 1, end, out, &bytesEnd)) break;
    }
    // The target is the request line's second word: "GET /index.html HTTP/1.1".
    const char* target = skipSpaces(skipToken(request, requestEnd), requestEnd);
    out->url = FieldSpan{target, static_cast<int>(skipToken(target, requestEnd) - target)};
    at = bytesEnd;
    out->referer = FieldSpan{at, 0};
    out->agent = FieldSpan{at, 0};
    if (takeQuoted(at, end, &out->referer) && withAgent) takeQuoted(at, end, &out->agent);
    return true;
}

int copyNcsaText(FieldSpan text, char* out) {
    int copied = 0;
    for (int at = 0; at < text.length && copied < kFieldLimit; ++at) {
        char c = text.text[at];
        if (c == '\\' && at + 1 < text.length && (text.text[at + 1] == '"' || text.text[at + 1] == '\\'))
            c = text.text[++at];
        out[copied++] = c;
    }
    out[copied] = '\0';
    return copied;
}

bool shiftDateTime(char* date, char* time, int minutes) {
    if (std::strlen(date) != 10 || date[4] != '-' || date[7] != '-' || std::strlen(time) < 5 || time[2] != ':')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(date[i])) return false;
    int year = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
    int month = twoDigits(date + 5);
    int day = twoDigits(date + 8);
    const int hour = twoDigits(time);
    const int minute = twoDigits(time + 3);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59)
        return false;
    int total = hour * 60 + minute + minutes;
    if (total < 0) {
        total += 24 * 60;
        if (--day < 1) {
            if (--month < 1) {
                month = 12;
                if (--year < 0) return false;
            }
            day = daysInMonth(year, month);
        }
    } else if (total >= 24 * 60) {
        total -= 24 * 60;
        if (++day > daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                if (++year > 9999) return false;
            }
        }
    }
    date[0] = static_cast<char>('0' + year / 1000);
    date[1] = static_cast<char>('0' + year / 100 % 10);
    date[2] = static_cast<char>('0' + year / 10 % 10);
    date[3] = static_cast<char>('0' + year % 10);
    writeTwoDigits(date + 5, month);
    writeTwoDigits(date + 8, day);
    writeTwoDigits(time, total / 60);
    writeTwoDigits(time + 3, total % 60);
    return true;
}
