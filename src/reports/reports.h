// The report bodies that the dispatcher places between the page head and foot.
// Each one hands its tables to the sink it is given, and writes nothing when
// the tally table is absent or smaller than 4 rows.
#pragma once

#include "page/sink.h"
#include "scan/tally.h"

// What a report body is given.
struct ReportInput {
    const TableSink* sink; // where its tables, errors, charts and prose go; never null
    TallyTable* table;     // the page's table, sized for the logs by the dispatcher; never null
    const char* fileType;  // referers to a file type: the FileType name (may be empty); "" for the others
    bool detailed;         // referers to a file type: one table per file instead of one for the class
};

using ReportBody = void (*)(const ReportInput& input);

// Site line and the daily request summary of the last 30 dates.
void reportBrief(const ReportInput& input);

// Distinct client addresses that requested a page, per date.
void reportUniqueVisitors(const ReportInput& input);

// Requests per hour of each date.
void reportHourly(const ReportInput& input);

// The top files and the top referers.
void reportTopN(const ReportInput& input);

// The status codes with their labels.
void reportStatusCodes(const ReportInput& input);

// Per month of the logs, newest first: requests, page requests, distinct
// visitors (the unique-visitor rule over the month) and bytes.
void reportMonthly(const ReportInput& input);

// The user agents that hold a robot marker (Settings:Robots), by requests,
// the largest first; the robot lines are counted whether ExcludeRobots is on or not.
void reportRobots(const ReportInput& input);

// The user agents grouped into families (agentFamilyOf), by requests.
void reportBrowsers(const ReportInput& input);

// Referers to the FileType class input.fileType, plain or detailed; nothing
// when the class is not in the settings file.
void reportReferers(const ReportInput& input);
