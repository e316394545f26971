// The counted reports: the scans and tables a catalogue row describes, each column counted and sorted by count.
#include <cstdint>
#include <cstdio>

#include "front/settings.h"
#include "page/chart.h"
#include "page/table.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

constexpr int kTopTitleBytes = 96;  // "Top 4294967295 " and the noun

// Sorts one filled tally table by count, then draws its chart, if the row has one and Charts is
// on, and its table from the same leading rows.
void writeCountedTable(const TableSink& sink, TallyTable& table, const CountedTable& described) {
    // The catalogue's description is const and shared, so the title and row limit of this request
    // go into a copy.
    TableLayout layout = described.layout;
    char title[kTopTitleBytes];
    // With TopN at 10 and the noun "files" the title becomes "Top 10 files"; the buffer must
    // outlive the chart and renderTable calls, which read it through layout.title.
    if (described.topRows) {
        layout.maxRows = settings.TopN;
        std::snprintf(title, sizeof title, "Top %u %s", layout.maxRows, layout.title);
        layout.title = title;
    }
    // The table and the chart show rows startRow to startRow + maxRows at most.
    const std::uint32_t shown =
        layout.maxRows > UINT32_MAX - layout.startRow ? UINT32_MAX : layout.startRow + layout.maxRows;
    sortTopByCount(&table, shown);
    if (described.chartUnit && settings.Charts)
        sink.chart(table,
                   ChartLayout{layout.title, described.chartUnit, layout.startRow, layout.maxRows, described.chartLabel});
    renderTable(sink, table, layout);
}

}  // namespace

// Takes one pass for two tables when it can, otherwise one scan per table, and hands each filled
// table to writeCountedTable.
void reportCounted(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    const CountedReport& report = *input.counted;
    const TableSink& sink = *input.sink;
    FilterState filters = requestFilterState();
    if (report.extensionMask)
        std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", report.extensionMask);
    // The first column decides for every scan of the report: status codes have no filter there and
    // scan with a null state.
    FilterState* state = report.tables[0].column.filter ? &filters : nullptr;
    const CountedTable& first = report.tables[0];
    const CountedTable& second = report.tables[1];
    const LogFormat format = requestLogFormat();
    TallyTable secondTable{};
    // The allocation comes last, so it is tried only when the format gives both columns; if it
    // fails, the separate scans below still produce both tables.
    if (report.tableCount == 2 && formatGivesRole(format, first.column.role) &&
        formatGivesRole(format, second.column.role) && allocateTallyTable(&secondTable, table.capacity)) {
        ScanInput scan = requestScanInput(state, first.column, {}, {}, report.keepRobots);
        scan.secondTable = &secondTable;
        scan.secondKey = second.column;
        const ScanResult result = scanRequestSource(&table, scan);
        // Each table's own scan wrote the errors before it.
        writeScanErrors(sink, result);
        writeCountedTable(sink, table, first);
        writeScanErrors(sink, result);
        writeCountedTable(sink, secondTable, second);
        freeTallyTable(&secondTable);
    } else {
        // The scans share the page's one table, so each result is written out before the next scan
        // uses it.
        for (int i = 0; i < report.tableCount; ++i) {
            scanRequestLogs(input, state, report.tables[i].column, report.tables[i].key2, {}, report.keepRobots);
            writeCountedTable(sink, table, report.tables[i]);
        }
    }
    releaseFilterState(&filters);
}
