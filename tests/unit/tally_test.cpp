// The tally table and the scan pass, checked against the table's defining
// procedure written out literally here: a scan that walks the used rows for
// every line; and scans that run inside one another without meeting.
#include "scan/tally.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"
#include "scan/fields.h"
#include "scan/logfiles.h"
#include "scan_support.h"

// Found by argument lookup, so outside the anonymous namespace.
bool operator==(const LogFileError& a, const LogFileError& b) { return a.path == b.path && a.code == b.code; }

std::ostream& operator<<(std::ostream& out, const LogFileError& error) {
    return out << "(" << error.path << ", " << error.code << ")";
}

namespace {

using scan_support::fillTable;
using scan_support::Row;
using scan_support::TempFolder;
using scan_support::usedRows;



// A column of a W3C scan by its field number.
struct Column {
    int field = kNoColumn;
    FieldFilter filter = nullptr;
};

// A scan of the logs `mask` names, fields split by spaces, without filter
// state: the columns read the date, time and client roles at their fields.
ScanResult scan(TallyTable& table, const std::string& mask, Column key1, Column key2 = {}, Column test = {}) {
    LogFormat format;
    roleColumn(format, ScanRole::kDate) = key1.field;
    roleColumn(format, ScanRole::kTime) = key2.field;
    roleColumn(format, ScanRole::kClient) = test.field;
    return scanLogs(&table, ScanInput{mask.c_str(), format, {ScanRole::kDate, key1.filter},
                                      {ScanRole::kTime, key2.filter}, {ScanRole::kClient, test.filter}, nullptr});
}

// Filters that count their calls, so that the order and the conditions of the
// calls can be compared as well as their effect.
int callsA = 0, callsB = 0, callsC = 0;

int rejectLeadingZ(char* field, FilterState*) {  // accepts all but texts that begin with z or Z
    ++callsA;
    return field[0] == 'z' || field[0] == 'Z' ? 0 : 1;
}

int cutAtDot(char* field, FilterState*) {  // keeps the text before its first '.', which may be nothing
    ++callsB;
    char* dot = std::strchr(field, '.');
    if (dot) *dot = '\0';
    return 2;
}

int rejectDash(char* field, FilterState*) {
    ++callsC;
    return std::strchr(field, '-') ? -1 : 1;
}

// The scan pass as its procedure reads: every line of every file through
// readLogLine and extractField, and a walk from row 0 for every counted line.
// Returns the used rows; the files met and those that did not open go into
// *files and *errors.
int literalScan(std::vector<Row>& table, std::uint32_t capacity, const std::string& mask, int column1,
                FieldFilter filter1, int column2, FieldFilter filter2, int column3, FieldFilter filter3,
                int* fileCount, std::vector<LogFileError>* errors) {
    table.clear();
    if (filter3 == nullptr) column3 = -1;
    *fileCount = 0;
    char path[2048];
    static char line[16384];
    static LogLineReader reader;
    char fields[3][2048];
    LogFileSet files{mask.c_str()};
    while (nextLogFile(&files, path, 2047) > 0) {
        int error = -1;
        const FileHandle file = openLogFile(&reader, path, &error);
        if (file != kInvalidFile) {
            rewindLogFile(&reader, file);
            while (readLogLine(&reader, file, line, 16383) != -1) {
                if (line[0] == '#') continue;
                if (extractField(line, ' ', column1, fields[0], 2047) < 1) continue;
                if (filter1 && (filter1(fields[0], nullptr) < 1 || !fields[0][0])) continue;
                if (column2 >= 0) {
                    if (extractField(line, ' ', column2, fields[1], 2047) < 1) continue;
                    if (filter2 && filter2(fields[1], nullptr) < 1) continue;
                } else {
                    fields[1][0] = '\0';
                }
                if (column3 >= 0) {
                    if (extractField(line, ' ', column3, fields[2], 2047) < 1) continue;
                    if (filter3(fields[2], nullptr) < 1) continue;
                }
                fields[0][254] = fields[1][254] = '\0';
                std::size_t k = 0;
                for (; k < table.size(); ++k)
                    if (compareNoCase(table[k].key1.c_str(), fields[0]) == 0 &&
                        compareNoCase(table[k].key2.c_str(), fields[1]) == 0)
                        break;
                if (k < table.size())
                    ++table[k].count;
                else if (table.size() < capacity)
                    table.push_back({fields[0], fields[1], 1});
            }
            closeFile(file);
        } else {
            errors->push_back({path, error});
        }
        ++*fileCount;
    }
    return static_cast<int>(table.size());
}

// Random log text whose fields are short words in changing letter case, with
// comment lines, doubled separators, tabs, query parts and long shared prefixes.
std::string randomLog(std::mt19937& random, int lines) {
    static const char* const words[] = {"a",  "A",      "b", "B",    "ab", "aB", "Ab",   "z1",  "Z1",
                                        "-",  "x.htm",  "X.HTM", "c.d", ".e", "q-r", "\xA8\xE6", "\xB8\xC6", "e?x"};
    const std::string prefix(254, 'p');
    std::string log;
    for (int n = 0; n < lines; ++n) {
        const int kind = static_cast<int>(random() % 20);
        if (kind == 0) log += "#Fields: a b c";
        if (kind == 1) log += "   ";
        const int fields = static_cast<int>(random() % 5);
        for (int f = 0; f < fields; ++f) {
            if (f) log += random() % 8 == 0 ? "  " : random() % 8 == 0 ? "\t" : " ";
            if (random() % 25 == 0)
                log += prefix + static_cast<char>('a' + random() % 3) + "tail";
            else
                log += words[random() % (sizeof words / sizeof words[0])];
        }
        log += random() % 6 == 0 ? "\r\n" : "\n";
    }
    return log;
}

struct ScanSetup {
    int column1;
    FieldFilter filter1;
    int column2;
    FieldFilter filter2;
    int column3;
    FieldFilter filter3;
};

TEST(ScanLogs, CountsWhatTheWalkOfUsedRowsCounts) {
    const ScanSetup setups[] = {
        {0, nullptr, kNoColumn, nullptr, kNoColumn, nullptr},
        {0, rejectLeadingZ, 1, cutAtDot, kNoColumn, nullptr},
        {1, cutAtDot, 0, nullptr, 2, rejectDash},
        {2, nullptr, 0, rejectLeadingZ, 1, nullptr},  // a third column without filter is not looked at
        {3, rejectLeadingZ, 3, cutAtDot, 0, rejectDash},
    };
    std::mt19937 random(5);
    TempFolder folder;
    mkdir(folder.file("m.log").c_str(), 0700);  // matches the mask but cannot be opened
    const std::string mask = folder.path + "/*.log";
    TallyTable table;
    for (std::uint32_t capacity : {4u, 6u, 13u, 4000u}) {
        ASSERT_TRUE(allocateTallyTable(&table, capacity));
        for (int trial = 0; trial < 12; ++trial) {
            folder.write("a.log", randomLog(random, 300));
            folder.write("z.log", randomLog(random, 200));
            const ScanSetup& s = setups[trial % (sizeof setups / sizeof setups[0])];
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", trial " + std::to_string(trial));

            std::vector<Row> expected;
            int expectedFiles = 0;
            std::vector<LogFileError> expectedErrors;
            callsA = callsB = callsC = 0;
            const int expectedUsed = literalScan(expected, capacity, mask, s.column1, s.filter1, s.column2,
                                                 s.filter2, s.column3, s.filter3, &expectedFiles, &expectedErrors);
            const int expectedCalls[] = {callsA, callsB, callsC};

            callsA = callsB = callsC = 0;
            const ScanResult result =
                scan(table, mask, {s.column1, s.filter1}, {s.column2, s.filter2}, {s.column3, s.filter3});
            EXPECT_EQ(result.rows, expectedUsed);
            EXPECT_EQ(result.fileCount, expectedFiles);
            EXPECT_EQ(result.fileCount, 3);
            EXPECT_EQ(result.errors, expectedErrors);
            EXPECT_EQ(result.errors, (std::vector<LogFileError>{{folder.file("m.log"), EISDIR}}));
            EXPECT_EQ(usedRows(table), expected);
            EXPECT_EQ((std::vector<int>{callsA, callsB, callsC}),
                      std::vector<int>(expectedCalls, expectedCalls + 3));
        }
        freeTallyTable(&table);
    }
}

// A filter that runs a whole scan of another log into another table each time
// it is called: neither scan may see the other's reader, index, fields or rows.
struct NestedScan {
    TallyTable table;
    std::string mask;
    std::vector<Row> rows;  // what the inner scan left, each time the same
    int calls = 0;
};
NestedScan* nested = nullptr;

int scanInside(char* field, FilterState*) {
    ++nested->calls;
    scan(nested->table, nested->mask, {1}, {0});
    nested->rows = usedRows(nested->table);
    return field[0] == 'x' ? 0 : 1;
}

TEST(ScanLogs, AScanInsideAFilterLeavesTheOuterScanAsItWas) {
    TempFolder folder;
    std::string outerLog, innerLog;
    for (int i = 0; i < 300; ++i) outerLog += "/o" + std::to_string(i % 7) + (i % 3 ? " y\n" : " x\n");
    // Appended piece by piece: GCC 12 at -O3 warns falsely on "a" + a string.
    for (int i = 0; i < 50; ++i)
        innerLog.append("a").append(std::to_string(i % 5)).append(" B").append(std::to_string(i % 2)).append("\n");
    const std::string outerMask = folder.write("outer.log", outerLog);
    NestedScan inner;
    inner.mask = folder.write("inner.log", innerLog);
    ASSERT_TRUE(allocateTallyTable(&inner.table, 4000));
    TallyTable alone;
    ASSERT_TRUE(allocateTallyTable(&alone, 4000));
    scan(alone, outerMask, {0}, {1}, {});
    const std::vector<Row> outerAlone = usedRows(alone);
    scan(alone, inner.mask, {1}, {0});
    const std::vector<Row> innerAlone = usedRows(alone);

    // The outer scan tests column 1 with the nesting filter, which rejects "x".
    nested = &inner;
    TallyTable outer;
    ASSERT_TRUE(allocateTallyTable(&outer, 4000));
    const ScanResult result = scan(outer, outerMask, {0}, {}, {1, scanInside});
    nested = nullptr;
    EXPECT_EQ(inner.calls, 300);
    EXPECT_EQ(inner.rows, innerAlone);
    EXPECT_EQ(result.rows, 7);
    std::vector<Row> expected;
    for (const Row& row : outerAlone)
        if (row.key2 == "y") expected.push_back({row.key1, "", row.count});
    EXPECT_EQ(usedRows(outer), expected);
    freeTallyTable(&outer);
    freeTallyTable(&alone);
    freeTallyTable(&inner.table);
}

TEST(ScanLogs, CaseVariantsShareTheFirstLinesRowAndAFullTableDropsNewPairs) {
    TempFolder folder;
    std::string log = "#/a.htm\n/a.htm\n/A.HTM x\n/a.htm\n";
    for (int i = 0; i < 4000; ++i) log += "/k" + std::to_string(i) + "\n";
    log += "/A.htm\n";
    const std::string mask = folder.write("one.log", log);
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 4000));
    EXPECT_EQ(scan(table, mask, {0}).rows, 4000);
    const std::vector<Row> rows = usedRows(table);
    EXPECT_EQ(rows[0], (Row{"/a.htm", "", 4}));
    EXPECT_EQ(rows[1], (Row{"/k0", "", 1}));
    EXPECT_EQ(rows.back(), (Row{"/k3998", "", 1}));  // /k3999 found the table full

    // A second scan starts from a clear table.
    folder.write("one.log", "b c\nB C\n");
    EXPECT_EQ(scan(table, mask, {0}, {1}).rows, 1);
    EXPECT_EQ(usedRows(table), (std::vector<Row>{{"b", "c", 2}}));
    freeTallyTable(&table);
}

// Keys are hashed and compared eight bytes at a time: pairs that differ, or
// differ only in letter case, in their last byte or across the two keys, at
// lengths around a word's, are told apart or share a row as the comparison says.
TEST(ScanLogs, KeysOfEveryLengthAroundAWordMatchOnlyTheirCaseVariants) {
    struct Case {
        const char* lines;
        std::vector<Row> rows;
    } cases[] = {
        {"abcdefg x\nabcdefG X\nabcdefh x\n", {{"abcdefg", "x", 2}, {"abcdefh", "x", 1}}},
        {"abcdefgh\nABCDEFGH\nabcdefgi\n", {{"abcdefgh", "", 2}, {"abcdefgi", "", 1}}},
        {"abcdefghi\nabcdefghI\nabcdefghj\nabcdefgh\n",
         {{"abcdefghi", "", 2}, {"abcdefghj", "", 1}, {"abcdefgh", "", 1}}},
        {"abcdefghijklmno\nabcdefghijklmnO\nabcdefghijklmnop\nabcdefghijklmnoP\n",
         {{"abcdefghijklmno", "", 2}, {"abcdefghijklmnop", "", 2}}},
        // Cyrillic letters fold byte by byte, here in the last word of each key.
        {"/\xB8\xC6 r\xE0\n/\xA8\xE6 R\xC0\n/\xA8\xE6 R\xC1\n",
         {{"/\xB8\xC6", "r\xE0", 2}, {"/\xA8\xE6", "R\xC1", 1}}},
        {"ab c\na bc\nab c\n", {{"ab", "c", 2}, {"a", "bc", 1}}},
        {"abcdefgh ijklmnop\nabcdefghi jklmnop\nABCDEFGH IJKLMNOP\n",
         {{"abcdefgh", "ijklmnop", 2}, {"abcdefghi", "jklmnop", 1}}},
    };
    TempFolder folder;
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 4000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string mask = folder.write("one.log", c.lines);
        scan(table, mask, {0}, c.rows[0].key2.empty() ? Column{} : Column{1});
        EXPECT_EQ(usedRows(table), c.rows);
    }
    freeTallyTable(&table);
}

// Thousands of long pairs, each met again in other letter case, fill the key
// store many times over its first block; every row keeps its first line's texts.
TEST(ScanLogs, LongKeysKeepTheirTextsWhileTheStoreGrows) {
    TempFolder folder;
    const std::string tail(250, 'q');  // past kKeyLimit: the keys are cut
    const auto url = [&](int i) { return "/Page" + std::to_string(i) + tail; };
    const auto referer = [&](int i) { return "http://r" + std::to_string(i) + tail; };
    std::string log;
    for (int i = 0; i < 3000; ++i) log += url(i) + " " + referer(i) + "\n";
    for (int i = 0; i < 3000; ++i)
        log += "/PAGE" + std::to_string(i) + tail + " HTTP://R" + std::to_string(i) + tail + "\n";
    const std::string mask = folder.write("one.log", log);
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 4000));
    EXPECT_EQ(scan(table, mask, {0}, {1}).rows, 3000);
    const std::vector<Row> rows = usedRows(table);
    ASSERT_EQ(rows.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i], (Row{url(i).substr(0, kKeyLimit), referer(i).substr(0, kKeyLimit), 2}));
    }
    freeTallyTable(&table);
    EXPECT_STREQ(tallyKey(table, 0), "");  // an absent table still reads as empty
}

// The settings file, its companions, a hard link to it and the program match
// the mask: each is an error of its own, on one thread and on several, and
// none of their lines is counted.
TEST(ScanLogs, NeverReadsTheProgramsOwnFiles) {
    TempFolder folder;
    folder.write("a.log", "x\ny\n");
    const std::string settings = folder.write("stats.cfg", "secret\n");
    folder.write("stats.cfg.key", "key\n");
    const std::string program = folder.write("stats.cgi", "program\n");
    ASSERT_EQ(::link(settings.c_str(), folder.file("copy").c_str()), 0);
    const std::string mask = folder.path + "/*";
    LogFormat format;
    roleColumn(format, ScanRole::kDate) = 0;
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 16));
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ScanInput input{mask.c_str(), format, {ScanRole::kDate, nullptr}, {}, {}, nullptr};
        input.threads = threads;
        input.rangeBytes = 1;
        input.settingsPath = settings.c_str();
        input.programPath = program.c_str();
        const ScanResult result = scanLogs(&table, input);
        EXPECT_EQ(usedRows(table), (std::vector<Row>{{"x", "", 1}, {"y", "", 1}}));
        // "*" matches the folder and its parent too, in byte order.
        EXPECT_EQ(result.fileCount, 7);
        EXPECT_EQ(result.errors, (std::vector<LogFileError>{{folder.file("."), EISDIR},
                                                            {folder.file(".."), EISDIR},
                                                            {folder.file("copy"), kOwnFileError},
                                                            {settings, kOwnFileError},
                                                            {folder.file("stats.cfg.key"), kOwnFileError},
                                                            {program, kOwnFileError}}));
    }
    freeTallyTable(&table);
}

TEST(ScanLogs, DoesNothingWithoutATableOrAColumnButClear) {
    TempFolder folder;
    const std::string mask = folder.write("one.log", "a\n");
    TallyTable table;
    const auto expectNoScan = [&](Column key1) {
        const ScanResult result = scan(table, mask, key1);
        EXPECT_EQ(result.rows, 0);
        EXPECT_EQ(result.fileCount, 0);
    };
    expectNoScan({0});
    ASSERT_TRUE(allocateTallyTable(&table, 3));
    expectNoScan({0});
    ASSERT_TRUE(allocateTallyTable(&table, 4));
    expectNoScan({kNoColumn});
    const ScanResult counted = scan(table, mask, {0});
    EXPECT_EQ(counted.rows, 1);
    EXPECT_EQ(counted.fileCount, 1);
    // No column still clears what the scan before it counted.
    expectNoScan({kNoColumn});
    EXPECT_STREQ(tallyKey(table, table.rows[0].key1), "");
    EXPECT_EQ(table.rows[0].count, 0u);
    freeTallyTable(&table);
    EXPECT_EQ(table.rows, nullptr);
    EXPECT_EQ(table.capacity, 0u);
}

// A keyed key2 (the referer of the referer tables) counts only the lines that
// have its field; any other key2 reads a missing field as empty. Every format
// gives a referer without a value as "-".
TEST(ScanLogs, AKeyedSecondColumnCountsOnlyTheLinesWithItsField) {
    TempFolder folder;
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 64));
    const std::string ncsa = "1.2.3.4 - - [01/Jan/2026:10:00:00 +0000] \"GET ";
    struct Case {
        const char* name;
        LogKind kind;
        bool autoColumns;
        int refererColumn;
        std::string log;
        std::vector<Row> keyed, unkeyed;
    } cases[] = {
        {"W3C columns", LogKind::kW3c, false, 1, "/a.html -\n/b.html http://r.example/\n/c.html\n",
         {{"/a.html", "-", 1}, {"/b.html", "http://r.example/", 1}},
         {{"/a.html", "-", 1}, {"/b.html", "http://r.example/", 1}}},
        {"W3C without a referer column", LogKind::kW3c, false, kNoColumn, "/a.html -\n",
         {},
         {{"/a.html", "", 1}}},
        {"W3C #Fields", LogKind::kW3c, true, kNoColumn,
         "#Fields: cs-uri\n/a.html\n#Fields: cs-uri cs(Referer)\n/b.html -\n/c.html http://r.example/\n",
         {{"/b.html", "-", 1}, {"/c.html", "http://r.example/", 1}},
         {{"/a.html", "", 1}, {"/b.html", "-", 1}, {"/c.html", "http://r.example/", 1}}},
        {"combined", LogKind::kCombined, false, kNoColumn,
         ncsa + "/a.html HTTP/1.1\" 200 5 \"-\" \"-\"\n" + ncsa + "/b.html HTTP/1.1\" 200 5 \"\" \"\"\n" + ncsa +
             "/c.html HTTP/1.1\" 200 5\n",
         {{"/a.html", "-", 1}, {"/b.html", "-", 1}},
         {{"/a.html", "-", 1}, {"/b.html", "-", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mask = folder.write(std::string(c.name) + ".log", c.log);
        LogFormat format;
        format.kind = c.kind;
        format.autoColumns = c.autoColumns;
        roleColumn(format, ScanRole::kUrl) = 0;
        roleColumn(format, ScanRole::kReferer) = c.refererColumn;
        for (const bool keyed : {true, false}) {
            ScanInput input{mask.c_str(), format, {ScanRole::kUrl}, {ScanRole::kReferer, nullptr, keyed}, {}, nullptr};
            const ScanResult result = scanLogs(&table, input);
            sortByKey(&table);
            EXPECT_EQ(usedRows(table), keyed ? c.keyed : c.unkeyed) << (keyed ? "keyed" : "not keyed");
            EXPECT_EQ(result.fileCount, c.keyed.empty() && keyed ? 0 : 1);
        }
    }
    freeTallyTable(&table);
}

TEST(TallyCapacity, OneRowPerBlockOfLogWithinTheLimits) {
    const struct {
        std::uint64_t total;
        std::uint32_t capacity;
    } cases[] = {
        {0, 4000},           {4127999, 4000},          {4128000, 4000},
        {8256000, 8000},     {10000000, 9689},         {1ull << 30, 1040447},
        {4294967295, 4161790}, {5ull << 30, 4161790},  {~0ull, 4161790},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(tallyCapacityFor(c.total), c.capacity);
    }
}

}  // namespace

namespace {

// Each log holds a robot's line and a browser's line; the robot's carries a
// marker in another letter case, and a line too short for the agent field
// has no agent and so is no robot. An agent behind every other column runs to
// the end of the line; one with a column behind it is that field alone.
TEST(ScanLogs, LeavesOutTheLinesOfRobotAgentsInEveryFormat) {
    TempFolder folder;
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 64));
    struct Case {
        const char* name;
        LogKind kind;
        bool autoColumns;
        int agentColumn;
        int refererColumn;
        const char* log;
    } cases[] = {
        {"plain W3C", LogKind::kW3c, false, 2, kNoColumn,
         "/a.html 200 Mozilla/5.0+(compatible;+GoogleBot/2.1)\n/b.html 200 Mozilla/5.0+Firefox/120.0\n/c.html\n"},
        {"plain W3C, the agent last and unescaped", LogKind::kW3c, false, 2, 1,
         "/a.html - Mozilla/5.0 (compatible; GoogleBot/2.1)\n/b.html - Mozilla/5.0 Firefox/120.0\n/c.html\n"},
        {"plain W3C, a referer behind the agent", LogKind::kW3c, false, 1, 2,
         "/a.html curl/8.0 -\n/b.html Firefox/120.0 http://robots.example/\n/c.html\n"},
        {"W3C #Fields", LogKind::kW3c, true, kNoColumn, kNoColumn,
         "#Fields: cs-uri sc-status cs(User-Agent)\n/a.html 200 SPIDER-x\n/b.html 200 Firefox/120.0\n/c.html\n"},
        {"combined", LogKind::kCombined, false, kNoColumn, kNoColumn,
         "1.2.3.4 - - [01/Jan/2026:10:00:00 +0000] \"GET /a.html HTTP/1.1\" 200 5 \"-\" \"curl/8.0\"\n"
         "1.2.3.4 - - [01/Jan/2026:10:00:00 +0000] \"GET /b.html HTTP/1.1\" 200 5 \"-\" \"Firefox/120.0\"\n"
         "1.2.3.4 - - [01/Jan/2026:10:00:00 +0000] \"GET /c.html HTTP/1.1\" 200 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mask = folder.write(std::string(c.name) + ".log", c.log);
        LogFormat format;
        format.kind = c.kind;
        format.autoColumns = c.autoColumns;
        roleColumn(format, ScanRole::kUrl) = 0;
        roleColumn(format, ScanRole::kUserAgent) = c.agentColumn;
        roleColumn(format, ScanRole::kReferer) = c.refererColumn;
        ScanInput input{mask.c_str(), format, {ScanRole::kUrl}, {}, {}, nullptr, "crawl;;spider;bot;curl"};
        scanLogs(&table, input);
        sortByKey(&table);
        EXPECT_EQ(usedRows(table), (std::vector<Row>{{"/b.html", "", 1}, {"/c.html", "", 1}}));
        input.robots = "firefox";  // a scan judges by its own list, not by an earlier scan's verdicts
        scanLogs(&table, input);
        sortByKey(&table);
        EXPECT_EQ(usedRows(table), (std::vector<Row>{{"/a.html", "", 1}, {"/c.html", "", 1}}));
        input.robots = nullptr;
        scanLogs(&table, input);
        EXPECT_EQ(usedRows(table).size(), 3u);
    }
    freeTallyTable(&table);
}

}  // namespace
