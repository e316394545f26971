// The robots and browsers reports: the user agents counted, by agent or by family, the largest first.
#include "front/settings.h"
#include "page/table.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

void writeAgentTable(const ReportInput& input, FieldFilter filter, bool keepRobots, const char* noun,
                     const char* header3) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    FilterState filters = requestFilterState();
    scanRequestLogs(input, &filters, {ScanRole::kUserAgent, filter}, {}, {}, keepRobots);
    releaseFilterState(&filters);
    writeTopRows(*input.sink, table, noun, header3, ThirdColumnKind::TextKey1);
}

}  // namespace

void reportRobots(const ReportInput& input) { writeAgentTable(input, robotAgent, true, "robots", "User agent"); }

void reportBrowsers(const ReportInput& input) {
    writeAgentTable(input, agentFamily, false, "browser families", "Family");
}
