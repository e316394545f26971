// Times the scan passes of every report on the logs that a mask names: for
// each pass the rows, the scan's wall time and throughput, the sort's time and
// the process's peak resident memory so far. Usage:
//   quorvane-bench-scan_bench MASK [REPEATS [PASS]]
// The columns are the default W3C ones; each pass runs REPEATS times (default
// 3) and the fastest run is shown. With PASS (a name as printed, such as
// "top files") only that pass runs and only its row is printed, so the peak
// memory is that pass's own.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "front/settings.h"
#include "scan/filters.h"
#include "scan/logfiles.h"
#include "scan/tally.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum SortKind { kByKey, kByCount };

struct Pass {
    const char* name;
    const char* mask;  // extensionMask for the pass
    bool detailed;
    bool visitors;     // needs the visitor set
    int* column1;
    FieldFilter filter1;
    int* column2;
    FieldFilter filter2;
    int* column3;
    FieldFilter filter3;
    SortKind sort;
};

int noColumn = kNoColumn;

// The peak resident set of this process in KiB, from the kernel's status file.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MASK [REPEATS [PASS]]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* only = argc > 3 ? argv[3] : nullptr;
    std::snprintf(settings.File, sizeof settings.File, "%s", argv[1]);
    settings.cSeparator = ' ';
    settings.nDate = 0;
    settings.nTime = 1;
    settings.nIP = 2;
    settings.nUrl = 6;
    settings.nStatusCode = 8;
    settings.nBytesTransfered = 9;
    settings.nReferer = 15;
    std::snprintf(settings.HtmlPageExt, sizeof settings.HtmlPageExt, "%s", ".asp;.htm;.html");
    std::snprintf(settings.IgnoreUrl, sizeof settings.IgnoreUrl, "%s", "/cgi-bin/;/admin/");
    std::snprintf(siteUrl, sizeof siteUrl, "%s", "http://www.example.com");

    const std::uint64_t total = logTotalSize();
    const std::uint32_t capacity = tallyCapacityFor(total);
    if (!allocateTallyTable(capacity)) {
        std::fprintf(stderr, "cannot allocate %u rows\n", capacity);
        return 1;
    }
    if (!only) {
        std::printf("logs: %llu bytes, table capacity %u rows\n", static_cast<unsigned long long>(total),
                    capacity);
        std::printf("%-22s %8s %9s %10s %9s %9s\n", "pass", "rows", "scan s", "MB/s", "sort s", "peak MB");
    }

    const Pass passes[] = {
        {"brief", "", false, false, &settings.nDate, isDigitLead, &settings.nBytesTransfered, addBytes,
         &noColumn, nullptr, kByKey},
        {"unique visitors", settings.HtmlPageExt, false, true, &settings.nDate, visitorDate,
         &settings.nIP, newVisitorIp, &settings.nUrl, visitedPage, kByKey},
        {"hourly", "", false, false, &settings.nDate, isDigitLead, &settings.nTime, hourOfTime,
         &noColumn, nullptr, kByKey},
        {"top files", "*", false, false, &settings.nUrl, pageUrlFilter, &noColumn, nullptr, &noColumn,
         nullptr, kByCount},
        {"top referers", "*", false, false, &settings.nReferer, refererFilter, &noColumn, nullptr,
         &noColumn, nullptr, kByCount},
        {"status codes", "", false, false, &settings.nStatusCode, nullptr, &noColumn, nullptr, &noColumn,
         nullptr, kByCount},
        {"referers to pages", ".asp;.htm;.html", false, false, &settings.nUrl, typeUrlFilter,
         &settings.nReferer, externalReferer, &noColumn, nullptr, kByCount},
        {"referers, detailed", ".asp;.htm;.html", true, false, &settings.nUrl, typeUrlFilter,
         &settings.nReferer, externalReferer, &noColumn, nullptr, kByCount},
    };
    for (const Pass& pass : passes) {
        if (only && std::strcmp(only, pass.name) != 0) continue;
        double bestScan = 1e30;
        double bestSort = 1e30;
        int rows = 0;
        for (int run = 0; run < repeats; ++run) {
            std::snprintf(filterState.extensionMask, sizeof filterState.extensionMask, "%s", pass.mask);
            filterState.detailed = pass.detailed;
            filterState.byteTotal = 0;
            if (pass.visitors && !createVisitorTable(capacity / 2 < 5000 ? 5000 : capacity / 2, 30)) return 1;
            filterState.visitorPageAhead = pass.visitors;
            const Clock::time_point scanStart = Clock::now();
            rows = scanLogs(*pass.column1, pass.filter1, *pass.column2, pass.filter2, *pass.column3,
                            pass.filter3, nullptr);
            const double scan = secondsSince(scanStart);
            const Clock::time_point sortStart = Clock::now();
            if (pass.sort == kByKey)
                sortByKey();
            else
                sortByCount();
            if (pass.detailed) {
                std::int32_t firstRows[512];
                collectDistinctKeys(firstRows, 512);
            }
            const double sort = secondsSince(sortStart);
            releaseVisitorTable();
            if (scan < bestScan) bestScan = scan;
            if (sort < bestSort) bestSort = sort;
        }
        std::printf("%-22s %8d %9.3f %10.0f %9.4f %9.1f\n", pass.name, rows, bestScan,
                    static_cast<double>(total) / bestScan / 1e6, bestSort,
                    static_cast<double>(peakResidentKiB()) / 1024.0);
        std::fflush(stdout);
    }
    freeTallyTable();
    return 0;
}
