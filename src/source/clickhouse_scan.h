// The reports' lines read from the ClickHouse table that quorvane-ship fills:
// a scan's tables are made by SQL that ClickHouse runs (the lines of the
// period and without robots, grouped by the texts the columns read and counted
// there, the groups in the order their first lines were shipped), and the
// scan's own filters and tally then run once per group (scan/grouped_scan.h),
// so the tables hold what a scan of the same lines in the files gives.
#pragma once

#include <string>

#include "scan/tally.h"
#include "ship/clickhouse.h"

// Longest wait of a report's request for ClickHouse, for the connection or any
// byte: a page that cannot have its numbers ends soon with the reason.
constexpr int kReportClickHouseWaitMilliseconds = 10000;

// Fills the input's table (and its secondTable) from the table the settings
// name (ClickHouse's answers awaited kReportClickHouseWaitMilliseconds) as
// scanLogs fills them from input.logMask; the log mask, the threads and the
// own files are not read. result->fileCount is the distinct files of the
// table, result->rows the first table's used rows. False with the reason in
// `error` (settings that make no connection, ClickHouse's failure, neither
// holding the password), the tables then empty.
bool scanClickHouse(TallyTable* table, const ScanInput& input, const ClickHouseSettings& settings,
                    ScanResult* result, std::string* error);
