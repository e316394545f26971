// The scan on threads: the log set cut into ranges (ranges.h), each range
// scanned by a worker thread into a partial table and filter state of its own,
// and the partials merged into the caller's table in range order, so that the
// table, the sums and the errors come out as the scan on one thread leaves
// them. Included by the scan's own files only.
#pragma once

#include "scan/line_scan.h"
#include "scan/tally.h"

// Scans on threads when the input asks for them and the logs are large
// enough; false, with the table, the state and the result as they were, when
// the scan on one thread must run.
bool scanOnThreads(ScanWork& work, const ScanColumns& columns, bool plain, const ScanInput& input,
                   ScanResult& result);
