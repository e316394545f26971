// The monthly summary: one row per month of the logs, newest first, with its
// requests, page requests, distinct visitors and bytes, from two scans: one
// that counts the lines per month and sums their pages and bytes on the side,
// and one that counts each month's visitors by the unique-visitor rule.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "front/settings.h"
#include "page/table.h"
#include "platform/char_classes.h"
#include "platform/text.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"
#include "scan/visitors.h"

namespace {

constexpr int kMonthKeyLimit = 15;   // characters of a date up to its second '-' that make a month
constexpr int kMonthsHeld = 1200;    // months summed at most: a century; the lines of further months are not counted
// Addresses of one month at most: its visitor set's slots, twice as many, stay within 32 bits.
constexpr std::uint32_t kMonthVisitorsMax = 1u << 30;

struct MonthSums {
    char key[kMonthKeyLimit + 1];  // the date up to and with its second '-': "2000-01-"
    std::uint32_t requests;
    std::uint32_t pages;
    std::uint32_t visitors;
    std::uint64_t bytes;
};

// The side sums of the first scan. The filters reach them through the
// context of the FilterState they are given, as a filter of the scan may
// reach only its state.
struct MonthScan {
    FilterState filters;        // its context is this record
    MonthSums* months;          // kMonthsHeld entries
    int monthCount;
    int current;                // the month of the line in hand
    std::uint64_t lineBytes;    // its bytes, added once the line's page test has passed
    bool urlColumn;             // the URL column follows the bytes and adds them
};

MonthScan& monthScanOf(FilterState* state) { return *static_cast<MonthScan*>(state->context); }

// A date that begins with a digit and has exactly two '-' becomes its month,
// the text up to and with the second '-'; false for any other text.
bool cutToMonth(char* field) {
    if (!isDigit(field[0])) return false;
    int dashes = 0;
    char* second = nullptr;
    for (char* at = field; *at; ++at)
        if (*at == '-' && ++dashes == 2) second = at;
    if (dashes != 2 || second - field >= kMonthKeyLimit) return false;
    second[1] = '\0';
    return true;
}

int findMonth(MonthScan& scan, const char* key) {
    if (scan.current >= 0 && equalNoCase(scan.months[scan.current].key, key)) return scan.current;
    for (int i = 0; i < scan.monthCount; ++i)
        if (equalNoCase(scan.months[i].key, key)) return i;
    if (scan.monthCount == kMonthsHeld) return -1;
    MonthSums& month = scan.months[scan.monthCount];
    month = MonthSums{};
    std::snprintf(month.key, sizeof month.key, "%s", key);
    return scan.monthCount++;
}

int monthOfLine(char* field, FilterState* state) {
    MonthScan& scan = monthScanOf(state);
    if (!cutToMonth(field)) return 0;
    const int month = findMonth(scan, field);
    if (month < 0) return 0;
    scan.current = month;
    scan.lineBytes = 0;
    return 1;
}

int bytesOfLine(char* field, FilterState* state) {
    MonthScan& scan = monthScanOf(state);
    addBytes(field, &scan.filters);
    scan.lineBytes = scan.filters.byteTotal;
    scan.filters.byteTotal = 0;
    if (!scan.urlColumn) scan.months[scan.current].bytes += scan.lineBytes;
    return 1;
}

// The last column: the line is counted, so its bytes and page are added.
int pageOfLine(char* field, FilterState* state) {
    MonthScan& scan = monthScanOf(state);
    MonthSums& month = scan.months[scan.current];
    month.bytes += scan.lineBytes;
    if (pageUrlFilter(field, &scan.filters) > 0) month.pages += state->lines;
    field[0] = '\0';
    return 1;
}

// The visitor scan's date column: the month, as the date whose visitors count.
int visitorMonth(char* field, FilterState* state) {
    if (!cutToMonth(field)) return 0;
    return visitorDate(field, state);
}

MonthSums* monthOfRow(MonthScan& scan, const TallyTable& table, std::uint32_t row) {
    for (int i = 0; i < scan.monthCount; ++i)
        if (equalNoCase(scan.months[i].key, tallyKey(table, table.rows[row].key1))) return &scan.months[i];
    return nullptr;
}

constexpr int kMonthColumns = 5;       // month, requests, pages, visitors, bytes
constexpr int kMonthColumnWidth = 19;  // per cent of each column

void writeMonthsTable(const TableSink& sink, const MonthSums* months, int count) {
    sink.openTable(tableOpening("Monthly summary", TableShape::kEvenColumns, kMonthColumnWidth));
    const char* const headers[kMonthColumns] = {"Month", "Requests", "Pages", "Visitors", "Bytes"};
    sink.headerRow(headers, kMonthColumns);
    for (int i = 0; i < count; ++i) {
        const MonthSums& sums = months[i];
        char month[kMonthKeyLimit + 1];
        std::memcpy(month, sums.key, sizeof month);
        month[std::strlen(month) - 1] = '\0';  // the '-' that ends every month key
        const Cell cells[kMonthColumns] = {{CellKind::kDate, month, 0},
                                           {CellKind::kNumber, nullptr, sums.requests},
                                           {CellKind::kNumber, nullptr, sums.pages},
                                           {CellKind::kNumber, nullptr, sums.visitors},
                                           {CellKind::kBytes, nullptr, sums.bytes}};
        sink.row(cells, kMonthColumns);
    }
    sink.closeTable();
}

}  // namespace

void reportMonthly(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    MonthSums months[kMonthsHeld];
    MonthScan scan{requestFilterState(), months, 0, -1, 0, formatGivesRole(requestLogFormat(), ScanRole::kUrl)};
    scan.filters.context = &scan;
    std::snprintf(scan.filters.extensionMask, sizeof scan.filters.extensionMask, "%s", settings.HtmlPageExt);
    // The month sums live beside the filter state, so this scan sees the lines in order on one thread.
    const ScanResult lines = scanRequestLogs(input, &scan.filters, {ScanRole::kDate, monthOfLine},
                                             {ScanRole::kBytes, bytesOfLine}, {ScanRole::kUrl, pageOfLine}, false, true);
    for (std::uint32_t row = 0; row < static_cast<std::uint32_t>(lines.rows); ++row)
        if (MonthSums* sums = monthOfRow(scan, table, row)) sums->requests = table.rows[row].count;
    releaseFilterState(&scan.filters);

    // The visitors: the unique-visitor report's scan with months for dates, all of them held.
    if (scan.monthCount > 0) {
        FilterState filters = requestFilterState();
        if (createVisitorTable(&filters, kMonthVisitorsMax, scan.monthCount)) {
            std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", settings.HtmlPageExt);
            filters.visitorPageAhead = scan.urlColumn;
            // The files that did not open are written once, by the first scan.
            ScanInput visitors{settings.File, requestLogFormat(), {ScanRole::kDate, visitorMonth},
                               {ScanRole::kClient, newVisitorIp}, {ScanRole::kUrl, visitedPage}, &filters,
                               requestRobotExclusion(), requestPeriod()};
            visitors.settingsPath = program.settingsPath;
            visitors.programPath = program.programPath;
            ScanResult counted = scanRequestSource(&table, visitors);
            for (std::uint32_t row = 0; row < static_cast<std::uint32_t>(counted.rows); ++row)
                if (MonthSums* sums = monthOfRow(scan, table, row)) sums->visitors = table.rows[row].count;
            // Visitors that could not be counted are said so, never shown as none.
            counted.errors.clear();
            writeScanErrors(*input.sink, counted);
        }
        releaseFilterState(&filters);
    }

    // Months whose lines were all refused by a later column have no row and are not shown.
    int shown = 0;
    for (int i = 0; i < scan.monthCount; ++i)
        if (months[i].requests > 0) months[shown++] = months[i];
    std::sort(months, months + shown,
              [](const MonthSums& a, const MonthSums& b) { return compareNoCase(a.key, b.key) > 0; });
    writeMonthsTable(*input.sink, months, shown);
}
