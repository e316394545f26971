// Counting lines that a source outside the log files has already grouped:
// each group is the lines that share the texts of the roles a table's columns
// read, with how many lines it holds, handed over in the order the groups'
// first lines were met. The same filters then run once per group, and the
// same index, key cut, letter-case folding and capacity rule as scanLogs count
// its lines, so the table holds the rows a scan of those lines would give.
// A filter that keeps sums adds the group's lines (FilterState.lines) where it
// would add one line, and reads the bytes role, whose text in a group is the
// sum of its lines' bytes, only to sum it. The visitor sets count an address
// once: of a group's lines only the first can be accepted, so an accepted
// group counts one line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/columns.h"
#include "scan/tally.h"

constexpr int kGroupColumnsMax = 3;  // columns of one table: key1, key2 and the test

// The columns of one table of a scan, as scanLogs would use them.
struct GroupedColumns {
    ScanRole roles[kGroupColumnsMax] = {};
    FieldFilter filters[kGroupColumnsMax] = {};  // null: every text is accepted as it is
    int count = 0;           // 0: the scan counts nothing into this table
    bool secondKey = false;  // column 2 gives key2
};

// The columns scanLogs uses for the input's first table (key1, then key2 and
// the test when the format gives their roles) or, with `second`, for its
// second table (secondKey alone); no columns when the table is absent or not
// usable, or the format gives no key role (or no keyed key2's).
GroupedColumns groupedColumnsOf(const ScanInput& input, bool second);

// One group of lines: each column's text in column order (any length; cut to
// a field's limit as the scan cuts it), and its lines.
struct LineGroup {
    const char* texts[kGroupColumnsMax];
    std::uint64_t lines;
};

// Clears the table and counts the groups into it, in the order given, as
// scanLogs counts lines: the filters run in column order on copies of the
// texts, a group whose key1 is rejected or empty counts nothing, and a full
// table drops new pairs. Returns the used rows; -1, the table left empty, when
// a new row's memory could not be had. Nothing happens on a table that is not usable.
int countLineGroups(TallyTable* table, const GroupedColumns& columns, FilterState* state, const LineGroup* groups,
                    std::size_t groupCount);
