// The name a CSV or JSON answer is saved under, and the export links under a report page.
#include "page/export.h"

#include <cstdio>
#include <cstring>

#include "front/program.h"
#include "front/request.h"
#include "page/frame.h"
#include "page/output.h"

namespace {

// Whether a header's quoted file name holds `c` as it is, in every browser and file system.
bool isSafeNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

}  // namespace

void makeExportFileName(const PageChoice& page, const DatePeriod& period, const ExportFormatRow& format, char* out) {
    // The referers report's class is the request's text from its seventh
    // character: the whole name is no longer than the Action.
    char report[sizeof page.fileType + 8];
    if (page.row->match == ActionMatch::kPrefix)
        std::snprintf(report, sizeof report, "%s%c_%s", page.row->action, page.detailed ? '2' : '1', page.fileType);
    else
        std::snprintf(report, sizeof report, "%s", page.row->action);
    char dates[2 * kPeriodDateBytes + 1] = "";
    if (period.from[0] && period.to[0] && std::strcmp(period.from, period.to) == 0)
        std::snprintf(dates, sizeof dates, "-%s", period.from);
    else if (period.from[0] && period.to[0])
        std::snprintf(dates, sizeof dates, "-%s-%s", period.from, period.to);
    else if (period.from[0])
        std::snprintf(dates, sizeof dates, "-from-%s", period.from);
    else if (period.to[0])
        std::snprintf(dates, sizeof dates, "-to-%s", period.to);
    std::snprintf(out, kExportFileNameBytes, "quorvane-%s%s.%s", report, dates, format.name);
    for (char* at = out; *at; ++at)
        if (!isSafeNameCharacter(*at)) *at = '_';
}

void writeExportLinks(const PageChoice& page) {
    const char* action = request.Action[0] ? request.Action : page.row->action;
    emit("<P><CENTER>");
    for (const ExportFormatRow& row : kExportFormats) {
        if (request.pageToken[0] == '\0') {
            char query[3 * kActionLimit + 1];
            percentEncode(action, query, sizeof query);
            // The period's dates are digits and dashes: they need no encoding.
            const DatePeriod& dates = request.period.dates;
            emit("<A HREF=\"%s?Action=%s&amp;Format=%s%s%s%s%s\">%s</A>\r\n", program.scriptAttribute, query,
                 row.name, dates.from[0] ? "&amp;From=" : "", dates.from, dates.to[0] ? "&amp;To=" : "", dates.to,
                 row.label);
            continue;
        }
        char value[6 * kActionLimit + 1];
        escapeHtmlAttribute(action, value, sizeof value);
        emit("<form method=\"POST\" action=\"%s\" style=\"display:inline\">"
             "<input type=\"hidden\" name=\"Action\" value=\"%s\"><input type=\"hidden\" name=\"Format\" value=\"%s\">",
             program.scriptAttribute, value, row.name);
        writePeriodFields(request.period);
        writeCredentialFields();
        emit("<input type=\"submit\" value=\"%s\"></form>\r\n", row.label);
    }
    emit("</CENTER></P>\r\n");
}
