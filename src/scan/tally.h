// The tally table and the scan pass: scanLogs reads every line of every log
// file, takes up to three fields, lets each column's filter accept, reject or
// rewrite it, and counts each distinct pair of the first two field texts (letter
// case ignored) in one row; the sorts order the rows for the reports.
#pragma once

#include <cstdint>

constexpr int kKeyBytes = 256;              // one key text, terminator included
constexpr int kKeyLimit = kKeyBytes - 2;    // characters of a field kept as a key

// One row. Its keys are places in the table's key store, read through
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
// pairs a scan meets and starts again with each scan.
struct TallyTable {
    TallyRecord* rows;       // capacity + kTallySpareRows rows; null while absent
    std::uint32_t capacity;  // rows the scan, the sorts and the renderer may use
    const char* keys;        // the key store: terminated texts; keys[0] is the empty text; never null
};

extern TallyTable tallyTable;

// The text at `place` in the key store.
inline const char* tallyKey(std::uint32_t place) { return tallyTable.keys + place; }

constexpr std::uint32_t kLogBytesPerTallyRow = 1032;  // log bytes per row of capacity
constexpr std::uint32_t kTallyMinCapacity = 4000;     // rows of the smallest table
constexpr std::uint32_t kTallyMaxCapacity = 4161790;  // rows of the largest table
constexpr std::uint32_t kTallySpareRows = 8;          // rows allocated behind the table
static_assert(kTallyMaxCapacity == 0xFFFFFFFFu / kLogBytesPerTallyRow,
              "the largest table is the one a 4 GiB total gives");

// The table size for logs of `totalLogBytes`: one row per kLogBytesPerTallyRow
// bytes, within kTallyMinCapacity and kTallyMaxCapacity.
std::uint32_t tallyCapacityFor(std::uint64_t totalLogBytes);

// Allocates a table of `capacity` rows, all empty; false when the memory cannot
// be had (the table stays absent). Rows never used cost no memory.
bool allocateTallyTable(std::uint32_t capacity);

// Frees the table and its key store; it is absent again with a capacity of 0.
void freeTallyTable();

// Copies `text`, cut to kKeyLimit characters, into the key store and returns
// its place, for rows filled by hand; 0 for the empty text and when the memory
// cannot be had. The text stays until the next scan or freeTallyTable.
std::uint32_t storeTallyKey(const char* text);

// Receives one field in a writable kFieldBufferBytes buffer (1 to 2047
// characters on entry) and may rewrite it in place; returns 1 or more to accept
// the line, 0 or less to reject it.
using FieldFilter = int (*)(char* field);

constexpr int kNoColumn = -1;  // a column that the scan does not use

// Counts the log lines into a cleared table. column1 (0 or more) gives key1;
// column2 below 0 leaves key2 empty; column3 is looked at only when it is 0 or
// more and filter3 is given, and only to accept or reject the line. Filters
// run in column order, each only when everything before it accepted the line;
// a line is skipped when a used column is missing or empty, when key1 is empty
// after filter1, and when it begins with '#'. Keys are cut to kKeyLimit. A full
// table still counts the pairs it holds and drops new ones. Stores the number
// of log files met (opened or not) in *fileCount when given. Returns the number
// of used rows; 0 without a scan when the table is absent, its capacity is
// below 4, or column1 is negative (*fileCount is then 0; a table that is there
// is still cleared).
int scanLogs(int column1, FieldFilter filter1, int column2, FieldFilter filter2, int column3,
             FieldFilter filter3, int* fileCount);

// Orders the used rows by count, largest first, and by key1 among equal counts.
// Rows whose count and key1 tie end in the order the table's exchange sort
// gives them. Nothing happens without a table or with a capacity below 4.
void sortByCount();

// Orders the used rows by key1; rows whose key1 tie end in the exchange
// sort's order.
void sortByKey();

// Fills rows[0..length) with the index of the first row of each distinct key1,
// in table order, and -1 in the entries left over; stops at the first new key1
// that finds the array full.
void collectDistinctKeys(std::int32_t* rows, int length);
