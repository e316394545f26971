// The Brief report (the site line and the daily request summary) and the
// unique-visitor report: one scan each with the date as key1, sorted by date,
// the last 30 dates shown.
#include <cstdint>
#include <cstdio>

#include "front/program.h"
#include "front/settings.h"
#include "page/output.h"
#include "page/table.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

constexpr std::uint32_t kDatesShown = 30;            // the latest dates a report shows
constexpr std::uint32_t kVisitorMinCapacity = 5000;  // addresses of the smallest visitor set

std::uint32_t latestDatesStart(std::uint32_t rows) { return rows > kDatesShown ? rows - kDatesShown : 0; }

}  // namespace

void reportBrief(const ReportInput&) {
    if (!tallyTableUsable()) return;
    filterState.byteTotal = 0;
    int fileCount = 0;
    const int rows = scanLogs(settings.nDate, isDigitLead, settings.nBytesTransfered, addBytes, kNoColumn,
                              nullptr, &fileCount);
    sortByKey();

    const unsigned long long days = rows > 0 ? static_cast<unsigned long long>(rows) : 1;
    const unsigned long long transferred = filterState.byteTotal / 1000;
    const unsigned long long average = transferred / days;
    const unsigned long long logSize = program.totalLogBytes / 1000;
    // The site's address comes from the request (SERVER_NAME), so it is escaped.
    char site[kEscapedSiteUrlBytes];
    escapeHtml(siteUrl, site, sizeof site);
    emit("<PRE><B>Site:</B>  <A HREF=\"%s\" TARGET=\"_top\">%s</A><BR><B>%d log file(s) use</B> %llu "
         "kBytes<BR><B>Data transfered:</B> %llu kBytes<BR><B>Average data transferred per day:</B> %llu "
         "kBytes  (%llu days)</PRE><BR>\r\n",
         site, site, fileCount, logSize, transferred, average, days);

    renderTable("Daily request summary", 20, "Date", "#", "&nbsp;", latestDatesStart(static_cast<std::uint32_t>(days)),
                kDatesShown, ThirdColumnKind::Bar, FirstColumnKind::Key1, false);
}

void reportUniqueVisitors(const ReportInput&) {
    if (!tallyTableUsable()) return;
    std::uint32_t capacity = tallyTable.capacity / 2;
    if (capacity < kVisitorMinCapacity) capacity = kVisitorMinCapacity;
    if (!createVisitorTable(capacity, static_cast<int>(kDatesShown))) return;
    std::snprintf(filterState.extensionMask, sizeof filterState.extensionMask, "%s", settings.HtmlPageExt);

    // An address counts only once the URL has passed the page test; lines of
    // addresses counted already end before it.
    filterState.visitorPageAhead = settings.nUrl >= 0;
    const int rows = scanLogs(settings.nDate, visitorDate, settings.nIP, newVisitorIp, settings.nUrl,
                              visitedPage, nullptr);
    sortByKey();
    renderTable("Unique Visitors", 20, "Date", "#", "&nbsp;", latestDatesStart(static_cast<std::uint32_t>(rows)),
                kDatesShown, ThirdColumnKind::Bar, FirstColumnKind::Key1, false);
    releaseVisitorTable();
}
