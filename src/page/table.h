// The report table renderer: writes a range of tally rows as one three-column
// HTML table (a first column of the caller's width, a 5% number column and a
// bar or link column), with key texts HTML-escaped; the pieces of such a table
// for reports that lay out their own rows; the status code label that the
// StatusCode section of the settings file describes; and the line a log file
// that cannot be opened gets in the page.
#pragma once

#include <cstdint>

#include "page/export.h"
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

constexpr std::uint32_t kBarMax = 100;  // the longest bar, the share of the largest count

// count * 100 / maximum, truncated and free of overflow for any 32-bit count,
// then kept within 1 and 100. A maximum of 0 counts as 1.
std::uint32_t barPercent(std::uint32_t count, std::uint32_t maximum);

// A bar: `length` '|' characters, kept within 0 and kBarMax.
const char* barText(std::uint32_t length);

constexpr int kStatusLabelMinCapacity = 30;      // smallest label buffer statusCodeLabel fills
constexpr int kStatusDescriptionLimit = 255;     // characters of a StatusCode description

// Writes "<B>code</B> [description]" into `out` (capacity characters plus the
// terminator, cut to fit): the code is the text's leading decimal digits as
// written, without leading zeros (at most kKeyLimit of them; never read as a
// number, so no code wraps into another), the description the StatusCode entry
// of those digits, escaped, "Unknown" when absent or empty. Returns 0; returns 1 and
// leaves `out` as it was when the text does not begin with a digit or capacity
// is below kStatusLabelMinCapacity.
int statusCodeLabel(const char* code, char* out, int capacity);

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
    const char* title;      // the heading above the table; null: none
    int firstWidth;         // percent of the first column; the third takes 95 minus it
    const char* header1;    // the header cells, written as they stand
    const char* header2;
    const char* header3;
    std::uint32_t startRow;
    std::uint32_t maxRows;
    ThirdColumnKind thirdColumn;
    FirstColumnKind firstColumn;
    bool sameKey1Only = false;           // only the rows with startRow's key1
    const std::uint32_t* next = nullptr; // with sameKey1Only: chainSameKey1Rows' chains, or null
};

// Writes rows from startRow on, at most maxRows of them, as one table under
// the title. The maximum for the bars is the largest count from startRow to
// the last used row; with sameKey1Only it stops at the first row of another
// key1, and only rows with startRow's key1 are written (others are skipped and
// not taken). With sameKey1Only, `next` finds those rows without walking the
// table; the page is the same. A StatusLabel row whose key1 is refused is not
// written but is taken. Writes nothing when the table is absent or startRow is
// not below the capacity. Returns the rows taken. Keys are escaped.
std::uint32_t renderTable(const TallyTable& table, const TableLayout& layout);

// The pieces renderTable writes, for tables whose rows a report lays out
// itself: the heading (none for a null title; with the request's period, in
// brackets behind the title, when it has one) and the table's opening tag; a
// header row; a row of three cells (`first` and `third` written as they
// stand; `second` a signed number, so counts from 2^31 on show negative); the
// closing tag. While an export runs (page/export) renderTable and these hand
// the table to it instead; a `third` from barText is a bar there.
void writeTableOpening(const char* title);
void writeHeaderRow(int firstWidth, const char* header1, const char* header2, const char* header3);
void writeCellRow(int firstWidth, const char* first, int second, const char* third);
void writeTableClosing();

// The rows of a table of `count` columns of `width` per cent each, for reports
// whose rows hold more than three cells, between writeTableOpening and
// writeTableClosing: a header row of names, and a row of cells, a text cell
// centred and written as it stands, a number to the right. While an export
// runs they hand the row to it as it stands.
void writeHeaderCells(int width, const char* const* headers, int count);
void writeRowCells(int width, const ExportCell* cells, int count);

