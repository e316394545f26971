// The records a scan's columns are made of: the FilterState that every filter
// is handed (its parameters, its sums, its working sets and the report's own
// context), the FieldFilter a column runs, and the ScanColumn that pairs a
// filter with the role it reads. The filters themselves are in scan/filters.h,
// the scan that runs them in scan/tally.h.
#pragma once

#include <cstdint>

#include "scan/formats.h"

constexpr int kExtensionMaskBytes = 512;                     // extensionMask, terminator included
constexpr int kExtensionMaskLimit = kExtensionMaskBytes - 1;

struct VisitorSets;   // the unique-visitor report's addresses per date, inside visitors.cpp
struct PreparedList;  // the ignore list made ready for the chunked search, inside patterns.cpp
struct PreparedMask;  // the extension mask with its entry ends found, inside patterns.cpp

// One scan's filter parameters, sums and working sets. The caller owns it:
// start from FilterState{}, set the parameters, and end with
// releaseFilterState (scan/filters.h). Each scan that runs at the same time
// needs its own.
struct FilterState {
    // Parameters, set before the scan.
    char extensionMask[kExtensionMaskBytes] = {};  // ".asp;.htm;.html"-style list; "*..." takes all
    const char* ignoreList = "";        // IgnoreUrl: URLs with one of these ';'-separated texts are not counted
    const char* siteUrl = "";           // the site's address: referers from it are the site's own
    const char* robotList = "";         // Robots: ';'-separated markers of robot user agents
    bool detailed = false;              // referers report: one table per file, own pages count
    bool visitorPageAhead = false;      // a URL column follows the address: visitedPage counts it
    std::uint32_t lines = 1;            // the lines each filter call judges: 1 in a scan of the files; a group's
                                        // lines when a source gave them grouped (scan/grouped_scan.h)
    void* context = nullptr;            // a report's own record, for its own filters to keep sums beside the
                                        // state; the scan never reads it, and a range's state on a thread
                                        // shares it, so filters that write through it need one thread
    // Results.
    std::uint64_t byteTotal = 0;        // bytes addBytes has summed (64-bit: a month passes 4 GB)
    // Working state, made and released by the filters' own functions.
    VisitorSets* visitors = nullptr;    // createVisitorTable; null: absent
    PreparedList* prepared = nullptr;   // the ignore list prepared at its first test; null before
    PreparedMask* preparedMask = nullptr;  // extensionMask prepared at its first test; null before
    int siteUrlLength = -1;             // length of siteUrl, taken at externalReferer's first call; -1 before
};

// Receives one field in a writable kFieldBufferBytes buffer (0 to 2047
// characters on entry; 0 only when the log says the field has no value) and
// may rewrite it in place; returns 1 or more to accept the line, 0 or less to
// reject it. `state` is the scan's ScanInput.filters.
using FieldFilter = int (*)(char* field, FilterState* state);

constexpr int kNoColumn = kNoRoleColumn;  // a column that the scan does not use

// One column of a scan: the role it reads and the filter that judges it.
struct ScanColumn {
    ScanRole role = ScanRole::kNone;  // kNone: the column is not used
    FieldFilter filter = nullptr;     // null: every text is accepted as it is
    bool keyed = false;               // key2: the table is shown by its text, so a line without
                                      // its field, or a format without its role, counts nothing
};
