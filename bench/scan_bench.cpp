// Times the scan passes of every report on the logs that a mask names: for
// each pass the rows, the scan's wall time and throughput, the sort's time and
// the process's peak resident memory so far. Usage:
//   quorvane-bench-scan_bench MASK [REPEATS [PASS]]
// The columns are the default W3C ones; each pass runs REPEATS times (default
// 3) and the fastest run is shown. With PASS (a name as printed, such as
// "top files") only that pass runs and only its row is printed, so the peak
// memory is that pass's own. The scan is given everything as arguments: no
// settings file and no request are involved.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "scan/filters.h"
#include "scan/logfiles.h"
#include "scan/tally.h"
#include "scan/visitors.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum SortKind { kByKey, kByCount };

// The roles the passes read, at the default W3C columns.
constexpr ScanRole kDate = ScanRole::kDate, kTime = ScanRole::kTime, kAddress = ScanRole::kClient,
                   kUrl = ScanRole::kUrl, kStatus = ScanRole::kStatus, kBytes = ScanRole::kBytes,
                   kReferer = ScanRole::kReferer;

LogFormat defaultW3cFormat() {
    LogFormat format;
    const std::pair<ScanRole, int> columns[] = {{kDate, 0},   {kTime, 1},   {kAddress, 2}, {kUrl, 6},
                                                {kStatus, 8}, {kBytes, 9}, {kReferer, 15}};
    for (const auto& [role, column] : columns) roleColumn(format, role) = column;
    return format;
}
constexpr const char* kPageExtensions = ".asp;.htm;.html";

struct Pass {
    const char* name;
    const char* mask;  // extensionMask for the pass
    bool detailed;
    bool visitors;     // needs the visitor set
    ScanColumn key1;
    ScanColumn key2;
    ScanColumn test;
    SortKind sort;
};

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
    const char* logMask = argv[1];
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const char* only = argc > 3 ? argv[3] : nullptr;

    const std::uint64_t total = logTotalSize(logMask);
    const std::uint32_t capacity = tallyCapacityFor(total);
    TallyTable table;
    if (!allocateTallyTable(&table, capacity)) {
        std::fprintf(stderr, "cannot allocate %u rows\n", capacity);
        return 1;
    }
    if (!only) {
        std::printf("logs: %llu bytes, table capacity %u rows\n", static_cast<unsigned long long>(total),
                    capacity);
        std::printf("%-22s %8s %9s %10s %9s %9s\n", "pass", "rows", "scan s", "MB/s", "sort s", "peak MB");
    }

    const LogFormat format = defaultW3cFormat();
    const Pass passes[] = {
        {"brief", "", false, false, {kDate, isDigitLead}, {kBytes, addBytes}, {}, kByKey},
        {"unique visitors", kPageExtensions, false, true, {kDate, visitorDate}, {kAddress, newVisitorIp},
         {kUrl, visitedPage}, kByKey},
        {"hourly", "", false, false, {kDate, isDigitLead}, {kTime, hourOfTime, true}, {}, kByKey},
        {"top files", "*", false, false, {kUrl, pageUrlFilter}, {}, {}, kByCount},
        {"top referers", "*", false, false, {kReferer, refererFilter}, {}, {}, kByCount},
        {"status codes", "", false, false, {kStatus}, {}, {}, kByCount},
        {"referers to pages", kPageExtensions, false, false, {kUrl, typeUrlFilter}, {kReferer, externalReferer, true},
         {}, kByCount},
        {"referers, detailed", kPageExtensions, true, false, {kUrl, typeUrlFilter}, {kReferer, externalReferer, true},
         {}, kByCount},
    };
    for (const Pass& pass : passes) {
        if (only && std::strcmp(only, pass.name) != 0) continue;
        double bestScan = 1e30;
        double bestSort = 1e30;
        int rows = 0;
        for (int run = 0; run < repeats; ++run) {
            FilterState filters;
            std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", pass.mask);
            filters.ignoreList = "/cgi-bin/;/admin/";
            filters.siteUrl = "http://www.example.com";
            filters.detailed = pass.detailed;
            if (pass.visitors && !createVisitorTable(&filters, capacity / 2 < 5000 ? 5000 : capacity / 2, 30))
                return 1;
            filters.visitorPageAhead = pass.visitors;
            const Clock::time_point scanStart = Clock::now();
            rows = scanLogs(&table, ScanInput{logMask, format, pass.key1, pass.key2, pass.test, &filters}).rows;
            const double scan = secondsSince(scanStart);
            const Clock::time_point sortStart = Clock::now();
            if (pass.sort == kByKey)
                sortByKey(&table);
            else
                sortByCount(&table);
            if (pass.detailed) {
                std::int32_t firstRows[512];
                collectDistinctKeys(table, firstRows, 512);
            }
            const double sort = secondsSince(sortStart);
            releaseFilterState(&filters);
            if (scan < bestScan) bestScan = scan;
            if (sort < bestSort) bestSort = sort;
        }
        std::printf("%-22s %8d %9.3f %10.0f %9.4f %9.1f\n", pass.name, rows, bestScan,
                    static_cast<double>(total) / bestScan / 1e6, bestSort,
                    static_cast<double>(peakResidentKiB()) / 1024.0);
        std::fflush(stdout);
    }
    freeTallyTable(&table);
    return 0;
}
