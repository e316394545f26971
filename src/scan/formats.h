// The log line formats: what each column of a scan stands for (its role), the
// format record a scan is given (W3C fields in columns, or the NCSA common and
// combined lines of Apache and nginx), the reading of a W3C "#Fields:" line
// into columns, the parsing of an NCSA line into the texts of its roles, and
// the shift of a date and time by the site's offset.
#pragma once

#include "scan/fields.h"

// What a column of a scan reads from each line.
enum class ScanRole : unsigned char {
    kNone,  // the column is not used
    kDate,
    kTime,
    kClient,
    kUrl,
    kStatus,
    kBytes,
    kReferer,
    kUserAgent,
};
constexpr int kRoleCount = 9;  // kNone included, so a role indexes the column tables directly

enum class LogKind : unsigned char {
    kW3c,       // fields split by a separator, in configured (or #Fields) columns
    kCommon,    // host ident user [date] "request" status bytes
    kCombined,  // the same, then "referer" "user agent"
};

constexpr int kNoRoleColumn = -1;  // a role that no field of the line gives

// How the lines of a scan are written.
struct LogFormat {
    LogKind kind = LogKind::kW3c;
    char separator = ' ';                 // W3C: between the fields of a line
    int columns[kRoleCount] = {kNoRoleColumn, kNoRoleColumn, kNoRoleColumn, kNoRoleColumn, kNoRoleColumn,
                               kNoRoleColumn, kNoRoleColumn, kNoRoleColumn, kNoRoleColumn};  // W3C: field of each role
    bool autoColumns = false;             // W3C: "#Fields:" lines set the columns of the lines after them
    int offsetMinutes = 0;                // added to every line's date and time
};

inline int& roleColumn(LogFormat& format, ScanRole role) { return format.columns[static_cast<int>(role)]; }
inline int roleColumn(const LogFormat& format, ScanRole role) { return format.columns[static_cast<int>(role)]; }

// Whether some line of the format can give the role a text: an NCSA kind
// gives each of its fields; W3C gives a configured column and, with
// autoColumns, whatever a "#Fields:" line may name.
bool formatGivesRole(const LogFormat& format, ScanRole role);

constexpr int kTimeOffsetLimitMinutes = 24 * 60 - 1;  // an offset moves a line by less than a day

// Reads an offset of "+02:00", "-05:30", "+2", "2" or "-0530" form (hours 0
// to 23, minutes 0 to 59) into minutes. False, and 0 in *minutes, for
// anything else; an empty text is 0 and true.
bool parseTimeOffset(const char* text, int* minutes);

// The kind a LogFormat settings text names, letter case ignored: "common",
// "combined", else W3C.
LogKind logKindNamed(const char* text);

// Reads the W3C "#Fields:" line `line` (`length` characters): every role's
// column is reset, then each standard field name the line lists gives its
// role that field's number (the first name after the colon is field 0).
// False, and the columns untouched, when the line is no "#Fields:" line.
bool readFieldsLine(const char* line, int length, int* columns);

// The name of field `field` (0 the first after the colon, as readFieldsLine
// counts them) of the "#Fields:" line `line` (`length` characters), as a span
// inside the line; empty (length 0) when the line lists fewer fields or is no
// "#Fields:" line.
FieldSpan fieldsLineName(const char* line, int length, int field);

// The texts of one NCSA line. Quoted texts are spans inside the line with
// their escapes still in; copyNcsaText undoes them.
struct NcsaLine {
    FieldSpan client;
    FieldSpan url;      // the request line's target; empty when it has none
    FieldSpan status;
    FieldSpan bytes;    // "0" when the line logs "-"
    FieldSpan referer;  // "-" when the line logs "-" or ""; length 0 when the line ends before it
    FieldSpan agent;    // the same
    char date[11];      // yyyy-mm-dd
    char time[9];       // hh:mm:ss
};

// Parses `line` (`length` characters) as a common or combined line; false when
// it is none (no address, no bracketed date of dd/Mon/yyyy:hh:mm:ss form, no
// quoted request line, or no status and bytes after it). The referer and the
// user agent are read when they are there; the agent, the longest text of
// most lines, only `withAgent`.
bool parseNcsaLine(const char* line, int length, bool withAgent, NcsaLine* out);

// Copies an NCSA text into `out` (kFieldBufferBytes), at most kFieldLimit
// characters, with \" and \\ read as the character they escape; returns the
// length copied.
int copyNcsaText(FieldSpan text, char* out);

// Adds `minutes` (less than a day either way) to a date "yyyy-mm-dd" and a
// time "hh:mm:ss" in place, carrying into the day, month and year; false and
// both untouched when either text is not of that form.
bool shiftDateTime(char* date, char* time, int minutes);
