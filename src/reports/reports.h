// The report bodies that the dispatcher places between the page head and foot.
// Each one hands its tables to the sink it is given, and writes nothing when
// the tally table is absent or smaller than 4 rows.
#pragma once

#include "page/chart.h"
#include "page/sink.h"
#include "page/table.h"
#include "scan/filters.h"
#include "scan/tally.h"

// One table of a counted report: the column counted into key1, sorted by
// count, the largest first.
struct CountedTable {
    ScanColumn column;
    // The table as renderTable writes it; with topRows its title is the noun
    // after "Top N" and the rows shown are Settings:TopN's (a negative TopN
    // reads as a large unsigned number and so limits nothing, in the title as
    // in the rows).
    TableLayout layout;
    bool topRows;
    const char* chartUnit = nullptr;  // the chart's unit when HTML:Charts is on; null: no chart
    ChartLabel chartLabel = ChartLabel::Key1;
    // A keyed key2 that chooses the lines by its filter (the not-found URLs'
    // status); a line without its field, or a format without its role, counts
    // nothing. Unused: every line counts.
    ScanColumn key2 = {};
};

constexpr int kCountedTablesMax = 2;  // tables of one counted report at most

// A report the catalogue describes whole: one column counted per table, each
// table written as its row says. The scans take the request's filter state
// when the first column has a filter. Two tables come from one pass when the
// format gives both columns; otherwise each has its own scan, and the one
// without its column counts nothing and writes no error lines. Only a report
// of one table has a key2: the pass of two tables reads none.
struct CountedReport {
    const char* extensionMask;  // the filter state's extension mask; null: none
    bool keepRobots;            // the robot lines are counted too, whatever ExcludeRobots says
    int tableCount;
    CountedTable tables[kCountedTablesMax];
};

// What a report body is given.
struct ReportInput {
    const TableSink* sink; // where its tables, errors, charts and prose go; never null
    TallyTable* table;     // the page's table, sized for the logs by the dispatcher; never null
    const char* fileType;  // referers to a file type: the FileType name (may be empty); "" for the others
    bool detailed;         // referers to a file type: one table per file instead of one for the class
    const CountedReport* counted;  // a counted report: its row's description; null for the others
};

using ReportBody = void (*)(const ReportInput& input);

// Site line and the daily request summary of the last 30 dates.
void reportBrief(const ReportInput& input);

// Distinct client addresses that requested a page, per date.
void reportUniqueVisitors(const ReportInput& input);

// Requests per hour of each date.
void reportHourly(const ReportInput& input);

// A counted report (the top files and referers, the status codes, robots,
// browsers): the scans and tables input.counted describes.
void reportCounted(const ReportInput& input);

// Per month of the logs, newest first: requests, page requests, distinct
// visitors (the unique-visitor rule over the month) and bytes.
void reportMonthly(const ReportInput& input);

// Referers to the FileType class input.fileType, plain or detailed; nothing
// when the class is not in the settings file.
void reportReferers(const ReportInput& input);
