// What the report bodies share: the room for the site's address once escaped,
// a filter state holding the request's filter parameters, and the scan of the
// request's logs that hands each file's open error or damage to the sink.
#pragma once

#include "front/log_format.h"
#include "front/settings.h"
#include "page/table.h"
#include "reports/reports.h"
#include "scan/filters.h"
#include "scan/tally.h"

// siteUrl with every character escaped to the longest entity, "&quot;".
constexpr int kEscapedSiteUrlBytes = (kSiteUrlLimit + 1) * 6;

// A fresh filter state with the request's IgnoreUrl list and site address;
// the caller sets the rest and releases it with releaseFilterState.
FilterState requestFilterState();

// The robot markers every report's scan leaves out: Settings:Robots when
// ExcludeRobots is on, else null (nothing left out).
const char* requestRobotExclusion();

// The dates whose lines every report's scan counts: the request's period.
const DatePeriod& requestPeriod();

// Scans the request's log files (LOG:File, in requestLogFormat, without the lines requestRobotExclusion leaves out,
// the lines of the request's period only) into the input's table, then hands the input's sink the error of
// every file that did not open or whose compressed data is damaged, in file order, or of the folder that could
// not be listed: the answer reads as though each was written where the scan met its file, since nothing else
// is written meanwhile.
// With keepRobots the robot lines are counted too, whatever ExcludeRobots says.
// The scan takes requestScanThreads threads; `inOrder` keeps it on one, for
// filters that keep sums outside the FilterState and must see every line in order.
ScanResult scanRequestLogs(const ReportInput& input, FilterState* filters, ScanColumn key1, ScanColumn key2 = {},
                           ScanColumn test = {}, bool keepRobots = false, bool inOrder = false);

// Scans the input's lines from the request's source into its tables: the log
// files (scanLogs), or with LOG:Source "clickhouse" (letter case ignored) the
// [ClickHouse] table (scanClickHouse), whose failure is the result's sourceError.
ScanResult scanRequestSource(TallyTable* table, const ScanInput& input);

// The input scanRequestLogs gives scanLogs, for a caller that adds to it.
ScanInput requestScanInput(FilterState* filters, ScanColumn key1, ScanColumn key2 = {}, ScanColumn test = {},
                           bool keepRobots = false, bool inOrder = false);

// Hands the sink the error of every file of the scan that did not open or
// whose compressed data is damaged, in file order, or of its unlisted folder,
// as scanRequestLogs does; first "Not enough memory." when the scan left its
// tables empty for want of memory, or the source's error when it gave no lines.
void writeScanErrors(const TableSink& sink, const ScanResult& result);

// The threads a scan of the request's logs takes: Settings:Threads, or when
// that is 0 the cores online (at most kScanThreadsMax).
int requestScanThreads();
