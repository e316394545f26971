// The hourly requests report: requests per date and hour, each date under a
// header row of its own, with bars against the busiest hour of all dates.
#include <cstdint>

#include "front/settings.h"
#include "page/output.h"
#include "page/table.h"
#include "platform/text.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

constexpr int kHourWidth = 10;  // percent of the hour column; the bar column takes 85

}  // namespace

void reportHourly(const ReportInput&) {
    if (!tallyTableUsable()) return;
    scanLogs(settings.nDate, isDigitLead, settings.nTime, hourOfTime, kNoColumn, nullptr, nullptr);
    sortByKey();

    const TallyRecord* rows = tallyTable.rows;
    const std::uint32_t capacity = tallyTable.capacity;
    std::uint32_t maximum = rows[0].count;
    for (std::uint32_t row = 1; row < capacity && tallyKey(rows[row].key1)[0]; ++row)
        if (rows[row].count > maximum) maximum = rows[row].count;
    if (maximum == 0) maximum = 1;

    emit("<P><BR></P><P><CENTER><H3>Hourly requests report</H3></CENTER></P>");
    emit("<table border=\"1\" width=\"100%%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"%s\">\r\n",
         settings.cTblBorder);
    char text[kEscapedKeyBytes];
    for (std::uint32_t row = 0; row < capacity && tallyKey(rows[row].key1)[0]; ++row) {
        const char* date = tallyKey(rows[row].key1);
        if (row == 0 || !equalNoCase(date, tallyKey(rows[row - 1].key1))) {
            escapeHtml(date, text, sizeof text);
            emit("<tr><td width=\"%d%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", kHourWidth,
                 settings.cTblHeader, "Hour");
            emit("<td width=\"5%%\" bgcolor=\"%s\" align=\"center\"><B>%s</B></td>\r\n", settings.cTblHeader, "#");
            emit("<td width=\"%d%%\" bgcolor=\"%s\"><B>%s</B></td>\r\n</tr>\r\n", 95 - kHourWidth,
                 settings.cTblHeader, text);
        }
        const std::uint32_t bar = barPercent(rows[row].count, maximum);
        escapeHtml(tallyKey(rows[row].key2), text, sizeof text);
        emit("<tr><td width=\"%d%%\" align=\"center\">%s</td>\r\n", kHourWidth, text);
        emit("<td width=\"5%%\" align=\"center\">%d</td>\r\n", static_cast<int>(rows[row].count));
        emit("<td width=\"%d%%\">%s</td></tr>\r\n", 95 - kHourWidth, barText(bar));
    }
    emit("</TABLE><BR>\r\n");
}
