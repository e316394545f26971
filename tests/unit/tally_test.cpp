// The tally table and the scan pass, checked against the table's defining
// procedures written out literally here: a scan that walks the used rows for
// every line, the exchange sorts, and the walk that collects distinct keys.
#include "scan/tally.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scan/fields.h"
#include "scan/logfiles.h"
#include "scan_support.h"

namespace {

using scan_support::TempFolder;
using scan_support::useLogMask;

struct Row {
    std::string key1;
    std::string key2;
    std::uint32_t count;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "(" << row.count << ", \"" << row.key1 << "\", \"" << row.key2 << "\")";
}

// The used rows of the table, and checks that every row after them is empty.
std::vector<Row> usedRows() {
    std::vector<Row> rows;
    std::uint32_t i = 0;
    for (; i < tallyTable.capacity && tallyKey(tallyTable.rows[i].key1)[0]; ++i)
        rows.push_back({tallyKey(tallyTable.rows[i].key1), tallyKey(tallyTable.rows[i].key2),
                        tallyTable.rows[i].count});
    for (; i < tallyTable.capacity + kTallySpareRows; ++i) {
        const TallyRecord& row = tallyTable.rows[i];
        EXPECT_TRUE(row.key1 == 0 && row.key2 == 0 && row.count == 0) << "row " << i << " not empty";
    }
    return rows;
}

void fillTable(const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TallyRecord& row = tallyTable.rows[i];
        row.key1 = storeTallyKey(rows[i].key1.c_str());
        row.key2 = storeTallyKey(rows[i].key2.c_str());
        row.count = rows[i].count;
    }
}

// Filters that count their calls, so that the order and the conditions of the
// calls can be compared as well as their effect.
int callsA = 0, callsB = 0, callsC = 0;

int rejectLeadingZ(char* field) {  // accepts all but texts that begin with z or Z
    ++callsA;
    return field[0] == 'z' || field[0] == 'Z' ? 0 : 1;
}

int cutAtDot(char* field) {  // keeps the text before its first '.', which may be nothing
    ++callsB;
    char* dot = std::strchr(field, '.');
    if (dot) *dot = '\0';
    return 2;
}

int rejectDash(char* field) {
    ++callsC;
    return std::strchr(field, '-') ? -1 : 1;
}

// The scan pass as its procedure reads: every line of every file through
// readLogLine and extractField, and a walk from row 0 for every counted line.
int literalScan(std::vector<Row>& table, std::uint32_t capacity, int column1, FieldFilter filter1,
                int column2, FieldFilter filter2, int column3, FieldFilter filter3, int* fileCount) {
    table.clear();
    if (filter3 == nullptr) column3 = -1;
    *fileCount = 0;
    char path[2048];
    static char line[16384];
    char fields[3][2048];
    while (nextLogFile(path, 2047) > 0) {
        const FileHandle file = openLogFile(path);
        if (file != kInvalidFile) {
            rewindLogFile(file);
            while (readLogLine(file, line, 16383) != -1) {
                if (line[0] == '#') continue;
                if (extractField(line, column1, fields[0], 2047) < 1) continue;
                if (filter1 && (filter1(fields[0]) < 1 || !fields[0][0])) continue;
                if (column2 >= 0) {
                    if (extractField(line, column2, fields[1], 2047) < 1) continue;
                    if (filter2 && filter2(fields[1]) < 1) continue;
                } else {
                    fields[1][0] = '\0';
                }
                if (column3 >= 0) {
                    if (extractField(line, column3, fields[2], 2047) < 1) continue;
                    if (filter3(fields[2]) < 1) continue;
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
    useLogMask(folder.path + "/*.log");
    for (std::uint32_t capacity : {4u, 6u, 13u, 4000u}) {
        ASSERT_TRUE(allocateTallyTable(capacity));
        for (int trial = 0; trial < 12; ++trial) {
            folder.write("a.log", randomLog(random, 300));
            folder.write("z.log", randomLog(random, 200));
            const ScanSetup& s = setups[trial % (sizeof setups / sizeof setups[0])];
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", trial " + std::to_string(trial));

            std::vector<Row> expected;
            int expectedFiles = 0;
            callsA = callsB = callsC = 0;
            scan_support::CapturedOutput quiet;
            const int expectedUsed = literalScan(expected, capacity, s.column1, s.filter1, s.column2,
                                                 s.filter2, s.column3, s.filter3, &expectedFiles);
            const int expectedCalls[] = {callsA, callsB, callsC};

            callsA = callsB = callsC = 0;
            int files = -1;
            EXPECT_EQ(scanLogs(s.column1, s.filter1, s.column2, s.filter2, s.column3, s.filter3, &files),
                      expectedUsed);
            quiet.finish();
            EXPECT_EQ(files, expectedFiles);
            EXPECT_EQ(files, 3);
            EXPECT_EQ(usedRows(), expected);
            EXPECT_EQ((std::vector<int>{callsA, callsB, callsC}),
                      std::vector<int>(expectedCalls, expectedCalls + 3));
        }
        freeTallyTable();
    }
}

TEST(ScanLogs, CaseVariantsShareTheFirstLinesRowAndAFullTableDropsNewPairs) {
    TempFolder folder;
    std::string log = "#/a.htm\n/a.htm\n/A.HTM x\n/a.htm\n";
    for (int i = 0; i < 4000; ++i) log += "/k" + std::to_string(i) + "\n";
    log += "/A.htm\n";
    folder.write("one.log", log);
    useLogMask(folder.path + "/one.log");
    ASSERT_TRUE(allocateTallyTable(4000));
    EXPECT_EQ(scanLogs(0, nullptr, kNoColumn, nullptr, kNoColumn, nullptr, nullptr), 4000);
    const std::vector<Row> rows = usedRows();
    EXPECT_EQ(rows[0], (Row{"/a.htm", "", 4}));
    EXPECT_EQ(rows[1], (Row{"/k0", "", 1}));
    EXPECT_EQ(rows.back(), (Row{"/k3998", "", 1}));  // /k3999 found the table full

    // A second scan starts from a clear table.
    folder.write("one.log", "b c\nB C\n");
    EXPECT_EQ(scanLogs(0, nullptr, 1, nullptr, kNoColumn, nullptr, nullptr), 1);
    EXPECT_EQ(usedRows(), (std::vector<Row>{{"b", "c", 2}}));
    freeTallyTable();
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
    folder.write("one.log", log);
    useLogMask(folder.path + "/one.log");
    ASSERT_TRUE(allocateTallyTable(4000));
    EXPECT_EQ(scanLogs(0, nullptr, 1, nullptr, kNoColumn, nullptr, nullptr), 3000);
    const std::vector<Row> rows = usedRows();
    ASSERT_EQ(rows.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i], (Row{url(i).substr(0, kKeyLimit), referer(i).substr(0, kKeyLimit), 2}));
    }
    freeTallyTable();
    EXPECT_STREQ(tallyKey(0), "");  // an absent table still reads as empty
}

TEST(ScanLogs, DoesNothingWithoutATableOrAColumnButClear) {
    TempFolder folder;
    folder.write("one.log", "a\n");
    useLogMask(folder.path + "/one.log");
    int files = -1;
    EXPECT_EQ(scanLogs(0, nullptr, kNoColumn, nullptr, kNoColumn, nullptr, &files), 0);
    EXPECT_EQ(files, 0);
    ASSERT_TRUE(allocateTallyTable(3));
    files = -1;
    EXPECT_EQ(scanLogs(0, nullptr, kNoColumn, nullptr, kNoColumn, nullptr, &files), 0);
    EXPECT_EQ(files, 0);
    ASSERT_TRUE(allocateTallyTable(4));
    files = -1;
    EXPECT_EQ(scanLogs(-1, nullptr, kNoColumn, nullptr, kNoColumn, nullptr, &files), 0);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(scanLogs(0, nullptr, kNoColumn, nullptr, kNoColumn, nullptr, &files), 1);
    EXPECT_EQ(files, 1);
    // No column still clears what the scan before it counted.
    EXPECT_EQ(scanLogs(-1, nullptr, kNoColumn, nullptr, kNoColumn, nullptr, &files), 0);
    EXPECT_EQ(files, 0);
    EXPECT_STREQ(tallyKey(tallyTable.rows[0].key1), "");
    EXPECT_EQ(tallyTable.rows[0].count, 0u);
    freeTallyTable();
    EXPECT_EQ(tallyTable.rows, nullptr);
    EXPECT_EQ(tallyTable.capacity, 0u);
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

// The exchange sorts as the table defines them, over all `capacity` rows.
void literalSortByCount(std::vector<Row>& table) {
    for (std::size_t i = 0; i < table.size() && !table[i].key1.empty(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[j].count > table[i].count ||
                (table[j].count == table[i].count &&
                 compareNoCase(table[i].key1.c_str(), table[j].key1.c_str()) > 0))
                std::swap(table[i], table[j]);
}

void literalSortByKey(std::vector<Row>& table) {
    for (std::size_t i = 0; i < table.size() && !table[i].key1.empty(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (!table[j].key1.empty() && compareNoCase(table[i].key1.c_str(), table[j].key1.c_str()) > 0)
                std::swap(table[i], table[j]);
}

std::vector<Row> randomRows(std::mt19937& random, std::size_t n, int counts) {
    static const char* const keys[] = {"a", "A", "b", "B", "ab", "-", "\xB8", "\xA8", "\xE5"};
    std::vector<Row> rows;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({keys[random() % (sizeof keys / sizeof keys[0])], "r" + std::to_string(i),
                        1 + static_cast<std::uint32_t>(random() % counts)});
    return rows;
}

TEST(TallySorts, LeaveTiedRowsInTheExchangeOrder) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = random() % 40;
        const std::uint32_t capacity = static_cast<std::uint32_t>(n + 4 + random() % 3);
        const std::vector<Row> rows = randomRows(random, n, 1 + trial % 4);
        const bool byCount = trial % 2 == 0;
        SCOPED_TRACE(std::string(byCount ? "sortByCount" : "sortByKey") + " trial " + std::to_string(trial));
        ASSERT_TRUE(allocateTallyTable(capacity));
        fillTable(rows);
        std::vector<Row> expected = rows;
        expected.resize(capacity, Row{"", "", 0});
        if (byCount) {
            sortByCount();
            literalSortByCount(expected);
        } else {
            sortByKey();
            literalSortByKey(expected);
        }
        expected.resize(n);
        EXPECT_EQ(usedRows(), expected);
    }
    freeTallyTable();
}

TEST(TallySorts, OrderCountsDownThenKeys) {
    ASSERT_TRUE(allocateTallyTable(4000));
    fillTable({{"b", "", 5}, {"A", "", 5}, {"c", "", 7}});
    sortByCount();
    EXPECT_EQ(usedRows(), (std::vector<Row>{{"c", "", 7}, {"A", "", 5}, {"b", "", 5}}));
    sortByKey();
    EXPECT_EQ(usedRows(), (std::vector<Row>{{"A", "", 5}, {"b", "", 5}, {"c", "", 7}}));
    freeTallyTable();
    sortByCount();  // no table: nothing happens
}

std::vector<std::int32_t> literalCollect(const std::vector<Row>& table, int length) {
    std::vector<std::int32_t> entries(static_cast<std::size_t>(length), -1);
    for (std::size_t k = 0; k < table.size() && !table[k].key1.empty(); ++k) {
        int e = 0;
        while (e < length && entries[e] != -1 &&
               compareNoCase(table[entries[e]].key1.c_str(), table[k].key1.c_str()) != 0)
            ++e;
        if (e == length) break;
        if (entries[e] == -1) entries[e] = static_cast<std::int32_t>(k);
    }
    return entries;
}

TEST(CollectDistinctKeys, ListsTheFirstRowOfEachKey) {
    ASSERT_TRUE(allocateTallyTable(4000));
    fillTable({{"x", "", 1}, {"y", "", 1}, {"x", "", 1}, {"z", "", 1}});
    std::vector<std::int32_t> entries(4, 7);
    collectDistinctKeys(entries.data(), 4);
    EXPECT_EQ(entries, (std::vector<std::int32_t>{0, 1, 3, -1}));
    freeTallyTable();

    std::mt19937 random(9);
    for (int trial = 0; trial < 1000; ++trial) {
        const std::size_t n = random() % 30;
        const int length = static_cast<int>(random() % 9);
        const std::vector<Row> rows = randomRows(random, n, 3);
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_TRUE(allocateTallyTable(static_cast<std::uint32_t>(n + 4)));
        fillTable(rows);
        std::vector<std::int32_t> got(static_cast<std::size_t>(length), 99);
        collectDistinctKeys(got.data(), length);
        EXPECT_EQ(got, literalCollect(rows, length));
    }
    freeTallyTable();
}

}  // namespace
