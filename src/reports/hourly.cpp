// The hourly requests report: requests per date and hour, each date under a
// header row of its own, with bars against the busiest hour of all dates.
#include <cstdint>

#include "front/settings.h"
#include "page/chart.h"
#include "page/table.h"
#include "platform/text.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

constexpr int kHourWidth = 10;  // percent of the hour column; the bar column takes 85

}  // namespace

void reportHourly(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    scanRequestLogs(input, nullptr, {ScanRole::kDate, isDigitLead}, {ScanRole::kTime, hourOfTime, true});
    sortByKey(&table);

    const TallyRecord* rows = table.rows;
    const std::uint32_t capacity = table.capacity;
    std::uint32_t maximum = rows[0].count;
    for (std::uint32_t row = 1; row < capacity && tallyKey(table, rows[row].key1)[0]; ++row)
        if (rows[row].count > maximum) maximum = rows[row].count;
    if (maximum == 0) maximum = 1;

    const TableSink& sink = *input.sink;
    if (settings.Charts)
        sink.chart(table, ChartLayout{"Hourly requests report", "requests", 0, capacity, ChartLabel::Key1Hour});
    sink.openTable(tableOpening("Hourly requests report", TableShape::kKeyCountBar, kHourWidth));
    for (std::uint32_t row = 0; row < capacity && tallyKey(table, rows[row].key1)[0]; ++row) {
        const char* date = tallyKey(table, rows[row].key1);
        if (row == 0 || !equalNoCase(date, tallyKey(table, rows[row - 1].key1))) {
            const char* const headers[] = {"Hour", "#", date};
            sink.headerRow(headers, 3);
        }
        const Cell cells[] = {{CellKind::kText, tallyKey(table, rows[row].key2), 0},
                              {CellKind::kNumber, nullptr, rows[row].count},
                              {CellKind::kBar, nullptr, barPercent(rows[row].count, maximum)}};
        sink.row(cells, 3);
    }
    sink.closeTable();
}
