// The catalogue of pages, in menu order: each report's row with its body, and the other pages.
#include "front/pages.h"
#include "front/settings.h"
#include "reports/reports.h"

const PageRow kPages[] = {
    {"Brief", ActionMatch::kWholeText, MenuShows::kOption, "Brief report", kAccessGuest, PageKind::kReport,
     reportBrief, true},
    {"Unique", ActionMatch::kWholeText, MenuShows::kOption, "Unique visitors", kAccessGuest, PageKind::kReport,
     reportUniqueVisitors, true},
    {"Hourly", ActionMatch::kWholeText, MenuShows::kOption, "Hourly requests", kAccessGuest, PageKind::kReport,
     reportHourly, true},
    {"TopN", ActionMatch::kWholeText, MenuShows::kOption, "Top files/referers", kAccessGuest, PageKind::kReport,
     reportTopN, true},
    {"SCode", ActionMatch::kWholeText, MenuShows::kOption, "Status code report", kAccessGuest, PageKind::kReport,
     reportStatusCodes, true},
    {"Monthly", ActionMatch::kWholeText, MenuShows::kOption, "Monthly summary", kAccessGuest, PageKind::kReport,
     reportMonthly, true, &settings.MonthlyView},
    {"Robots", ActionMatch::kWholeText, MenuShows::kOption, "Robots", kAccessGuest, PageKind::kReport,
     reportRobots, true, &settings.AgentViews},
    {"Browsers", ActionMatch::kWholeText, MenuShows::kOption, "Browsers", kAccessGuest, PageKind::kReport,
     reportBrowsers, true, &settings.AgentViews},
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
