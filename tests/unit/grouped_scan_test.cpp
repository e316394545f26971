// Lines counted from groups: the same index, key cut, folding and capacity
// rule as the scan, the filters once per group, a group's lines in their sums,
// and an accepted visitor group counted once.
#include "scan/grouped_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/filters.h"
#include "scan/visitors.h"
#include "scan_support.h"

namespace {

using scan_support::Row;
using scan_support::usedRows;

int rejectLeadingZ(char* field, FilterState*) { return field[0] == 'z' ? 0 : 1; }

struct Group {
    std::string key1;
    std::string key2;
    std::uint64_t lines;
};

int countGroups(TallyTable& table, const GroupedColumns& columns, FilterState* state, const std::vector<Group>& given) {
    std::vector<LineGroup> groups;
    for (const Group& group : given) groups.push_back(LineGroup{{group.key1.c_str(), group.key2.c_str()}, group.lines});
    return countLineGroups(&table, columns, state, groups.data(), groups.size());
}

TEST(GroupedScanTest, CountsGroupsAsTheScanCountsLines) {
    TallyTable table{};
    ASSERT_TRUE(allocateTallyTable(&table, 4));
    const std::string longKey(300, 'k');
    GroupedColumns columns;
    columns.roles[0] = ScanRole::kUrl;
    columns.filters[0] = rejectLeadingZ;
    columns.roles[1] = ScanRole::kReferer;
    columns.count = 2;
    columns.secondKey = true;
    // Letter case folds pairs together, a rejected key1 counts nothing, and
    // once four pairs are held a new one is dropped while the held ones count on.
    const int rows = countGroups(table, columns, nullptr,
                                 {{"/a", "x", 3}, {"/B", "y", 2}, {"/A", "X", 1}, {"zed", "q", 5}, {"/c", "", 1},
                                  {longKey, "w", 2}, {"/e", "v", 7}, {"/b", "Y", 1}, {longKey + "more", "W", 1}});
    EXPECT_EQ(rows, 4);
    const std::vector<Row> expected = {
        {"/a", "x", 4}, {"/B", "y", 3}, {"/c", "", 1}, {std::string(kKeyLimit, 'k'), "w", 3}};
    EXPECT_EQ(usedRows(table), expected);
    // A second count starts from an empty table.
    EXPECT_EQ(countGroups(table, columns, nullptr, {{"/f", "", 2}}), 1);
    EXPECT_EQ(usedRows(table), (std::vector<Row>{{"/f", "", 2}}));
    freeTallyTable(&table);
}

std::uint64_t pageLines = 0;
int sumPageLines(char* field, FilterState* state) {
    pageLines += state->lines;
    field[0] = '\0';
    return 1;
}

TEST(GroupedScanTest, SumsTakeTheGroupsLinesAndVisitorsCountOnce) {
    TallyTable table{};
    ASSERT_TRUE(allocateTallyTable(&table, 4));
    FilterState state;
    GroupedColumns sums;
    sums.roles[0] = ScanRole::kDate;
    sums.roles[1] = ScanRole::kUrl;
    sums.filters[1] = sumPageLines;
    sums.count = 2;
    countGroups(table, sums, &state, {{"2026-03-01", "/a", 5}, {"2026-03-01", "/b", 2}, {"2026-03-02", "/a", 4}});
    EXPECT_EQ(pageLines, 11u);
    EXPECT_EQ(state.lines, 1u);

    // One visitor in two spellings, a second one, and the first again on another date.
    ASSERT_TRUE(createVisitorTable(&state, 100, 30));
    GroupedColumns visitors;
    visitors.roles[0] = ScanRole::kDate;
    visitors.filters[0] = visitorDate;
    visitors.roles[1] = ScanRole::kClient;
    visitors.filters[1] = newVisitorIp;
    visitors.count = 2;
    visitors.secondKey = true;
    countGroups(table, visitors, &state,
                {{"2026-03-01", "10.0.0.1", 5}, {"2026-03-01", "::ffff:10.0.0.1", 2}, {"2026-03-01", "10.0.0.2", 1},
                 {"2026-03-02", "10.0.0.1", 3}});
    EXPECT_EQ(usedRows(table), (std::vector<Row>{{"2026-03-01", "", 2}, {"2026-03-02", "", 1}}));
    releaseFilterState(&state);
    freeTallyTable(&table);
}

}  // namespace
