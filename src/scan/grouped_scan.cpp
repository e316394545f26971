// The count of grouped lines into a tally table, through the scan's own index.
#include "scan/grouped_scan.h"

#include <cstring>
#include <new>

#include "scan/fields.h"
#include "scan/tally_index.h"

// Picks the columns a table reads, then counts grouped lines into that table by running each
// column's filter on a copy of the group's text. A column's slot in GroupedColumns is also its
// index in a group's texts and in the buffers, so groups must be laid out in that same order.
// Counts build up in a temporary index and reach the table's rows only at the end.
GroupedColumns groupedColumnsOf(const ScanInput& input, bool second) {
    GroupedColumns columns;
    const LogFormat& format = input.format;
    TallyTable* table = second ? input.secondTable : nullptr;
    if (second && (!table || !tallyTableUsable(*table))) return columns;
    const auto add = [&](const ScanColumn& column) {
        columns.roles[columns.count] = column.role;
        columns.filters[columns.count++] = column.filter;
    };
    if (second) {
        if (formatGivesRole(format, input.secondKey.role)) add(input.secondKey);
        return columns;
    }
    if (!formatGivesRole(format, input.key1.role)) return columns;
    if (input.key2.keyed && !formatGivesRole(format, input.key2.role)) return columns;
    add(input.key1);
    if (formatGivesRole(format, input.key2.role)) {
        add(input.key2);
        columns.secondKey = true;
    }
    // The test takes the next free slot: column 2 after a key2, but column 1 when the format gives
    // no key2, so only secondKey tells whether column 1 is a key.
    if (formatGivesRole(format, input.test.role) && input.test.filter) add(input.test);
    return columns;
}

namespace {

// The field buffers a group's texts are copied into, as the scan's are.
struct GroupBuffers {
    char fields[kGroupColumnsMax][kFieldBufferBytes];
};

}  // namespace

int countLineGroups(TallyTable* table, const GroupedColumns& columns, FilterState* state, const LineGroup* groups,
                    std::size_t groupCount) {
    if (!tallyTableUsable(*table)) return 0;
    clearTable(*table);
    if (columns.count == 0) return 0;
    GroupBuffers* buffers = new (std::nothrow) GroupBuffers;
    if (!buffers) return -1;
    TableTally tally{table, TallyIndex{}, {{}, 0}};
    for (std::size_t at = 0; at < groupCount; ++at) {
        const LineGroup& group = groups[at];
        if (state) state->lines = static_cast<std::uint32_t>(group.lines);
        bool accepted = true;
        // Stops at the first rejection, so a later filter that keeps sums, such as addBytes, never
        // adds a rejected group.
        for (int column = 0; column < columns.count && accepted; ++column) {
            char* buffer = buffers->fields[column];
            const std::size_t length = boundedLength(group.texts[column], kFieldLimit);
            std::memcpy(buffer, group.texts[column], length);
            buffer[length] = '\0';
            const FieldFilter filter = columns.filters[column];
            if (filter && filter(buffer, state) < 1) accepted = false;
            // Checked after the filter, which may have emptied the text; an empty text in a later
            // column is still accepted.
            if (column == 0 && !buffer[0]) accepted = false;
        }
        if (!accepted) continue;
        // Lengths are measured again because filters may rewrite the texts. Without a second key,
        // length 0 keeps a test's text in column 1 out of the pair.
        const KeyPair keys{buffers->fields[0], boundedLength(buffers->fields[0], kKeyLimit), buffers->fields[1],
                           columns.secondKey ? boundedLength(buffers->fields[1], kKeyLimit) : 0};
        // The later lines of a group find their address counted by the first.
        const std::uint32_t lines = state && state->visitors ? 1 : static_cast<std::uint32_t>(group.lines);
        countPair(tally, keys, hashPair(keys), lines);
        if (tally.index.memoryShort) break;
    }
    delete buffers;
    if (state) state->lines = 1;
    const bool memoryShort = tally.index.memoryShort;
    const std::uint32_t rows = tally.index.rows;
    // The counts are held in the index's entries, so they must be copied before releaseIndex.
    for (std::uint32_t row = 0; row < rows; ++row) table->rows[row].count = tally.index.entries[row].count;
    releaseIndex(tally.index);
    if (memoryShort) {
        clearTable(*table);
        return -1;
    }
    return static_cast<int>(rows);
}
