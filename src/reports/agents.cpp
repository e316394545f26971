// The robots and browsers reports: the user agents counted, by agent or by family, the largest first.
#include <cstdint>
#include <cstdio>

#include "front/settings.h"
#include "page/table.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

constexpr int kAgentTitleBytes = 64;  // "Top 4294967295 robot user agents" and room

// A negative TopN reads as a large unsigned number and so limits nothing, as in the top tables.
void writeAgentTable(const ReportInput& input, FieldFilter filter, bool keepRobots, const char* noun,
                     const char* header3) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    FilterState filters = requestFilterState();
    scanRequestLogs(&table, &filters, {ScanRole::kUserAgent, filter}, {}, {}, keepRobots);
    releaseFilterState(&filters);
    sortByCount(&table);
    const std::uint32_t limit = static_cast<std::uint32_t>(settings.TopN);
    char title[kAgentTitleBytes];
    std::snprintf(title, sizeof title, "Top %u %s", limit, noun);
    renderTable(table, TableLayout{title, 5, "#", "%", header3, 0, limit, ThirdColumnKind::TextKey1,
                                   FirstColumnKind::Count});
}

}  // namespace

void reportRobots(const ReportInput& input) { writeAgentTable(input, robotAgent, true, "robots", "User agent"); }

void reportBrowsers(const ReportInput& input) {
    writeAgentTable(input, agentFamily, false, "browser families", "Family");
}
