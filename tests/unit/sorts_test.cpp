// The sorts of the tally table and the walk that collects distinct keys,
// checked against the table's defining procedures written out literally here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scan/tally.h"
#include "scan_support.h"

namespace {

using scan_support::fillTable;
using scan_support::Row;
using scan_support::usedRows;

// The exchange sorts as the table defines them, over all `capacity` rows.
void literalSortByCount(std::vector<Row>& table) {
    // The walk ends at the first empty key1, since the used rows stand at the front of the table.
    // The inner loop still passes over the empty rows behind them, but those have count 0 while
    // the used rows of these tests count at least 1, so no empty row moves forward.
    for (std::size_t i = 0; i < table.size() && !table[i].key1.empty(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[j].count > table[i].count ||
                (table[j].count == table[i].count &&
                 compareNoCase(table[i].key1.c_str(), table[j].key1.c_str()) > 0))
                std::swap(table[i], table[j]);
}

// Rows with equal keys are ordered neither by count nor by key2; they stay where the swaps leave
// them. With b1, b2, a the swap for a throws b1 behind b2, giving a, b2, b1. A stable sort would
// give a, b1, b2 and fail the comparison.
void literalSortByKey(std::vector<Row>& table) {
    // Empty rows have to be skipped in this sort: an empty key compares below every other text, so
    // a swap would bring it forward and end the outer loop before the used rows are in order.
    for (std::size_t i = 0; i < table.size() && !table[i].key1.empty(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (!table[j].key1.empty() && compareNoCase(table[i].key1.c_str(), table[j].key1.c_str()) > 0)
                std::swap(table[i], table[j]);
}

// Counts run from 1 to `counts`, so a small value forces many ties. The key2 texts r0, r1 and so
// on are unique within a table, which makes the order of tied rows visible in a comparison.
std::vector<Row> randomRows(std::mt19937& random, std::size_t n, int counts) {
    // Several keys differ only in letter case, including the pair of single bytes B8 and A8, so
    // that ties arise between different spellings as well as between equal texts.
    static const char* const keys[] = {"a", "A", "b", "B", "ab", "-", "\xB8", "\xA8", "\xE5"};
    std::vector<Row> rows;
    for (std::size_t i = 0; i < n; ++i) {
        // Appended, not "r" + a string: GCC 12 at -O3 warns falsely on that.
        std::string key2 = "r";
        key2 += std::to_string(i);
        rows.push_back({keys[random() % (sizeof keys / sizeof keys[0])], key2,
                        1 + static_cast<std::uint32_t>(random() % counts)});
    }
    return rows;
}

TEST(TallySorts, LeaveTiedRowsInTheExchangeOrder) {
    std::mt19937 random(3);
    TallyTable table;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = random() % 40;
        // At least four empty rows remain behind the used ones, even when n is 0, so the sorts
        // also have to cope with a table that is not full.
        const std::uint32_t capacity = static_cast<std::uint32_t>(n + 4 + random() % 3);
        // Even trials sort by count with counts up to 1 or 3, odd trials sort by key with counts
        // up to 2 or 4. When the highest count is 1 all rows tie on it and the key alone decides.
        const std::vector<Row> rows = randomRows(random, n, 1 + trial % 4);
        const bool byCount = trial % 2 == 0;
        SCOPED_TRACE(std::string(byCount ? "sortByCount" : "sortByKey") + " trial " + std::to_string(trial));
        ASSERT_TRUE(allocateTallyTable(&table, capacity));
        fillTable(table, rows);
        std::vector<Row> expected = rows;
        // The literal sorts run over the whole capacity, so the copy is padded with empty rows
        // first and cut back to n afterwards; the used rows are still the first n by then.
        expected.resize(capacity, Row{"", "", 0});
        if (byCount) {
            sortByCount(&table);
            literalSortByCount(expected);
        } else {
            sortByKey(&table);
            literalSortByKey(expected);
        }
        expected.resize(n);
        EXPECT_EQ(usedRows(table), expected);
    }
    freeTallyTable(&table);
}

// The count sort orders by every byte of a count, the largest counts
// included, with ties among them still in the exchange order.
TEST(TallySorts, OrderCountsThatDifferInAnyByte) {
    // Neighbouring values differ in different bytes: 65536 has two zero low bytes and would fall
    // below 1 if only those were compared, and the last value would be negative in a signed
    // comparison.
    static const std::uint32_t counts[] = {1, 255, 256, 257, 65535, 65536, 1u << 24, (1u << 24) + 1, 0xFFFFFFFFu};
    std::mt19937 random(5);
    TallyTable table;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const std::size_t n = 2 + random() % 30;
        std::vector<Row> rows = randomRows(random, n, 1);
        // Nine possible counts for up to 31 rows make ties frequent, so the order among equal
        // large counts is tested too.
        for (Row& row : rows) row.count = counts[random() % (sizeof counts / sizeof counts[0])];
        ASSERT_TRUE(allocateTallyTable(&table, static_cast<std::uint32_t>(n + 4)));
        fillTable(table, rows);
        std::vector<Row> expected = rows;
        expected.resize(n + 4, Row{"", "", 0});
        sortByCount(&table);
        literalSortByCount(expected);
        expected.resize(n);
        EXPECT_EQ(usedRows(table), expected);
    }
    freeTallyTable(&table);
}

// The count sort puts c with 7 first and lets the key decide between A and b, both 5. The key sort
// then starts from that order and ignores the counts, which moves c to the end.
TEST(TallySorts, OrderCountsDownThenKeys) {
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 4000));
    fillTable(table, {{"b", "", 5}, {"A", "", 5}, {"c", "", 7}});
    sortByCount(&table);
    EXPECT_EQ(usedRows(table), (std::vector<Row>{{"c", "", 7}, {"A", "", 5}, {"b", "", 5}}));
    sortByKey(&table);
    EXPECT_EQ(usedRows(table), (std::vector<Row>{{"A", "", 5}, {"b", "", 5}, {"c", "", 7}}));
    freeTallyTable(&table);
    sortByCount(&table);  // no table: nothing happens
}

// The rows a page of `shown` rows reads: the literal sort's first ones and
// those tied with the last of them; the other rows keep their table order.
std::vector<Row> literalTopByCount(const std::vector<Row>& rows, std::size_t shown, std::size_t capacity) {
    std::vector<Row> sorted = rows;
    sorted.resize(capacity, Row{"", "", 0});
    literalSortByCount(sorted);
    sorted.resize(rows.size());
    // A page of no rows leaves the table unsorted, and a page as long as the table or longer needs
    // the whole sort.
    if (shown == 0 || shown >= rows.size()) return shown == 0 ? rows : sorted;
    std::size_t taken = shown;
    // The reference stays valid because `sorted` is not changed after this point.
    const Row& last = sorted[shown - 1];
    while (taken < sorted.size() && sorted[taken].count == last.count &&
           compareNoCase(sorted[taken].key1.c_str(), last.key1.c_str()) == 0)
        ++taken;
    std::vector<Row> top(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(taken));
    // Only the first `taken` entries are searched, as `top` grows while the remaining rows are
    // appended in their table order.
    for (const Row& row : rows)  // key2 tells the rows apart
        if (std::find(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(taken), row) ==
            top.begin() + static_cast<std::ptrdiff_t>(taken))
            top.push_back(row);
    return top;
}

// Rows that tie at the cut (a2 here) end as the whole sort leaves them, the
// exchange having moved q before p; the rows below the cut stay as they were.
TEST(TallySorts, SortTheShownRowsAsTheWholeSortDoes) {
    // The whole sort swaps b with the first row, which puts p behind q: b, q, p, r. In the tail c
    // then passes d, both with count 1.
    const std::vector<Row> rows = {{"a", "p", 2}, {"a", "q", 2}, {"b", "", 5}, {"A", "r", 2}, {"d", "", 1},
                                   {"c", "", 1}};
    // With 2 shown, the last shown row is q, and p and r tie with it, so four rows are sorted
    // while d and c keep their table order. With 5 shown the cut falls between c and d, which do
    // not tie.
    const struct {
        std::uint32_t shown;
        std::vector<Row> expected;
    } cases[] = {
        {0, rows},
        {1, {{"b", "", 5}, {"a", "p", 2}, {"a", "q", 2}, {"A", "r", 2}, {"d", "", 1}, {"c", "", 1}}},
        {2, {{"b", "", 5}, {"a", "q", 2}, {"a", "p", 2}, {"A", "r", 2}, {"d", "", 1}, {"c", "", 1}}},
        {5, {{"b", "", 5}, {"a", "q", 2}, {"a", "p", 2}, {"A", "r", 2}, {"c", "", 1}, {"d", "", 1}}},
        {9, {{"b", "", 5}, {"a", "q", 2}, {"a", "p", 2}, {"A", "r", 2}, {"c", "", 1}, {"d", "", 1}}},
    };
    TallyTable table;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown);
        ASSERT_TRUE(allocateTallyTable(&table, 10));
        fillTable(table, rows);
        sortTopByCount(&table, c.shown);
        EXPECT_EQ(usedRows(table), c.expected);
    }
    freeTallyTable(&table);
    sortTopByCount(&table, 3);  // no table: nothing happens
}

TEST(TallySorts, SortTheShownRowsAsTheLiteralSortOnRandomTables) {
    std::mt19937 random(9);
    TallyTable table;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = random() % 60;
        const std::uint32_t capacity = static_cast<std::uint32_t>(n + 4 + random() % 3);
        const std::vector<Row> rows = randomRows(random, n, 1 + trial % 5);
        // The range 0 to n + 2 covers an empty page, a page of exactly n rows and pages longer
        // than the table.
        const std::uint32_t shown = static_cast<std::uint32_t>(random() % (n + 3));
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << shown << " of " << n);
        ASSERT_TRUE(allocateTallyTable(&table, capacity));
        fillTable(table, rows);
        sortTopByCount(&table, shown);
        EXPECT_EQ(usedRows(table), literalTopByCount(rows, shown, capacity));
    }
    freeTallyTable(&table);
}

// Each entry holds the index of the first row with its key, and -1 marks a free entry. The list
// fills from the front, so the search for a key can stop at the first free entry.
std::vector<std::int32_t> literalCollect(const std::vector<Row>& table, int length) {
    std::vector<std::int32_t> entries(static_cast<std::size_t>(length), -1);
    for (std::size_t k = 0; k < table.size() && !table[k].key1.empty(); ++k) {
        int e = 0;
        while (e < length && entries[e] != -1 &&
               compareNoCase(table[entries[e]].key1.c_str(), table[k].key1.c_str()) != 0)
            ++e;
        // A new key that finds the list full ends the walk: no entry can change any more. With
        // length 0 this happens at the first row.
        if (e == length) break;
        if (entries[e] == -1) entries[e] = static_cast<std::int32_t>(k);
    }
    return entries;
}

TEST(CollectDistinctKeys, ListsTheFirstRowOfEachKey) {
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 4000));
    fillTable(table, {{"x", "", 1}, {"y", "", 1}, {"x", "", 1}, {"z", "", 1}});
    // The preset 7 shows that the unused last entry is really set to -1. Row 2 repeats x, so z is
    // listed with its index 3.
    std::vector<std::int32_t> entries(4, 7);
    collectDistinctKeys(table, entries.data(), 4);
    EXPECT_EQ(entries, (std::vector<std::int32_t>{0, 1, 3, -1}));
    freeTallyTable(&table);

    std::mt19937 random(9);
    for (int trial = 0; trial < 1000; ++trial) {
        const std::size_t n = random() % 30;
        // Lengths from 0 to 8 give lists too short for the keys as well as lists with entries left
        // over.
        const int length = static_cast<int>(random() % 9);
        const std::vector<Row> rows = randomRows(random, n, 3);
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_TRUE(allocateTallyTable(&table, static_cast<std::uint32_t>(n + 4)));
        fillTable(table, rows);
        std::vector<std::int32_t> got(static_cast<std::size_t>(length), 99);
        collectDistinctKeys(table, got.data(), length);
        EXPECT_EQ(got, literalCollect(rows, length));
    }
    freeTallyTable(&table);
}

}  // namespace
