// The report table renderer: hands a range of tally rows to a sink as one
// three-column table (a first column of the caller's width, a 5% number
// column and a bar or link column) of typed cells; the opening of a table
// under the request's period, for reports that lay out their own rows; and
// the status code label that the StatusCode section of the settings file
// describes.
#pragma once

#include <cstdint>
#include <vector>

#include "page/sink.h"
#include "scan/tally.h"

// The longest key text once escaped: every character as "&quot;".
constexpr int kEscapedKeyBytes = kKeyBytes * 6;

// What the first column shows, and with it the second.
enum class FirstColumnKind : int {
    Key1 = 0,        // key1; the count
    Count = 1,       // the count; its barPercent
    Key2 = 2,        // key2; the count
    StatusLabel = 3, // statusCodeLabel of key1; the count
};

// What the third column shows.
enum class ThirdColumnKind : int {
    Bar = 0,       // barPercent '|' characters
    LinkKey2 = 1,  // key2 as a link to itself; plain text when isLinkableUrl refuses it
    LinkKey1 = 2,  // key1 as a link to itself; the same
    TextKey1 = 3,  // key1 as plain text, for keys that are no addresses
};

// count * 100 / maximum, truncated and free of overflow for any 32-bit count,
// then kept within 1 and 100. A maximum of 0 counts as 1.
std::uint32_t barPercent(std::uint32_t count, std::uint32_t maximum);

constexpr int kStatusLabelMinCapacity = 30;      // smallest label buffer statusCodeLabel fills
constexpr int kStatusDescriptionLimit = 255;     // characters of a StatusCode description

// Writes "code [description]" into `out` (capacity characters plus the
// terminator, cut to fit) and the length of its code into `codeLength`: the
// code is the text's leading decimal digits as written, without leading zeros
// (at most kKeyLimit of them; never read as a number, so no code wraps into
// another), the description the StatusCode entry of those digits, "Unknown"
// when absent or empty. Returns 0; returns 1 and leaves `out` as it was when
// the text does not begin with a digit or capacity is below
// kStatusLabelMinCapacity.
int statusCodeLabel(const char* code, char* out, int capacity, int* codeLength);

constexpr std::uint32_t kNoNextRow = 0xFFFFFFFFu;  // the last row of its key1 in a chain
constexpr int kChainStartsMax = 512;               // start rows chained in one call at most

// For each row index in startRows[0..count) (at most kChainStartsMax of them;
// a negative entry ends the list),
// chains the rows below it whose key1 equals its key1 (letter case ignored):
// next[row] is the following such row in table order, kNoNextRow after the last.
// `next` holds one entry per used row; entries of rows outside the chains are
// left as they were. A start row must be the first row of its key1. With the
// key1 places sortByCount gave for the table as it stands, rows are grouped by
// those instead of their texts; the chains are the same.
void chainSameKey1Rows(const TallyTable& table, const std::int32_t* startRows, int count, std::uint32_t* next,
                       const std::vector<std::uint32_t>* key1Places = nullptr);

// What renderTable writes and from which rows.
struct TableLayout {
    const char* title;      // the heading above the table, plain; null: none
    int firstWidth;         // percent of the first column; the third takes 95 minus it
    const char* header1;    // the header cells, plain; empty: an empty cell
    const char* header2;
    const char* header3;
    std::uint32_t startRow;
    std::uint32_t maxRows;
    ThirdColumnKind thirdColumn;
    FirstColumnKind firstColumn;
    bool sameKey1Only = false;           // only the rows with startRow's key1
    const std::uint32_t* next = nullptr; // with sameKey1Only: chainSameKey1Rows' chains, or null
    const char* titleKey = nullptr;      // a key after the title (TableOpening.titleKey); null: none
    const char* titleHref = nullptr;     // its address; null: no link
    const char* unit = nullptr;          // what the counts count (TableOpening.unit); null: not said
};

// Hands rows from startRow on, at most maxRows of them, to the sink as one
// table under the title and the request's period. The maximum for the bars is
// the largest count from startRow to
// the last used row; with sameKey1Only it stops at the first row of another
// key1, and only rows with startRow's key1 are written (others are skipped and
// not taken). With sameKey1Only, `next` finds those rows without walking the
// table; the answer is the same. A StatusLabel row whose key1 is refused is not
// written but is taken. Writes nothing when the table is absent or startRow is
// not below the capacity. Returns the rows taken.
std::uint32_t renderTable(const TableSink& sink, const TallyTable& table, const TableLayout& layout);

// The opening of a table under `title` (null: none) and the request's period,
// for reports that hand their own rows to the sink.
TableOpening tableOpening(const char* title, TableShape shape, int width);
