// The request's filter parameters and the scan of the request's logs with its per-file errors written.
#include "reports/support.h"

#include "front/program.h"
#include "front/request.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "source/clickhouse_scan.h"

// Turns the request's settings into a scan, runs it over the log files or a ClickHouse table, and
// passes what failed to the report's sink. scanRequestLogs chains the three steps; a report that
// needs a second table, as reportTopN does, takes the input from requestScanInput and runs the
// rest itself. The filter state points at the settings' text, which must stay unchanged until the
// scan ends.
FilterState requestFilterState() {
    FilterState state;
    state.ignoreList = settings.IgnoreUrl;
    state.siteUrl = siteUrl;
    state.robotList = settings.Robots;
    return state;
}

const char* requestRobotExclusion() { return settings.ExcludeRobots ? settings.Robots : nullptr; }

int requestScanThreads() {
    // A nonzero setting is returned as it stands; kScanThreadsMax caps only the core count.
    if (settings.Threads) return settings.Threads;
    const int cores = onlineCoreCount();
    return cores < kScanThreadsMax ? cores : kScanThreadsMax;
}

const DatePeriod& requestPeriod() { return request.period.dates; }

ScanInput requestScanInput(FilterState* filters, ScanColumn key1, ScanColumn key2, ScanColumn test, bool keepRobots,
                           bool inOrder) {
    // Values go in by position, so their order must follow ScanInput's.
    ScanInput input{settings.File, requestLogFormat(), key1,   key2,
                    test,          filters,            keepRobots ? nullptr : requestRobotExclusion(),
                    requestPeriod()};
    input.threads = inOrder ? 1 : requestScanThreads();
    input.settingsPath = program.settingsPath;
    input.programPath = program.programPath;
    return input;
}

ScanResult scanRequestSource(TallyTable* table, const ScanInput& input) {
    // Any other Source text, a misspelled one included, reads the log files.
    if (!equalNoCase(settings.Source, "clickhouse")) return scanLogs(table, input);
    const ClickHouseSettings given{settings.ClickHouseUrl, settings.ClickHouseDatabase, settings.ClickHouseTable,
                                   settings.ClickHouseUser, settings.ClickHousePassword};
    ScanResult result;
    std::string error;
    // The text is kept only on failure, because writeScanErrors takes a non-empty sourceError as
    // one.
    if (!scanClickHouse(table, input, given, &result, &error)) result.sourceError = error;
    return result;
}

void writeScanErrors(const TableSink& sink, const ScanResult& result) {
    if (!result.sourceError.empty()) writeSourceError(sink, result.sourceError.c_str());
    if (result.memoryShort) writeMemoryShort(sink);
    for (const LogFileError& error : result.errors) {
        // The folder flag is tested first; for a file, empty damage text means the open failed and
        // code says why.
        if (error.folder)
            writeLogFolderError(sink, error.path.c_str(), error.code);
        else if (error.damage.empty())
            writeLogOpenError(sink, error.path.c_str(), error.code);
        else
            writeLogDamage(sink, error.path.c_str(), error.damage.c_str());
    }
}

ScanResult scanRequestLogs(const ReportInput& input, FilterState* filters, ScanColumn key1, ScanColumn key2,
                           ScanColumn test, bool keepRobots, bool inOrder) {
    ScanResult result =
        scanRequestSource(input.table, requestScanInput(filters, key1, key2, test, keepRobots, inOrder));
    // Written before returning, so the errors precede the table the caller then renders.
    writeScanErrors(*input.sink, result);
    return result;
}
