// The top files and top referers tables and the status code report: one
// column counted, sorted by count, the largest first.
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

constexpr std::uint32_t kStatusRowsShown = 100;  // rows of the status code table

// One top table: the column counted, then its first TopN rows.
void writeTopTable(const ReportInput& input, FilterState* filters, ScanColumn column, const char* noun,
                   const char* header3) {
    scanRequestLogs(input, filters, column);
    writeTopRows(*input.sink, *input.table, noun, header3, ThirdColumnKind::LinkKey1);
}

}  // namespace

void reportTopN(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    FilterState filters = requestFilterState();
    std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "*");
    const ScanColumn files{ScanRole::kUrl, pageUrlFilter};
    const ScanColumn referers{ScanRole::kReferer, refererFilter};
    // Both tables come from one pass when the format gives both columns;
    // otherwise each has its own scan, and the one without its column counts
    // nothing and writes no error lines.
    const LogFormat format = requestLogFormat();
    TallyTable refererTable{};
    if (formatGivesRole(format, files.role) && formatGivesRole(format, referers.role) &&
        allocateTallyTable(&refererTable, table.capacity)) {
        ScanInput scan = requestScanInput(&filters, files);
        scan.secondTable = &refererTable;
        scan.secondKey = referers;
        const ScanResult result = scanLogs(&table, scan);
        // Each table's own scan wrote the errors before it.
        writeScanErrors(*input.sink, result);
        writeTopRows(*input.sink, table, "files", "File", ThirdColumnKind::LinkKey1);
        writeScanErrors(*input.sink, result);
        writeTopRows(*input.sink, refererTable, "referers", "Referer", ThirdColumnKind::LinkKey1);
        freeTallyTable(&refererTable);
    } else {
        writeTopTable(input, &filters, files, "files", "File");
        writeTopTable(input, &filters, referers, "referers", "Referer");
    }
    releaseFilterState(&filters);
}

void reportStatusCodes(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    scanRequestLogs(input, nullptr, {ScanRole::kStatus});
    sortByCount(&table);
    if (settings.Charts)
        input.sink->chart(table,
                          ChartLayout{"Status code report", "requests", 0, kStatusRowsShown, ChartLabel::StatusCode});
    renderTable(*input.sink, table, TableLayout{"Status code report", 35, "Code", "#", "", 0, kStatusRowsShown,
                                   ThirdColumnKind::Bar, FirstColumnKind::StatusLabel});
}
