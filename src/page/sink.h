// Where a report's tables go. A report body hands its tables to a TableSink as
// rows of typed cells between a table's opening and closing, its errors as
// error records, and its charts and page prose for the sinks that draw a page;
// each sink writes them in its own form: the HTML page (html_sink.cpp), CSV
// (csv_sink.cpp) or JSON (json_sink.cpp). Texts reach a sink plain, as the log
// or the settings file holds them; the sink escapes what its form needs, so no
// sink reads another's output and nothing is ever unescaped. Also the log
// error lines, which every report writes through its sink.
//
// CSV (RFC 4180): records end with CR LF; a field holding ',', '"', CR or LF
// is quoted, a '"' in it doubled. A text field that begins with '=', '+', '-',
// '@', a tab or a CR begins with a "'" before it, so that a spreadsheet reads
// it as text and never as a formula (the no-referer key "-" too); numbers
// stand as they are. Each table is a record of its title, a record of its
// column names and one record per row; an empty line stands between two
// tables. An error is a record of three fields in the same place: "error",
// the file (empty for none) and the reason.
//
// JSON: one array holding an object per table, {"title": ..., "columns":
// [...], "rows": [[...], ...]} (a null title for a table without one), and
// {"error": reason, "file": path} for an error. Counts, per cents, bar lengths
// and byte sums are numbers; keys and labels are strings, each text as it is.
//
// Both: every text in UTF-8 (a text that is well-formed UTF-8 as it is, any
// other each byte read as windows-1251); a title is its text,
// its key and the period in brackets; a header row inside a table begins
// another table of the same title (the hourly report's dates); charts and
// page prose are left out.
#pragma once

#include <cstdint>

struct TallyTable;
struct ChartLayout;

// What a cell holds, and so how each sink writes it.
enum class CellKind : unsigned char {
    kText,     // text: a key from the logs
    kDate,     // a date or month key from the logs, as text
    kLink,     // a key that the page shows as a link to itself, when it may be one
    kLabel,    // text whose first `number` characters are its name, which the page shows bold
    kNumber,   // a count
    kBytes,    // a sum of bytes, 64 bits
    kPercent,  // a share of 0 to 100
    kBar,      // a bar of `number` units, the per cent of the largest count
};

constexpr std::uint32_t kBarMax = 100;  // the longest bar, the share of the largest count

struct Cell {
    CellKind kind;
    const char* text;      // the plain text of the text kinds; unused for the numbers
    std::uint64_t number;  // the value of the number kinds; for kLabel the length of its name
};

// How the page lays out a table's columns.
enum class TableShape : unsigned char {
    kKeyCountBar,  // three columns: the first `width` per cent, a 5% number column, the rest
    kEvenColumns,  // every column `width` per cent; texts centred, numbers to the right
};

struct TableOpening {
    const char* title;      // the heading above the table, plain; null: none
    const char* titleKey;   // shown after the title, a link to titleHref when it may be one; null: none
    const char* titleHref;  // the address of titleKey; null: no link
    const char* period;     // the request's period, in brackets behind a title; empty: none. Dates and
                            // words of this program only, written as they stand
    TableShape shape;
    int width;
    // The sum of the table's counts and its largest count, for the modern page's
    // share column and bars (the other forms leave them); 0: no share column.
    std::uint64_t total = 0;
    std::uint64_t largest = 0;
    const char* unit = nullptr;  // what the counts count, plain ("requests"); null: not said
};

// One figure of the modern page's summary cards.
struct SummaryCard {
    const char* name;      // plain
    CellKind kind;         // kNumber or kBytes
    std::uint64_t total;   // over the period shown
    std::uint64_t perDay;  // the day's average
};

// What an error record reports.
enum class SinkError : unsigned char {
    kLogOpen,    // a log file that could not be opened; the reason is the system's text or empty
    kLogDamage,  // a compressed log file whose data is damaged; the reason says where
    kLogFolder,  // the logs' folder could not be listed; the reason is the system's text
    kNoMemory,   // no tally table could be had; no path
    kPeriod,     // a period that holds no date; the reason is its error line, no path
    kSource,     // the lines' source other than the files gave none; the reason says why, no path
};

// One output form. The calls come in this order: begin, then tables (each an
// openTable, header rows and rows, closeTable), errors, charts and prose in
// the order the report writes them, then end. Every text is plain and
// null-terminated; path and reason of an error are texts of the system and
// this program (the path escaped where the form needs it).
struct TableSink {
    void (*begin)();
    void (*openTable)(const TableOpening& opening);
    void (*headerRow)(const char* const* names, int count);  // an empty name is an empty header cell
    void (*row)(const Cell* cells, int count);
    void (*closeTable)();
    void (*error)(SinkError kind, const char* path, const char* reason);
    void (*chart)(const TallyTable& table, const ChartLayout& layout);  // drawn only on a page
    void (*prose)(const char* html);  // a report's page text around its tables, markup and all; only on a page
    void (*end)();
    // The modern page's pieces; null in the forms that draw none, and a report
    // computes them only for a sink that has them. The Brief's summary cards:
    void (*cards)(const SummaryCard* cards, int count) = nullptr;
    // The day by hour grid of the hourly report's table (key1 the date, key2
    // the two-digit hour, sorted by key), each cell shaded by its requests:
    void (*hourGrid)(const TallyTable& table) = nullptr;
};

// The reason of a kNoMemory error.
inline constexpr char kNoMemoryReason[] = "Not enough memory.";

extern const TableSink kHtmlSink;
extern const TableSink kCsvSink;
extern const TableSink kJsonSink;
extern const TableSink kModernSink;  // the page in HTML:Theme=modern (modern_sink.cpp)

// Whether CSV and JSON write the cell as a text (else as its number).
bool isTextCell(const Cell& cell);

// Writes a number of CSV or JSON as its decimal digits.
void writeDataNumber(std::uint64_t number);

// The title CSV and JSON give a table: its text, its key and the period in
// brackets; empty for none. Into `out` (size bytes).
void writeDataTitle(const TableOpening& opening, char* out, int size);

// The reason an error record of CSV or JSON states: the folder's error named
// ("Cannot read the log folder: " and the reason), every other reason as it is,
// cut at its first line end; into `out` (size bytes).
void dataErrorReason(SinkError kind, const char* reason, char* out, int size);

// The error of a log file that cannot be opened: the system's text of the error
// `code` (none for 0) to the sink.
void writeLogOpenError(const TableSink& sink, const char* path, int code);

// The error of a compressed log file that is damaged, where the open errors
// go. The lines before the damage have been counted.
void writeLogDamage(const TableSink& sink, const char* path, const char* damage);

// The error of the logs' folder that cannot be listed: the system's text of
// the error `code`.
void writeLogFolderError(const TableSink& sink, const char* folder, int code);

// The error of a source of lines other than the files (ClickHouse) that gave
// none: its reason to the sink, counted with the log errors.
void writeSourceError(const TableSink& sink, const char* reason);

// How many log files (and folders, and other sources) the writers above have
// reported in this process.
int logFileErrorCount();

// The error of a table or a scan that could not have its memory: "Not enough
// memory." to the sink.
void writeMemoryShort(const TableSink& sink);

// How many times writeMemoryShort has been called in this process.
int memoryShortCount();
