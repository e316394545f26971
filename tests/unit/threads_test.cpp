// The scan on threads against the scan on one thread: every report's scan over
// the logs fuzz corpus and over generated log sets with small tables (several
// files, a compressed and a damaged one among them, dates that tie, "#Fields:"
// lines that change the columns), which must give the same rows, counts, sums
// and errors; and the merge rule itself on cases worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../gzip_bytes.h"
#include "scan/filters.h"
#include "scan/tally.h"
#include "scan/visitors.h"
#include "scan_support.h"

namespace {

using scan_support::Row;
using scan_support::TempFolder;


// Everything a scan gives that a page may show.
struct Outcome {
    std::vector<Row> rows;
    int fileCount;
    std::vector<std::string> errors;  // path, code and damage of each
    std::uint64_t inflatedBytes;
    std::uint64_t byteTotal;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.rows.size() << " rows, " << outcome.fileCount << " files, " << outcome.errors.size()
         << " errors, " << outcome.inflatedBytes << " inflated, " << outcome.byteTotal << " bytes:";
    for (const Row& row : outcome.rows) *out << " " << row;
}

// One report's scan: its columns and its filter state.
struct ReportScan {
    const char* name;
    ScanColumn key1;
    ScanColumn key2;
    ScanColumn test;
    const char* extensionMask;
    bool detailed;
    int visitorDates;  // held dates of visitor sets; 0: none
    const char* robots;
};

// The W3C columns of the generated logs.
constexpr int kDate = 0, kTime = 1, kClient = 2, kUrl = 3, kStatus = 4, kBytes = 5, kReferer = 6, kAgent = 7;

LogFormat w3cFormat(bool autoColumns) {
    LogFormat format;
    format.autoColumns = autoColumns;
    roleColumn(format, ScanRole::kDate) = kDate;
    roleColumn(format, ScanRole::kTime) = kTime;
    roleColumn(format, ScanRole::kClient) = kClient;
    roleColumn(format, ScanRole::kUrl) = kUrl;
    roleColumn(format, ScanRole::kStatus) = kStatus;
    roleColumn(format, ScanRole::kBytes) = kBytes;
    roleColumn(format, ScanRole::kReferer) = kReferer;
    roleColumn(format, ScanRole::kUserAgent) = kAgent;
    return format;
}

const ReportScan kReportScans[] = {
    {"brief", {ScanRole::kDate, isDigitLead}, {ScanRole::kBytes, addBytes}, {}, "", false, 0, nullptr},
    {"unique visitors", {ScanRole::kDate, visitorDate}, {ScanRole::kClient, newVisitorIp},
     {ScanRole::kUrl, visitedPage}, ".htm;.html", false, 3, nullptr},
    {"unique visitors, many dates held", {ScanRole::kDate, visitorDate}, {ScanRole::kClient, newVisitorIp},
     {ScanRole::kUrl, visitedPage}, ".htm;.html", false, 30, nullptr},
    {"hourly", {ScanRole::kDate, isDigitLead}, {ScanRole::kTime, hourOfTime}, {}, "", false, 0, nullptr},
    {"top files", {ScanRole::kUrl, pageUrlFilter}, {}, {}, "*", false, 0, nullptr},
    {"top referers", {ScanRole::kReferer, refererFilter}, {}, {}, "*", false, 0, nullptr},
    {"status codes", {ScanRole::kStatus}, {}, {}, "", false, 0, nullptr},
    {"referers to pages", {ScanRole::kUrl, typeUrlFilter}, {ScanRole::kReferer, externalReferer}, {},
     ".htm;.html", false, 0, nullptr},
    {"referers to pages, detailed", {ScanRole::kUrl, typeUrlFilter}, {ScanRole::kReferer, externalReferer}, {},
     ".htm;.html", true, 0, nullptr},
    {"browsers without robots", {ScanRole::kUserAgent, agentFamily}, {}, {}, "", false, 0, "bot;crawl"},
    {"robots", {ScanRole::kUserAgent, robotAgent}, {}, {}, "", false, 0, nullptr},
};

// The rows a page can show: all used rows in table order; of a visitor scan
// the latest `visitorDates` dates, by key, as the page takes them.
std::vector<Row> shownRows(TallyTable& table, int visitorDates) {
    if (visitorDates > 0) sortByKey(&table);
    std::vector<Row> rows;
    for (std::uint32_t i = 0; i < table.capacity && tallyKey(table, table.rows[i].key1)[0]; ++i)
        rows.push_back({tallyKey(table, table.rows[i].key1), tallyKey(table, table.rows[i].key2),
                        table.rows[i].count});
    if (visitorDates > 0 && rows.size() > static_cast<std::size_t>(visitorDates))
        rows.erase(rows.begin(), rows.end() - visitorDates);
    return rows;
}

// With a `second` setup (one key column, the same extension mask) its
// table is counted in the same scan, its rows put into `secondRows`.
Outcome runScan(const std::string& mask, const LogFormat& format, const ReportScan& setup, std::uint32_t capacity,
                int threads, std::uint64_t rangeBytes, const DatePeriod& period = {},
                const ReportScan* second = nullptr, std::vector<Row>* secondRows = nullptr) {
    TallyTable table;
    EXPECT_TRUE(allocateTallyTable(&table, capacity));
    TallyTable secondTable;
    if (second) {
        EXPECT_TRUE(allocateTallyTable(&secondTable, capacity));
    }
    FilterState filters;
    std::snprintf(filters.extensionMask, sizeof filters.extensionMask, "%s", setup.extensionMask);
    filters.ignoreList = "/cgi-bin/;ignored";
    filters.siteUrl = "http://www.example.com";
    filters.robotList = "bot;crawl;spider";
    filters.detailed = setup.detailed;
    filters.visitorPageAhead = true;
    if (setup.visitorDates > 0) {
        EXPECT_TRUE(createVisitorTable(&filters, 5, setup.visitorDates));
    }
    ScanInput input{mask.c_str(), format, setup.key1, setup.key2, setup.test, &filters, setup.robots, period};
    input.threads = threads;
    input.rangeBytes = rangeBytes;
    if (second) {
        input.secondTable = &secondTable;
        input.secondKey = second->key1;
    }
    const ScanResult result = scanLogs(&table, input);
    Outcome outcome{shownRows(table, setup.visitorDates), result.fileCount, {}, result.inflatedBytes,
                    filters.byteTotal};
    if (second) {
        *secondRows = shownRows(secondTable, 0);
        freeTallyTable(&secondTable);
    }
    for (const LogFileError& error : result.errors)
        outcome.errors.push_back(error.path + " " + std::to_string(error.code) + " " + error.damage);
    releaseFilterState(&filters);
    freeTallyTable(&table);
    return outcome;
}

// Scans that count two tables in one pass: the first report's, with its
// robots and its extension mask, and the second's key column.
const struct {
    ReportScan first;
    ReportScan second;
} kTwoTableScans[] = {
    {kReportScans[4], kReportScans[5]},
    {{"top files without robots", {ScanRole::kUrl, pageUrlFilter}, {}, {}, "*", false, 0, "bot;crawl"},
     kReportScans[5]},
    {kReportScans[5], kReportScans[4]},
    {kReportScans[3], kReportScans[6]},
    {kReportScans[0], kReportScans[6]},
};

// Compares each scan of two tables, on one thread and on several, with the
// two scans of one table it stands for, each on one thread: each table as its
// own scan fills it, the files, errors and sums as either scan gives them.
void expectTwoTablesAsTwoScans(const std::string& mask, const LogFormat& format,
                               const std::vector<std::uint32_t>& capacities,
                               const std::vector<std::uint64_t>& rangeBytes, const DatePeriod& period) {
    for (const auto& scans : kTwoTableScans) {
        for (const std::uint32_t capacity : capacities) {
            const Outcome first = runScan(mask, format, scans.first, capacity, 1, kScanRangeMinBytes, period);
            ReportScan secondAlone = scans.second;
            secondAlone.robots = scans.first.robots;
            secondAlone.extensionMask = scans.first.extensionMask;
            Outcome second = runScan(mask, format, secondAlone, capacity, 1, kScanRangeMinBytes, period);
            for (const int threads : {1, 2, 3, 5}) {
                for (const std::uint64_t bytes : rangeBytes) {
                    SCOPED_TRACE(std::string(scans.first.name) + " and " + scans.second.name + ", capacity " +
                                 std::to_string(capacity) + ", " + std::to_string(threads) + " threads, ranges of " +
                                 std::to_string(bytes));
                    std::vector<Row> secondRows;
                    const Outcome both =
                        runScan(mask, format, scans.first, capacity, threads, bytes, period, &scans.second, &secondRows);
                    EXPECT_EQ(both, first);
                    Outcome secondOfBoth = both;
                    secondOfBoth.rows = secondRows;
                    second.byteTotal = first.byteTotal;  // the sum is the first table's filter's
                    EXPECT_EQ(secondOfBoth, second);
                }
            }
        }
    }
}

// Compares every setup's scan on threads with its scan on one thread, and
// the scans of two tables with the scans of one.
void expectSameOnThreads(const std::string& mask, const LogFormat& format, const std::vector<std::uint32_t>& capacities,
                         const std::vector<std::uint64_t>& rangeBytes, const DatePeriod& period = {}) {
    expectTwoTablesAsTwoScans(mask, format, capacities, rangeBytes, period);
    for (const ReportScan& setup : kReportScans) {
        for (const std::uint32_t capacity : capacities) {
            const Outcome single = runScan(mask, format, setup, capacity, 1, kScanRangeMinBytes, period);
            for (const int threads : {2, 3, 5}) {
                for (const std::uint64_t bytes : rangeBytes) {
                    SCOPED_TRACE(std::string(setup.name) + ", capacity " + std::to_string(capacity) + ", " +
                                 std::to_string(threads) + " threads, ranges of " + std::to_string(bytes));
                    EXPECT_EQ(runScan(mask, format, setup, capacity, threads, bytes, period), single);
                }
            }
        }
    }
}

// A generated line: a few dates (one in two letter cases, so that they tie as
// one row), hours, clients, pages and images in changing letter case, ignored
// URLs, referers from the site and outside, robots and browsers.
std::string randomLine(std::mt19937& random) {
    static const char* const dates[] = {"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-0x", "2024-01-0X",
                                        "2023-12-31", "2024-02-10", "2024-01-1", "junk"};
    static const char* const urls[] = {"/", "/a.htm", "/A.HTM", "/b.html?q=1", "/c.gif", "/d.jpg", "/cgi-bin/x",
                                       "/e.htm", "/f", "-", "/ignored/g.htm"};
    static const char* const referers[] = {"-", "http://www.example.com/a.htm", "http://other.example/",
                                           "http://OTHER.example/", "http://third.example/p?x=1", "http://x.example/"};
    static const char* const agents[] = {"Mozilla/5.0+Firefox/120", "Googlebot/2.1", "curl/8.0",
                                         "Mozilla/5.0+Chrome/120+Safari/537", "-", "SomeCrawler"};
    const auto pick = [&](const auto& list) { return list[random() % (sizeof list / sizeof list[0])]; };
    std::string line = pick(dates);
    line += " " + std::to_string(random() % 3 + 9) + ":00:00";
    line += " 10.0.0." + std::to_string(random() % 9);
    line += std::string(" ") + pick(urls) + " " + (random() % 4 ? "200" : "404") + " " +
            std::to_string(random() % 5000) + " " + pick(referers) + " " + pick(agents);
    return line;
}

std::string randomLog(std::mt19937& random, int lines) {
    std::string log;
    for (int n = 0; n < lines; ++n) {
        const int kind = static_cast<int>(random() % 40);
        if (kind == 0)
            log += "#Software: generated";
        else if (kind == 1)
            log += "";
        else if (kind == 2)
            log += "2024-01-02 10:00:00";  // ends before most columns
        else
            log += randomLine(random);
        log += random() % 7 == 0 ? "\r\n" : "\n";
    }
    return log;
}

// A log set of several files: plain ones, a compressed one, a damaged
// compressed one, a directory that does not open, and a last line without its LF.
std::string writeLogSet(const TempFolder& folder, std::mt19937& random) {
    folder.write("a.log", randomLog(random, 300));
    folder.write("b.log", randomLog(random, 40));
    folder.write("c.log", gzipMember(randomLog(random, 120)));
    const std::string damaged = gzipMember(randomLog(random, 200));
    folder.write("d.log", damaged.substr(0, damaged.size() / 2));
    std::filesystem::create_directory(folder.file("e.log"));
    folder.write("f.log", randomLog(random, 500) + "2024-01-03 10:00:00 10.0.0.1 /a.htm 200 5 - unfinished");
    return folder.file("*.log");
}

TEST(ScanOnThreads, GivesTheRowsOfOneThreadOnGeneratedLogSets) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TempFolder folder;
        const std::string mask = writeLogSet(folder, random);
        expectSameOnThreads(mask, w3cFormat(false), {4, 7, 40, 4000}, {1, 97, 2000});
    }
}

// A compressed file whose data passes its bound is one range as well: its
// lines up to the bound count, and its damage is told once, as on one thread.
TEST(ScanOnThreads, EndsACompressedFileAtItsBoundAsOneThreadDoes) {
    std::mt19937 random(7);
    TempFolder folder;
    folder.write("a.log", randomLog(random, 300));
    folder.write("b.log", gzipMember(randomLog(random, 20) + std::string(1 << 20, '\0') + randomLog(random, 20)));
    folder.write("c.log", randomLog(random, 300));
    const std::string mask = folder.file("*.log");
    const Outcome single = runScan(mask, w3cFormat(false), kReportScans[0], 4000, 1, kScanRangeMinBytes, {});
    EXPECT_EQ(single.errors,
              std::vector<std::string>{folder.file("b.log") + " 0 its data inflates to more than 500 times the file's size"});
    expectSameOnThreads(mask, w3cFormat(false), {4, 4000}, {1, 500});
}

// A period drops lines inside every range, and whole files before the ranges
// are made: here one before the period and one after it, plain and compressed.
TEST(ScanOnThreads, GivesTheRowsOfOneThreadForAPeriod) {
    std::mt19937 random(11);
    TempFolder folder;
    const std::string mask = writeLogSet(folder, random);
    std::string before;
    std::string after;
    for (int n = 0; n < 200; ++n) {
        before += "2023-12-31 10:00:0" + std::to_string(n % 10) + " 10.0.0." + std::to_string(n % 7) + " /p.htm 200 7 - Firefox\n";
        after += "2024-01-09 10:00:0" + std::to_string(n % 10) + " 10.0.0." + std::to_string(n % 5) + " /q.htm 200 9 - Firefox\n";
    }
    folder.write("0-before.log", before);
    folder.write("9-after.log", gzipMember(after));
    const struct {
        const char* from;
        const char* to;
    } periods[] = {{"2024-01-02", "2024-01-02"}, {"2024-01-02", ""}, {"", "2024-01-01"}, {"2023-12-31", "2024-01-09"}};
    for (const auto& bounds : periods) {
        SCOPED_TRACE(std::string("period ") + bounds.from + " to " + bounds.to);
        DatePeriod period;
        std::snprintf(period.from, sizeof period.from, "%s", bounds.from);
        std::snprintf(period.to, sizeof period.to, "%s", bounds.to);
        expectSameOnThreads(mask, w3cFormat(false), {4, 4000}, {1, 500}, period);
    }
}

// Other formats take the formatted line scan: combined lines, a time offset,
// and "#Fields:" lines, which here change the columns in the middle of a file.
TEST(ScanOnThreads, GivesTheRowsOfOneThreadInEveryFormat) {
    std::mt19937 random(7);
    TempFolder folder;
    const char* const heads[] = {
        "#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(Referer) cs(User-Agent)",
        "#Fields: time date cs-uri-stem c-ip sc-bytes sc-status cs(User-Agent) cs(Referer)",
        "#Fields: date cs-uri-stem"};
    for (int file = 0; file < 3; ++file) {
        std::string fields;
        for (int part = file; part < file + 4; ++part)
            fields += std::string(heads[part % 3]) + "\n" + randomLog(random, 60);
        folder.write("w3c-fields-" + std::to_string(file) + ".log", fields);
    }
    expectSameOnThreads(folder.file("w3c-fields-*.log"), w3cFormat(true), {4, 40, 4000}, {1, 300});

    std::string combined;
    for (int n = 0; n < 400; ++n) {
        const int day = static_cast<int>(random() % 4 + 1);
        combined += "10.0.0." + std::to_string(random() % 9) + " - - [0" + std::to_string(day) +
                    "/Jan/2024:23:" + std::to_string(random() % 50 + 10) + ":00 +0000] \"GET /" +
                    std::string(random() % 2 ? "a.htm" : "B.gif") + " HTTP/1.1\" " + (random() % 3 ? "200" : "304") +
                    " " + std::to_string(random() % 900) + " \"http://r" + std::to_string(random() % 5) +
                    ".example/\" \"" + (random() % 4 ? "Firefox/120" : "Googlebot/2.1") + "\"\n";
    }
    const std::string combinedMask = folder.write("combined.log", combined);
    LogFormat format;
    format.kind = LogKind::kCombined;
    expectSameOnThreads(combinedMask, format, {4, 4000}, {1, 500});
    format.offsetMinutes = 90;
    expectSameOnThreads(combinedMask, format, {4, 4000}, {1, 500});
}

// "#Fields:" lines in the orders a file may switch between: the configured
// one, another, one without most roles, and one that names none.
const char* const kFieldsLines[] = {
    "#Fields: date time c-ip cs-uri-stem sc-status sc-bytes cs(Referer) cs(User-Agent)",
    "#Fields: time date cs-uri-stem c-ip sc-bytes sc-status cs(User-Agent) cs(Referer)",
    "#Fields: date cs-uri-stem",
    "#Fields:",
};

// A generated log whose header blocks, each with one of kFieldsLines, stand
// anywhere; `heads` blocks, the first at the start when `headFirst`.
std::string randomFieldsLog(std::mt19937& random, int lines, int heads, bool headFirst) {
    std::vector<int> at;
    if (headFirst) at.push_back(0);
    while (static_cast<int>(at.size()) < heads) at.push_back(static_cast<int>(random() % lines));
    std::sort(at.begin(), at.end());
    std::string log;
    std::size_t next = 0;
    for (int n = 0; n < lines; ++n) {
        for (; next < at.size() && at[next] == n; ++next)
            log += std::string("#Software: generated\n#Version: 1.0\n") +
                   kFieldsLines[random() % (sizeof kFieldsLines / sizeof kFieldsLines[0])] + "\n";
        log += randomLine(random) + (random() % 7 == 0 ? "\r\n" : "\n");
    }
    return log;
}

// Ranges begin anywhere among the header blocks: each range must read its
// lines with the columns of the last "#Fields:" line before it, in its own
// file, compressed files and files whose only head opens them included.
TEST(ScanOnThreads, GivesTheRowsOfOneThreadWithFieldsLinesAnywhere) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TempFolder folder;
        folder.write("a.log", randomFieldsLog(random, 400, 6, false));
        folder.write("b.log", randomFieldsLog(random, 300, 1, true));
        folder.write("c.log", gzipMember(randomFieldsLog(random, 200, 3, true)));
        folder.write("d.log", randomFieldsLog(random, 500, 12, true));
        expectSameOnThreads(folder.file("*.log"), w3cFormat(true), {4, 40, 4000}, {1, 97, 700});
    }
}

// A file cut in two whose second "#Fields:" line is the last line before the
// cut, the first after it, or the second after it: every line is counted by
// the columns in force where it stands.
TEST(ScanOnThreads, ReadsTheLinesAroundACutByTheirOwnFieldsLine) {
    const std::string head = "#Fields: cs-uri-stem c-ip\n";
    const std::string change = "#Fields: c-ip cs-uri-stem\n";
    const std::string before = "/a 1.1.1.1\n";
    const std::string after = "1.1.1.2 /b\n";
    constexpr int kBefore = 40, kAfter = 20;
    struct Case {
        const char* name;
        int beforeBehindCut;  // lines of `before` that follow the cut
        bool changeBeforeCut;
    } cases[] = {{"the change ends the first range", 0, true},
                 {"the change begins the second range", 0, false},
                 {"one line of the old columns after the cut", 1, false}};
    LogFormat format;
    format.autoColumns = true;
    roleColumn(format, ScanRole::kUrl) = 1;  // not the head's: a range inside the file must not start with it
    const ReportScan setup{"top", {ScanRole::kUrl}, {}, {}, "", false, 0, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string first = head;
        for (int n = 0; n < kBefore - c.beforeBehindCut; ++n) first += before;
        if (c.changeBeforeCut) first += change;
        std::string second;
        for (int n = 0; n < c.beforeBehindCut; ++n) second += before;
        if (!c.changeBeforeCut) second += change;
        for (int n = 0; n < kAfter; ++n) second += after;
        // Two ranges of a file of 2 * (first's length - 1) bytes meet after the LF that ends `first`.
        const std::size_t size = 2 * (first.size() - 1);
        ASSERT_LT(first.size() + second.size() + 2, size);
        second += "#" + std::string(size - first.size() - second.size() - 2, 'x') + "\n";
        TempFolder folder;
        folder.write("a.log", first + second);
        ASSERT_EQ(std::filesystem::file_size(folder.file("a.log")), size);
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Outcome outcome = runScan(folder.file("*.log"), format, setup, 4000, threads, 1);
            EXPECT_EQ(outcome.rows, (std::vector<Row>{{"/a", "", kBefore}, {"/b", "", kAfter}}));
        }
    }
}

std::string growingLog;             // the file the filter below lengthens
std::atomic<bool> growingDone{false};

// Accepts every URL, and on its first call appends lines of other columns to the log.
int growLogOnce(char*, FilterState*) {
    if (!growingDone.exchange(true)) {
        std::string more = "#Fields: c-ip cs-uri-stem\n";
        for (int n = 0; n < 200; ++n) more += "1.1.1.9 /grown\n";
        std::ofstream(growingLog, std::ios::binary | std::ios::app) << more;
    }
    return 1;
}

// A log that grows while it is scanned is read to the size it had when the
// scan began, in every range: the lines and the "#Fields:" line added are not.
TEST(ScanOnThreads, ReadsAGrowingFileToItsSizeAtTheStart) {
    TempFolder folder;
    std::mt19937 random(5);
    growingLog = folder.file("a.log");
    const std::string log = randomFieldsLog(random, 600, 5, true);
    LogFormat format = w3cFormat(true);
    const ReportScan setup{"grown", {ScanRole::kUrl, growLogOnce}, {}, {}, "", false, 0, nullptr};
    std::vector<Outcome> outcomes;
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        folder.write("a.log", log);
        growingDone = false;
        outcomes.push_back(runScan(growingLog, format, setup, 4000, threads, 64));
        EXPECT_TRUE(growingDone);
        EXPECT_GT(std::filesystem::file_size(growingLog), log.size());
        EXPECT_EQ(outcomes.back(), outcomes.front());
    }
    for (const Row& row : outcomes.front().rows) EXPECT_NE(row.key1, "/grown");
}

TEST(ScanOnThreads, GivesTheRowsOfOneThreadOnTheFuzzCorpus) {
    const std::filesystem::path corpus = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/fuzz/corpus/logs";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        TempFolder folder;
        std::filesystem::copy_file(entry.path(), folder.file("x.log"));
        expectSameOnThreads(folder.file("x.log"), w3cFormat(false), {4, 4000}, {1, 64});
    }
    EXPECT_GT(files, 0);
}

// The cases of the merge rule worked by hand, each file one range of its own;
// the table holds 4 rows. The single scan's table is full after the fourth
// new pair and drops every pair new after that.
TEST(ScanOnThreads, MergesPartialTablesByTheFirstSeenRule) {
    struct Case {
        const char* name;
        const char* second;  // the second file; the first is a a B c
        std::vector<Row> rows;
    } cases[] = {
        // d takes the last row; e finds the table full and is dropped; b adds to B's row.
        {"a partial that fits", "d\ne\nb\nb\n", {{"a", "", 2}, {"B", "", 3}, {"c", "", 1}, {"d", "", 1}}},
        // The partial fills with d e f g and drops h: the range is scanned again,
        // and only d finds room.
        {"a partial that fills", "d\ne\nf\ng\nh\nb\n", {{"a", "", 2}, {"B", "", 2}, {"c", "", 1}, {"d", "", 1}}},
        // Pairs the merged table has already count however full it is.
        {"only known pairs", "c\nC\na\nc\n", {{"a", "", 3}, {"B", "", 1}, {"c", "", 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("1.log", "a\na\nB\nc\n");
        const std::string second = folder.write("2.log", c.second);
        const std::uint64_t rangeBytes = 8;  // each file one range, and the set large enough for threads
        ASSERT_GE(std::filesystem::file_size(second), rangeBytes);
        LogFormat format;
        roleColumn(format, ScanRole::kUrl) = 0;
        const ReportScan setup{"top", {ScanRole::kUrl}, {}, {}, "", false, 0, nullptr};
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Outcome outcome = runScan(folder.file("*.log"), format, setup, 4, threads, rangeBytes);
            EXPECT_EQ(outcome.rows, c.rows);
            EXPECT_EQ(outcome.fileCount, 2);
        }
    }
}

// The visitors of a date seen in several ranges are joined: an address counts
// once whichever ranges it is in, and no more than the capacity count.
TEST(ScanOnThreads, JoinsTheVisitorsOfADateAcrossRanges) {
    TempFolder folder;
    folder.write("1.log", "2024-01-01 1.1.1.1 /a.htm\n2024-01-01 1.1.1.2 /a.htm\n2024-01-02 1.1.1.1 /a.htm\n");
    folder.write("2.log", "2024-01-01 1.1.1.2 /b.htm\n2024-01-02 1.1.1.3 /a.htm\n2024-01-01 1.1.1.3 /a.htm\n");
    folder.write("3.log", "2024-01-01 1.1.1.4 /a.htm\n2024-01-01 1.1.1.5 /a.htm\n2024-01-03 1.1.1.1 /a.gif\n"
                          "2024-01-01 1.1.1.6 /a.htm\n2024-01-02 1.1.1.3 /a.htm\n");
    LogFormat format;
    roleColumn(format, ScanRole::kDate) = 0;
    roleColumn(format, ScanRole::kClient) = 1;
    roleColumn(format, ScanRole::kUrl) = 2;
    const ReportScan setup{"unique", {ScanRole::kDate, visitorDate}, {ScanRole::kClient, newVisitorIp},
                      {ScanRole::kUrl, visitedPage}, ".htm", false, 30, nullptr};
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // The capacity of 5 addresses per date stops 2024-01-01 at 5 of its 6.
        const Outcome outcome = runScan(folder.file("*.log"), format, setup, 4000, threads, 16);
        EXPECT_EQ(outcome.rows, (std::vector<Row>{{"2024-01-01", "", 5}, {"2024-01-02", "", 2}}));
    }
}

// Dates that fall out of the held ones keep their rows in the table. Here,
// with 3 dates held and 4 rows, 01 to 04 fill the table, 04 pushing 01 out and
// 05 pushing 02 out; 05 is held but finds no row, so the page shows 02 to 04.
TEST(ScanOnThreads, LeavesARowlessDateAsOneThreadLeavesIt) {
    TempFolder folder;
    for (int day = 1; day <= 5; ++day)
        folder.write(std::to_string(day) + ".log", "2024-01-0" + std::to_string(day) + " 1.1.1.1 /a.htm\n");
    LogFormat format;
    roleColumn(format, ScanRole::kDate) = 0;
    roleColumn(format, ScanRole::kClient) = 1;
    roleColumn(format, ScanRole::kUrl) = 2;
    const ReportScan setup{"unique", {ScanRole::kDate, visitorDate}, {ScanRole::kClient, newVisitorIp},
                           {ScanRole::kUrl, visitedPage}, ".htm", false, 3, nullptr};
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Outcome outcome = runScan(folder.file("*.log"), format, setup, 4, threads, 26);
        EXPECT_EQ(outcome.rows,
                  (std::vector<Row>{{"2024-01-02", "", 1}, {"2024-01-03", "", 1}, {"2024-01-04", "", 1}}));
    }
}

std::mutex threadsSeenLock;
std::set<std::thread::id> threadsSeen;

int noteThread(char*, FilterState*) {
    std::lock_guard<std::mutex> held(threadsSeenLock);
    threadsSeen.insert(std::this_thread::get_id());
    return 1;
}

// Small logs stay on the calling thread; cut into small ranges, the lines are
// scanned by worker threads (how many of them get a range is the system's
// affair), a W3C file whose only "#Fields:" lines open it too.
TEST(ScanOnThreads, UsesThreadsOnlyForLogsOfTwoRangesOrMore) {
    TempFolder folder;
    std::mt19937 random(3);
    const std::string log = randomLog(random, 2000);
    const std::string mask = folder.write("a.log", log);
    const std::string fieldsMask = folder.write("fields.log", "#Version: 1.0\n" + std::string(kFieldsLines[1]) +
                                                                  "\n#Date: 2024-01-01\n" + log);
    const ReportScan setup{"noted", {ScanRole::kDate, noteThread}, {}, {}, "", false, 0, nullptr};
    struct Case {
        int threads;
        std::uint64_t rangeBytes;
        bool fieldsHead;
        bool onWorkers;
    } cases[] = {{4, kScanRangeMinBytes, false, false}, {1, 64, false, false}, {4, 64, false, true},
                 {4, 64, true, true}};
    for (const Case& c : cases) {
        threadsSeen.clear();
        runScan(c.fieldsHead ? fieldsMask : mask, w3cFormat(c.fieldsHead), setup, 4000, c.threads, c.rangeBytes);
        SCOPED_TRACE(std::to_string(c.threads) + " threads, ranges of " + std::to_string(c.rangeBytes) +
                     (c.fieldsHead ? ", a head of \"#Fields:\"" : ""));
        EXPECT_FALSE(threadsSeen.empty());
        EXPECT_EQ(threadsSeen.count(std::this_thread::get_id()), c.onWorkers ? 0u : 1u);
        if (!c.onWorkers) {
            EXPECT_EQ(threadsSeen.size(), 1u);
        }
    }
}

}  // namespace
