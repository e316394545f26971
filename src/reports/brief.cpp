// The Brief report (the site line and the daily request summary) and the
// unique-visitor report: one scan each with the date as key1, sorted by date,
// the last 30 dates shown.
#include <cstdint>
#include <cstdio>

#include "front/program.h"
#include "front/settings.h"
#include "page/chart.h"
#include "page/output.h"
#include "page/table.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"
#include "scan/visitors.h"

namespace {

constexpr std::uint32_t kDatesShown = 30;            // the latest dates a report shows
constexpr std::uint32_t kVisitorMinCapacity = 5000;  // addresses of the smallest visitor set

std::uint32_t latestDatesStart(std::uint32_t rows) { return rows > kDatesShown ? rows - kDatesShown : 0; }

// The table of the latest dates, under `title`, with its chart above when charts are on.
void writeDatesTable(const TableSink& sink, const TallyTable& table, const char* title, const char* unit,
                     std::uint32_t rows) {
    if (settings.Charts)
        sink.chart(table, ChartLayout{title, unit, latestDatesStart(rows), kDatesShown, ChartLabel::Key1});
    renderTable(sink, table, TableLayout{title, 20, "Date", "#", "", latestDatesStart(rows), kDatesShown,
                                   ThirdColumnKind::Bar, FirstColumnKind::Key1});
}

}  // namespace

void reportBrief(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    FilterState filters = requestFilterState();
    const ScanResult scan = scanRequestLogs(input, &filters, {ScanRole::kDate, isDigitLead},
                                            {ScanRole::kBytes, addBytes});
    sortByKey(&table);

    const unsigned long long days = scan.rows > 0 ? static_cast<unsigned long long>(scan.rows) : 1;
    const unsigned long long transferred = filters.byteTotal / 1000;
    const unsigned long long average = transferred / days;
    // Compressed files count with the data the scan inflated from them.
    const unsigned long long logSize = (program.plainLogBytes + scan.inflatedBytes) / 1000;
    releaseFilterState(&filters);
    // The site's address comes from the request (SERVER_NAME), so it is escaped.
    char site[kEscapedSiteUrlBytes];
    escapeHtml(siteUrl, site, sizeof site);
    char line[kEmitBufferBytes];
    std::snprintf(line, sizeof line,
                  "<PRE><B>Site:</B>  <A HREF=\"%s\" TARGET=\"_top\">%s</A><BR><B>%d log file(s) use</B> %llu "
                  "kBytes<BR><B>Data transfered:</B> %llu kBytes<BR><B>Average data transferred per day:</B> %llu "
                  "kBytes  (%llu days)</PRE><BR>\r\n",
                  site, site, scan.fileCount, logSize, transferred, average, days);
    input.sink->prose(line);

    writeDatesTable(*input.sink, table, "Daily request summary", "requests", static_cast<std::uint32_t>(days));
}

void reportUniqueVisitors(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    std::uint32_t capacity = table.capacity / 2;
    if (capacity < kVisitorMinCapacity) capacity = kVisitorMinCapacity;
    FilterState filters = requestFilterState();
    if (!createVisitorTable(&filters, capacity, static_cast<int>(kDatesShown))) return;
    std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", settings.HtmlPageExt);

    // An address counts only once the URL has passed the page test; lines of
    // addresses counted already end before it.
    filters.visitorPageAhead = formatGivesRole(requestLogFormat(), ScanRole::kUrl);
    const ScanResult scan = scanRequestLogs(input, &filters, {ScanRole::kDate, visitorDate},
                                            {ScanRole::kClient, newVisitorIp}, {ScanRole::kUrl, visitedPage});
    releaseFilterState(&filters);
    sortByKey(&table);
    writeDatesTable(*input.sink, table, "Unique Visitors", "visitors", static_cast<std::uint32_t>(scan.rows));
}
