// The tally table and the scan pass: scanLogs reads every line of every log
// file a mask names, takes up to three fields, lets each column's filter accept,
// reject or rewrite it, and counts each distinct pair of the first two field
// texts (letter case ignored) in one row; the sorts order the rows for the
// reports. The scan gets everything through its arguments and keeps nothing
// between calls: tables, filter states and scans of different callers (threads
// among them) never meet. The table's memory and the index that counts into it
// are in tally.cpp, the scan on one thread in line_scan.cpp, the scan on
// threads in threaded_scan.cpp, the sorts in sorts.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/columns.h"
#include "scan/formats.h"
#include "scan/period.h"

constexpr int kKeyBytes = 256;              // one key text, terminator included
constexpr int kKeyLimit = kKeyBytes - 2;    // characters of a field kept as a key

// One row. Its keys are places in its table's key store, read through
// tallyKey; place 0 is the empty text, so a row that was never used (all
// zero) reads as empty. A row is used when its key1 text is not empty.
struct TallyRecord {
    std::uint32_t key1;   // the first column's text after its filter, as first seen
    std::uint32_t key2;   // the second column's text; 0, the empty text, for one column
    std::uint32_t count;  // log lines counted for this pair
};

// The used rows are a prefix, in the order their pairs first appeared; no two
// of them hold the same pair under the case-insensitive comparison. The key
// store holds the texts of the used rows only: it grows with the distinct
// pairs a scan meets and starts again with each scan. A table starts absent
// (TallyTable{}) and is owned by whoever allocates it.
struct TallyTable {
    TallyRecord* rows = nullptr;  // capacity + kTallySpareRows rows; null while absent
    std::uint32_t capacity = 0;   // rows the scan, the sorts and the renderer may use
    const char* keys = "";        // the key store: terminated texts; keys[0] is the empty text; never null
    char* keyBytes = nullptr;     // the same store, writable; null while absent
    std::size_t keyBytesUsed = 0; // bytes of the store in use
    std::size_t keyBytesRoom = 0; // bytes of the store allocated
};

// The text at `place` in the table's key store.
inline const char* tallyKey(const TallyTable& table, std::uint32_t place) { return table.keys + place; }

constexpr std::uint32_t kLogBytesPerTallyRow = 1032;  // log bytes per row of capacity
constexpr std::uint32_t kTallyMinCapacity = 4000;     // rows of the smallest table
constexpr std::uint32_t kTallyMaxCapacity = 4161790;  // rows of the largest table
constexpr std::uint32_t kTallySpareRows = 8;          // rows allocated behind the table
static_assert(kTallyMaxCapacity == 0xFFFFFFFFu / kLogBytesPerTallyRow,
              "the largest table is the one a 4 GiB total gives");

// The table size for logs of `totalLogBytes`: one row per kLogBytesPerTallyRow
// bytes, within kTallyMinCapacity and kTallyMaxCapacity.
std::uint32_t tallyCapacityFor(std::uint64_t totalLogBytes);

// Allocates `table` with `capacity` rows, all empty, freeing what it held;
// false when the memory cannot be had (the table stays absent). Rows never
// used cost no memory.
bool allocateTallyTable(TallyTable* table, std::uint32_t capacity);

// Frees the table's rows and key store; it is absent again with a capacity of 0.
void freeTallyTable(TallyTable* table);

// Whether a report may run on the table: allocated, with at least 4 rows.
inline bool tallyTableUsable(const TallyTable& table) { return table.rows && table.capacity >= 4; }

// Copies `text`, cut to kKeyLimit characters, into the table's key store and
// returns its place, for rows filled by hand; 0 for the empty text and when the
// memory cannot be had. The text stays until the next scan or freeTallyTable.
std::uint32_t storeTallyKey(TallyTable* table, const char* text);

constexpr int kScanThreadsMax = 64;                       // threads one scan uses at most
constexpr std::uint64_t kScanRangeMinBytes = 4u << 20;    // bytes of a piece of a plain file at least

// Everything one scan reads.
struct ScanInput {
    const char* logMask;     // the log files, as LogFileSet takes them
    LogFormat format;        // how the lines are written: which text of a line each role is
    ScanColumn key1;         // gives key1; the scan needs it
    ScanColumn key2;         // gives key2; unused: key2 stays empty
    ScanColumn test;         // only accepts or rejects the line; used only with a filter
    FilterState* filters;    // handed to every filter; may be null when the filters read none
    const char* robots = nullptr;  // ';'-separated robot markers: a line whose user agent holds one
                                   // (letter case ignored) is skipped; null or empty: no line is
    DatePeriod period = {};        // the dates whose lines count; no bound: every line's date counts
    int threads = 1;               // threads the scan may use, 1 to kScanThreadsMax; 1: the caller's alone
    std::uint64_t rangeBytes = kScanRangeMinBytes;  // a plain file's pieces are no smaller (1 or more);
                                                    // logs of fewer than twice this many bytes take one thread
    TallyTable* secondTable = nullptr;  // counted in the same pass, by secondKey alone; null: one table
    ScanColumn secondKey = {};          // gives the second table's key1; its key2 stays empty
    // The program's settings file and program (platform/own_files.h): their own
    // files are never read, each an error of kOwnFileError; no settingsPath: every file is read.
    const char* settingsPath = nullptr;
    const char* programPath = nullptr;
};

// A log file that matched the mask and could not be opened, or a compressed
// one whose data is damaged or cut off (its lines up to there are counted), or
// the mask's folder when it could not be listed (no file was met).
struct LogFileError {
    std::string path;    // as the enumeration gave it; the folder for a folder
    int code;            // the system's error code (platform/errors.h), 0 when it gave none
    std::string damage = {};  // why the compressed data ends early; empty for a file that did not open
    bool folder = false;      // the path is the folder, which could not be listed
};

struct ScanResult {
    int rows = 0;                      // used rows of the table
    int fileCount = 0;                 // log files met, opened or not
    std::vector<LogFileError> errors;  // the files that did not open or are damaged, in the order they were
                                       // met, or the folder that could not be listed
    std::uint64_t inflatedBytes = 0;   // the data read from the compressed files, zero bytes included
    bool memoryShort = false;          // a row's memory could not be had: the tables are left empty
    std::string sourceError;           // why the lines' source other than the files gave none; empty: it did
};

// Counts the log lines into the cleared table. A column is used when the
// format can give its role (formatGivesRole). Filters run in column order,
// each only when everything before it accepted the line; a line is skipped when
// it begins with '#', when its user agent matches input.robots (a line that
// gives no user agent never does), when input.period bounds the dates and the
// line's date (moved by the offset) is not in it (dateInPeriod: a line without
// a date never is), when a used column is missing from it (a W3C line that
// ends before the field, a common line among combined ones), when key1 is
// empty after its filter, and when its key1, keyed key2 or test role has no
// field in the line's part of the file. Any other key2 role without a field
// there reads as empty, its filter not run. Every format gives a field
// without a value as "-" (an NCSA line's "" too). With autoColumns a
// "#Fields:" line sets every role's column for the lines after it in its
// file; an NCSA line that does not parse is skipped. The offset moves each
// line's date and time before the filters see them. Keys are cut to kKeyLimit. A full table
// still counts the pairs it holds and drops new ones. A file that
// logFileOutsidePeriod passes over is met but not read. Returns nothing counted,
// no files and no errors without a scan: when the table is not usable, or when
// input.key1 is not used or the format gives no field of its role or of a
// keyed key2's (a table that is there is still cleared). When the scan's
// working memory, or a new row's, cannot be had, the tables are left empty and
// memoryShort says so, since counts that miss a pair would read as true ones.
//
// With more than one thread the log set is cut into ranges (ranges.h), each
// scanned into a table and filter state of its own, and merged in range order
// into the same rows, counts, sums and errors the scan on one thread gives: a
// range whose table filled is scanned again into the merged table itself. The
// filters must keep everything they carry from line to line in the
// FilterState; of the visitor sets' rows only those of the dates held at the
// end are kept (the others are never shown), and a scan whose dates could
// have filled the table, or some of whose lines counted without the sets,
// runs again on one thread. A range inside a W3C file with autoColumns
// reads its lines with the columns of the last "#Fields:" line before it.
//
// A usable input.secondTable is cleared and, when the format gives
// secondKey's role, filled as a scan of the same input with secondKey as
// key1 alone would fill it; the result's rows are the first table's, its
// files and errors those of either scan. Each line that passes the tests of
// the whole line (robots, period, the form of an NCSA line) is judged for
// each table by that table's columns alone; both share the filter state. On
// threads each range has a partial of each table, and a range is scanned
// again for the tables whose partials filled only.
// The scan of two tables is for filters that keep no visitor sets, and
// whose sums come from the first table's filters only.
ScanResult scanLogs(TallyTable* table, const ScanInput& input);

// Orders the used rows by count, largest first, and by key1 among equal counts.
// Rows whose count and key1 tie end in the order the table's exchange sort
// gives them. Nothing happens on a table that is not usable. With key1Places,
// fills it with one number per used row of the sorted table, equal for rows
// whose key1 texts are equal under the comparison and different otherwise
// (empty when nothing was sorted), so that rows can be grouped by key1
// without reading their texts again.
void sortByCount(TallyTable* table, std::vector<std::uint32_t>* key1Places = nullptr);

// The first `rowsShown` used rows as sortByCount leaves them, and every row
// tied with the last of them (same count, same key1) after it as sortByCount
// leaves those; the other rows follow in the order they had. Costs what
// sorting the rows of the shown counts costs; a rowsShown of all the used rows
// or more is sortByCount, one of 0 leaves the table as it is.
void sortTopByCount(TallyTable* table, std::uint32_t rowsShown);

// Orders the used rows by key1; rows whose key1 tie end in the exchange
// sort's order.
void sortByKey(TallyTable* table);

// Fills rows[0..length) with the index of the first row of each distinct key1,
// in table order, and -1 in the entries left over; stops at the first new key1
// that finds the array full.
void collectDistinctKeys(const TallyTable& table, std::int32_t* rows, int length);
