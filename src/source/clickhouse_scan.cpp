// The SQL of a scan's tables over the shipped rows, and their groups counted through the scan's filters.
#include "source/clickhouse_scan.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "scan/fields.h"
#include "scan/filters.h"
#include "scan/grouped_scan.h"
#include "scan/period.h"
#include "scan/visitors.h"

namespace {

// The column of each role in the shipped rows, indexed by ScanRole; a field
// longer than a field's limit reaches the filters cut, so it is grouped cut.
const char* const kRoleExpressions[kRoleCount] = {
    "''",
    "toString(date)",
    "substring(time, 1, 2047)",
    "substring(client, 1, 2047)",
    "substring(url, 1, 2047)",
    "substring(status, 1, 2047)",
    "toString(sum(bytes))",  // the group's sum: the filters read bytes only to sum them
    "substring(referer, 1, 2047)",
    "substring(agent, 1, 2047)",
};
static_assert(kFieldLimit == 2047, "the rows are grouped by the texts the filters see");

// The filters that read only the start of their text, and the start the
// lines are grouped by in their place: fewer groups, the same counts. The URL
// and referer filters cut their text at its first '?' before looking at it
// (the '?' is kept, so they still see a text that is not empty); the hour
// reads four characters at most.
struct NarrowedColumn {
    FieldFilter filter;
    const char* expression;  // its role's text as the filter reads it; %s stands for the whole text
};
constexpr char kUpToQuery[] = "if(position(%s, '?') > 0, substring(%s, 1, position(%s, '?')), %s)";
const NarrowedColumn kNarrowedColumns[] = {
    {pageUrlFilter, kUpToQuery},   {typeUrlFilter, kUpToQuery},   {visitedPage, kUpToQuery},
    {refererFilter, kUpToQuery},   {externalReferer, kUpToQuery}, {hourOfTime, "substring(%s, 1, 4)"},
};

// The text a column's lines are grouped by.
std::string columnExpression(ScanRole role, FieldFilter filter) {
    const std::string whole = kRoleExpressions[static_cast<int>(role)];
    for (const NarrowedColumn& narrowed : kNarrowedColumns) {
        if (narrowed.filter != filter) continue;
        std::string expression;
        for (const char* at = narrowed.expression; *at; ++at) {
            if (at[0] == '%' && at[1] == 's') {
                expression += whole;
                ++at;
            } else {
                expression += *at;
            }
        }
        return expression;
    }
    return whole;
}

// The bit of `missing` that says a line has no field for the role.
unsigned missingBit(ScanRole role) { return 1u << static_cast<int>(role); }

// The lines every table of the scan counts: the period's, and no robot's.
std::string lineConditions(const ScanInput& input) {
    std::string where;
    const DatePeriod& period = input.period;
    if (periodBounds(period)) {
        where += " AND bitAnd(missing, " + std::to_string(missingBit(ScanRole::kDate)) + ") = 0";
        if (period.from[0]) where += " AND date >= toDate(" + quoteClickHouseString(period.from) + ")";
        if (period.to[0]) where += " AND date <= toDate(" + quoteClickHouseString(period.to) + ")";
    }
    if (input.robots && input.robots[0] && formatGivesRole(input.format, ScanRole::kUserAgent)) {
        std::string markers;
        for (const char* at = input.robots; *at;) {
            const char* end = std::strchr(at, ';');
            const std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
            // ClickHouse folds the letter case of ASCII letters only, as the
            // markers' letters mostly are.
            if (length > 0)
                markers += std::string(markers.empty() ? "" : " OR ") +
                           "positionCaseInsensitive(substring(agent, 1, 2047), " +
                           quoteClickHouseString(std::string(at, length)) + ") > 0";
            at += length + (end ? 1 : 0);
        }
        if (!markers.empty())
            where += " AND NOT (bitAnd(missing, " + std::to_string(missingBit(ScanRole::kUserAgent)) + ") = 0 AND (" +
                     markers + "))";
    }
    return where;
}

// One table's statement: its columns' texts and lines per group, in the order of the groups' first lines.
std::string groupStatement(const GroupedColumns& columns, const std::string& table, const std::string& where) {
    std::string select, group;
    unsigned missing = 0;
    for (int column = 0; column < columns.count; ++column) {
        const ScanRole role = columns.roles[column];
        const std::string expression = columnExpression(role, columns.filters[column]);
        select += expression + ", ";
        missing |= missingBit(role);
        if (role == ScanRole::kBytes) continue;
        group += (group.empty() ? "" : ", ") + expression;
    }
    return "SELECT " + select + "count() FROM " + table + " WHERE bitAnd(missing, " + std::to_string(missing) +
           ") = 0" + where + (group.empty() ? "" : " GROUP BY " + group) +
           " ORDER BY min((server, file_order, line)) FORMAT TabSeparated";
}

// Undoes TabSeparated's escapes in place; returns the text's new length.
std::size_t unescapeTsv(char* text, std::size_t length) {
    std::size_t out = 0;
    for (std::size_t at = 0; at < length; ++at) {
        char c = text[at];
        if (c == '\\' && at + 1 < length) {
            switch (text[++at]) {
                case 't': c = '\t'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case '0': c = '\0'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                default: c = text[at];
            }
        }
        text[out++] = c;
    }
    return out;
}

// Reads the answer's rows, each `fields` texts and a count, into groups that
// point into the answer; false when a row is not of that form.
bool readGroups(std::string& answer, int fields, std::vector<LineGroup>* groups) {
    char* at = answer.data();
    char* const end = at + answer.size();
    while (at < end) {
        char* lineEnd = static_cast<char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (!lineEnd) return false;
        LineGroup group{};
        for (int field = 0; field <= fields; ++field) {
            char* fieldEnd = static_cast<char*>(std::memchr(at, '\t', static_cast<std::size_t>(lineEnd - at)));
            if ((field < fields) != (fieldEnd != nullptr)) return false;
            if (!fieldEnd) fieldEnd = lineEnd;
            if (field < fields) {
                // A text holding a zero byte ends there, as the scan's field buffers end it.
                at[unescapeTsv(at, static_cast<std::size_t>(fieldEnd - at))] = '\0';
                group.texts[field] = at;
            } else {
                *fieldEnd = '\0';
                char* digitsEnd = nullptr;
                group.lines = std::strtoull(at, &digitsEnd, 10);
                if (digitsEnd != fieldEnd || at == fieldEnd) return false;
            }
            at = fieldEnd + 1;
        }
        groups->push_back(group);
    }
    return true;
}

// Counts one table from its statement's answer; false with the reason.
bool scanTable(TallyTable* table, const GroupedColumns& columns, const ScanInput& input, const ClickHouseLink& link,
               const std::string& where, int* rows, std::string* error) {
    if (!table || columns.count == 0) return true;
    std::string answer;
    if (!runClickHouse(link, groupStatement(columns, clickHouseTableName(link), where), "", &answer, error))
        return false;
    std::vector<LineGroup> groups;
    if (!readGroups(answer, columns.count, &groups)) {
        *error = "ClickHouse answered rows of another form";
        return false;
    }
    *rows = countLineGroups(table, columns, input.filters, groups.data(), groups.size());
    return true;
}

void clearTables(TallyTable* table, const ScanInput& input) {
    countLineGroups(table, GroupedColumns{}, nullptr, nullptr, 0);
    if (input.secondTable) countLineGroups(input.secondTable, GroupedColumns{}, nullptr, nullptr, 0);
}

}  // namespace

bool scanClickHouse(TallyTable* table, const ScanInput& input, const ClickHouseSettings& settings,
                    ScanResult* result, std::string* error) {
    *result = ScanResult{};
    clearTables(table, input);
    if (!tallyTableUsable(*table)) return true;
    ClickHouseLink link;
    if (!makeClickHouseLink(settings, &link, error)) return false;
    link.target.waitMilliseconds = kReportClickHouseWaitMilliseconds;
    std::string files;
    if (!runClickHouse(link, "SELECT uniqExact(server, file) FROM " + clickHouseTableName(link), "", &files, error))
        return false;
    result->fileCount = std::atoi(files.c_str());
    const std::string where = lineConditions(input);
    int rows = 0, secondRows = 0;
    if (!scanTable(table, groupedColumnsOf(input, false), input, link, where, &rows, error) ||
        !scanTable(input.secondTable, groupedColumnsOf(input, true), input, link, where, &secondRows, error)) {
        clearTables(table, input);
        return false;
    }
    if (rows < 0 || secondRows < 0) {
        clearTables(table, input);
        result->memoryShort = true;
        return true;
    }
    result->rows = rows;
    return true;
}
