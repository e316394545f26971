// The catalogue of pages, in menu order: each report's row with its body, and the other pages.
#include "front/pages.h"
#include "front/settings.h"
#include "reports/reports.h"
#include "scan/filters.h"

namespace {

constexpr std::uint32_t kStatusRowsShown = 100;  // rows of the status code table
// Rows of the not-found and referring-sites tables: their titles name no
// number, yet probes for missing files can make thousands of keys.
constexpr std::uint32_t kListRowsShown = 100;

// The modern look's own reports wait for it in the menu: Theme is non-zero
// exactly for the modern look.
static_assert(kThemeClassic == 0 && kThemeModern != 0, "settings.Theme is the modern reports' menu switch");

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

// A list by count under a title of its own, at most kListRowsShown rows.
constexpr TableLayout listLayout(const char* title, const char* header3, ThirdColumnKind third) {
    TableLayout layout = topLayout(title, header3, third);
    layout.maxRows = kListRowsShown;
    return layout;
}

// The pages by the page rule (HtmlPageExt, read when the report runs).
const CountedReport kTopPages = {
    settings.HtmlPageExt, false, 1,
    {{{ScanRole::kUrl, pageUrlFilter}, topLayout("pages", "Page", ThirdColumnKind::LinkKey1), true}}};

const CountedReport kNotFound = {
    "*", false, 1,
    {{{ScanRole::kUrl, pageUrlFilter}, listLayout("Not-found URLs", "URL", ThirdColumnKind::LinkKey1), false,
      nullptr, ChartLabel::Key1, {ScanRole::kStatus, isNotFoundStatus, true}}}};

const CountedReport kReferringSites = {
    nullptr, false, 1,
    {{{ScanRole::kReferer, refererSite}, listLayout("Referring sites", "Site", ThirdColumnKind::TextKey1), false}}};

const CountedReport kTopVisitors = {
    nullptr, false, 1, {{{ScanRole::kClient}, topLayout("visitors", "Address", ThirdColumnKind::TextKey1), true}}};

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
    {"Pages", ActionMatch::kWholeText, MenuShows::kOption, "Top pages", kAccessGuest, PageKind::kReport,
     reportCounted, true, &settings.Theme, &kTopPages},
    {"NotFound", ActionMatch::kWholeText, MenuShows::kOption, "Not-found URLs", kAccessGuest, PageKind::kReport,
     reportCounted, true, &settings.Theme, &kNotFound},
    {"Sites", ActionMatch::kWholeText, MenuShows::kOption, "Referring sites", kAccessGuest, PageKind::kReport,
     reportCounted, true, &settings.Theme, &kReferringSites},
    {"Visitors", ActionMatch::kWholeText, MenuShows::kOption, "Top visitors", kAccessGuest, PageKind::kReport,
     reportCounted, true, &settings.Theme, &kTopVisitors},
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
