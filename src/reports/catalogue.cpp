// The catalogue of pages, in menu order: each report's row with its body, and the other pages.
#include "front/pages.h"
#include "front/settings.h"
#include "reports/reports.h"
#include "scan/filters.h"

namespace {

constexpr std::uint32_t kStatusRowsShown = 100;  // rows of the status code table

// The counted reports' scans and tables, one for each row of kPages below that names reportCounted.
// A top table: the count and its share, then the key in the third column.
constexpr TableLayout topLayout(const char* noun, const char* header3, ThirdColumnKind third) {
    TableLayout layout{noun, 5, "#", "%", header3, 0, 0, third, FirstColumnKind::Count};
    layout.unit = "requests";
    return layout;
}

const CountedReport kTopN = {"*", false, 2,
                             {{{ScanRole::kUrl, pageUrlFilter}, topLayout("files", "File", ThirdColumnKind::LinkKey1), true},
                              {{ScanRole::kReferer, refererFilter},
                               topLayout("referers", "Referer", ThirdColumnKind::LinkKey1), true}}};

const CountedReport kStatusCodes = {
    nullptr, false, 1,
    {{{ScanRole::kStatus},
      TableLayout{"Status code report", 35, "Code", "#", "", 0, kStatusRowsShown, ThirdColumnKind::Bar,
                  FirstColumnKind::StatusLabel, false, nullptr, nullptr, nullptr, "requests"},
      false, "requests", ChartLabel::StatusCode}}};

const CountedReport kRobots = {
    nullptr, true, 1,
    {{{ScanRole::kUserAgent, robotAgent}, topLayout("robots", "User agent", ThirdColumnKind::TextKey1), true}}};

const CountedReport kBrowsers = {
    nullptr, false, 1,
    {{{ScanRole::kUserAgent, agentFamily}, topLayout("browser families", "Family", ThirdColumnKind::TextKey1), true}}};

}  // namespace

const PageRow kPages[] = {
    {"Brief", ActionMatch::kWholeText, MenuShows::kOption, "Brief report", kAccessGuest, PageKind::kReport,
     reportBrief, true},
    {"Unique", ActionMatch::kWholeText, MenuShows::kOption, "Unique visitors", kAccessGuest, PageKind::kReport,
     reportUniqueVisitors, true},
    {"Hourly", ActionMatch::kWholeText, MenuShows::kOption, "Hourly requests", kAccessGuest, PageKind::kReport,
     reportHourly, true},
    {"TopN", ActionMatch::kWholeText, MenuShows::kOption, "Top files/referers", kAccessGuest, PageKind::kReport,
     reportCounted, true, nullptr, &kTopN},
    {"SCode", ActionMatch::kWholeText, MenuShows::kOption, "Status code report", kAccessGuest, PageKind::kReport,
     reportCounted, true, nullptr, &kStatusCodes},
    {"Monthly", ActionMatch::kWholeText, MenuShows::kOption, "Monthly summary", kAccessGuest, PageKind::kReport,
     reportMonthly, true, &settings.MonthlyView},
    {"Robots", ActionMatch::kWholeText, MenuShows::kOption, "Robots", kAccessGuest, PageKind::kReport,
     reportCounted, true, &settings.AgentViews, &kRobots},
    {"Browsers", ActionMatch::kWholeText, MenuShows::kOption, "Browsers", kAccessGuest, PageKind::kReport,
     reportCounted, true, &settings.AgentViews, &kBrowsers},
    {"RFR_", ActionMatch::kPrefix, MenuShows::kFileTypeOptions, "", kAccessGuest, PageKind::kReport,
     reportReferers, true},
    {"%20", ActionMatch::kNever, MenuShows::kOption, "-------------------", kAccessNone, PageKind::kMenuOnly,
     nullptr, false},
    {"Setup", ActionMatch::kWholeText, MenuShows::kOption, "Preferences", kAccessAdmin, PageKind::kPreferences,
     nullptr, false},
    {"Delete", ActionMatch::kPageNumber, MenuShows::kOption, "Delete Log", kAccessAdmin, PageKind::kDeletion,
     nullptr, false},
};

const int kPageRows = sizeof kPages / sizeof kPages[0];
