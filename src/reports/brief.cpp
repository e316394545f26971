// The Brief report (the site line and the daily request summary; for a sink
// that draws summary cards, two scans more for the period's pages and visitors)
// and the unique-visitor report: one scan each with the date as key1, sorted
// by date, the last 30 dates shown.
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    TableLayout layout{title, 20, "Date", "#", "", latestDatesStart(rows), kDatesShown, ThirdColumnKind::Bar,
                       FirstColumnKind::Key1};
    layout.unit = unit;
    renderTable(sink, table, layout);
}

std::uint64_t countSum(const TallyTable& table, std::uint32_t rows) {
    std::uint64_t sum = 0;
    for (std::uint32_t row = 0; row < rows && row < table.capacity; ++row) sum += table.rows[row].count;
    return sum;
}

// The visitor scan's date column for the whole period: every date is one
// date, so each address counts once over the period however many days it came.
int periodVisitorDate(char* field, FilterState* state) {
    const char* dash = std::strchr(field, '-');
    if (!isDigitLead(field, state) || !dash || !std::strchr(dash + 1, '-')) return 0;
    std::memcpy(field, "0--", 4);  // a date is a digit and two '-' at least, so the three fit
    return visitorDate(field, state);
}

// The lines of the period whose URL passes the page rule (HtmlPageExt).
std::uint64_t countPages(TallyTable& table) {
    if (!formatGivesRole(requestLogFormat(), ScanRole::kUrl)) return 0;
    FilterState filters = requestFilterState();
    std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", settings.HtmlPageExt);
    // The files that did not open are written once, by the Brief's own scan.
    const ScanResult scan = scanLogs(&table, requestScanInput(&filters, {ScanRole::kDate, isDigitLead}, {},
                                                              {ScanRole::kUrl, pageUrlFilter}));
    releaseFilterState(&filters);
    return countSum(table, static_cast<std::uint32_t>(scan.rows));
}

// The distinct addresses that requested a page in the period, by the
// unique-visitor rule; 0 when the sets' memory cannot be had.
std::uint64_t countPeriodVisitors(TallyTable& table) {
    std::uint32_t capacity = table.capacity / 2;
    if (capacity < kVisitorMinCapacity) capacity = kVisitorMinCapacity;
    FilterState filters = requestFilterState();
    std::uint64_t visitors = 0;
    if (createVisitorTable(&filters, capacity, 1)) {
        std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", settings.HtmlPageExt);
        filters.visitorPageAhead = formatGivesRole(requestLogFormat(), ScanRole::kUrl);
        const ScanResult scan =
            scanLogs(&table, requestScanInput(&filters, {ScanRole::kDate, periodVisitorDate},
                                              {ScanRole::kClient, newVisitorIp}, {ScanRole::kUrl, visitedPage}));
        visitors = countSum(table, static_cast<std::uint32_t>(scan.rows));
    }
    releaseFilterState(&filters);
    return visitors;
}

// What the cards show beside the Brief's own scan.
struct PeriodFigures {
    std::uint64_t pages;
    std::uint64_t visitors;
};

}  // namespace

void reportBrief(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    // The extra scans come first: the table they fill is the Brief's own after them.
    PeriodFigures figures{};
    if (input.sink->cards) figures = PeriodFigures{countPages(table), countPeriodVisitors(table)};
    FilterState filters = requestFilterState();
    const ScanResult scan = scanRequestLogs(input, &filters, {ScanRole::kDate, isDigitLead},
                                            {ScanRole::kBytes, addBytes});
    sortByKey(&table);

    const unsigned long long days = scan.rows > 0 ? static_cast<unsigned long long>(scan.rows) : 1;
    const unsigned long long transferred = filters.byteTotal / 1000;
    const unsigned long long average = transferred / days;
    // Compressed files count with the data the scan inflated from them.
    const unsigned long long logSize = (program.plainLogBytes + scan.inflatedBytes) / 1000;
    const std::uint64_t bytes = filters.byteTotal;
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
    if (input.sink->cards) {
        // Requests are the dates' counts, as many as the Brief's table would hold were it not cut to 30 rows.
        const std::uint64_t requests = countSum(table, static_cast<std::uint32_t>(scan.rows));
        const SummaryCard cards[] = {{"Requests", CellKind::kNumber, requests, requests / days},
                                     {"Pages", CellKind::kNumber, figures.pages, figures.pages / days},
                                     {"Unique visitors", CellKind::kNumber, figures.visitors, figures.visitors / days},
                                     {"Bytes", CellKind::kBytes, bytes, bytes / days}};
        input.sink->cards(cards, sizeof cards / sizeof cards[0]);
    }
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
