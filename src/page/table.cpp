// The report table renderer, the opening of a table under the period, and status code labels.
#include "page/table.h"

#include <cstdio>
#include <vector>

#include "front/program.h"
#include "front/request.h"
#include "page/output.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "scan/tally.h"

namespace {

constexpr int kStatusLabelLimit = 2047;  // characters of the label cell
static_assert(kStatusLabelLimit >= kKeyLimit + 3 + kStatusDescriptionLimit, "a label fits its cell whole");

constexpr std::uint32_t kChainSlots = 2 * kChainStartsMax;  // open addressing, at most half full
static_assert((kChainSlots & (kChainSlots - 1)) == 0, "the chain's slots are a power of two");

bool rowUsed(const TallyTable& table, std::uint32_t row) { return tallyKey(table, table.rows[row].key1)[0] != '\0'; }

std::uint32_t usedRowCount(const TallyTable& table) {
    std::uint32_t used = 0;
    while (used < table.capacity && rowUsed(table, used)) ++used;
    return used;
}

// FNV-1a over the folded bytes, so texts equal under the comparison hash alike.
std::uint32_t foldedHash(const char* text) {
    std::uint32_t hash = 2166136261u;
    for (; *text; ++text) hash = (hash ^ foldByte(static_cast<unsigned char>(*text))) * 16777619u;
    return hash;
}

// The chains from the sort's key1 places: each row meets the chain of its
// place, if one was started, in one pass over numbers.
void chainByPlaces(const std::vector<std::uint32_t>& places, const std::int32_t* startRows, int count,
                   std::uint32_t* next) {
    const std::uint32_t used = static_cast<std::uint32_t>(places.size());
    std::uint32_t placeCount = 0;
    for (const std::uint32_t place : places)
        if (place >= placeCount) placeCount = place + 1;
    std::vector<std::uint32_t> tails(placeCount, kNoNextRow);  // by place: the chain's last row so far
    for (int i = 0; i < count && startRows[i] >= 0; ++i) {
        const std::uint32_t start = static_cast<std::uint32_t>(startRows[i]);
        if (start >= used) continue;
        tails[places[start]] = start;
        next[start] = kNoNextRow;
    }
    for (std::uint32_t row = 0; row < used; ++row) {
        std::uint32_t& tail = tails[places[row]];
        // A start row is the first of its key1, so every later row of the chain lies below the tail.
        if (tail == kNoNextRow || row <= tail) continue;
        next[tail] = row;
        next[row] = kNoNextRow;
        tail = row;
    }
}

struct CountSums {
    std::uint32_t largest;  // at least 1
    std::uint64_t total;
};

CountSums sumCounts(const TallyTable& table, std::uint32_t startRow, bool sameKey1Only) {
    const TallyRecord* rows = table.rows;
    CountSums sums{rows[startRow].count, rows[startRow].count};
    for (std::uint32_t row = startRow + 1; row < table.capacity && rowUsed(table, row); ++row) {
        if (sameKey1Only && !equalNoCase(tallyKey(table, rows[row].key1), tallyKey(table, rows[startRow].key1))) break;
        if (rows[row].count > sums.largest) sums.largest = rows[row].count;
        sums.total += rows[row].count;
    }
    if (sums.largest == 0) sums.largest = 1;
    return sums;
}

Cell keyCell(CellKind kind, const char* key) { return Cell{kind, key, 0}; }

// Hands one row to the sink; false when the kinds name no column, which ends
// the table. A refused status label writes nothing but still counts as done.
bool writeRow(const TableSink& sink, const TallyTable& table, const TallyRecord& row, std::uint32_t maximum,
              const TableLayout& layout) {
    const std::uint32_t bar = barPercent(row.count, maximum);
    Cell cells[3];
    switch (layout.thirdColumn) {
        case ThirdColumnKind::Bar: cells[2] = Cell{CellKind::kBar, nullptr, bar}; break;
        case ThirdColumnKind::LinkKey2: cells[2] = keyCell(CellKind::kLink, tallyKey(table, row.key2)); break;
        case ThirdColumnKind::LinkKey1: cells[2] = keyCell(CellKind::kLink, tallyKey(table, row.key1)); break;
        case ThirdColumnKind::TextKey1: cells[2] = keyCell(CellKind::kText, tallyKey(table, row.key1)); break;
        default: return false;
    }
    cells[1] = Cell{CellKind::kNumber, nullptr, row.count};
    char label[kStatusLabelLimit + 1];
    int codeLength = 0;
    switch (layout.firstColumn) {
        case FirstColumnKind::Key1: cells[0] = keyCell(CellKind::kText, tallyKey(table, row.key1)); break;
        case FirstColumnKind::Count:
            cells[0] = Cell{CellKind::kNumber, nullptr, row.count};
            cells[1] = Cell{CellKind::kPercent, nullptr, bar};
            break;
        case FirstColumnKind::Key2: cells[0] = keyCell(CellKind::kText, tallyKey(table, row.key2)); break;
        case FirstColumnKind::StatusLabel:
            if (statusCodeLabel(tallyKey(table, row.key1), label, kStatusLabelLimit, &codeLength) != 0) return true;
            cells[0] = Cell{CellKind::kLabel, label, static_cast<std::uint64_t>(codeLength)};
            break;
        default: return false;
    }
    sink.row(cells, 3);
    return true;
}

}  // namespace

std::uint32_t barPercent(std::uint32_t count, std::uint32_t maximum) {
    if (maximum == 0) maximum = 1;
    const std::uint64_t share = static_cast<std::uint64_t>(count) * kBarMax / maximum;
    if (share < 1) return 1;
    if (share > kBarMax) return kBarMax;
    return static_cast<std::uint32_t>(share);
}

int statusCodeLabel(const char* code, char* out, int capacity, int* codeLength) {
    if (code[0] < '0' || code[0] > '9' || capacity < kStatusLabelMinCapacity) return 1;
    // The digits as written, without leading zeros: read as a number they
    // could wrap into another code and take its label.
    while (code[0] == '0' && code[1] >= '0' && code[1] <= '9') ++code;
    char key[kKeyBytes];
    int length = 0;
    while (length < kKeyLimit && code[length] >= '0' && code[length] <= '9') {
        key[length] = code[length];
        ++length;
    }
    key[length] = '\0';
    char description[kStatusDescriptionLimit + 1];
    readProfileString(program.settingsPath, "StatusCode", key, "", description, kStatusDescriptionLimit);
    std::snprintf(out, static_cast<std::size_t>(capacity) + 1, "%s [%s]", key,
                  description[0] ? description : "Unknown");
    *codeLength = length < capacity ? length : capacity;
    return 0;
}

void chainSameKey1Rows(const TallyTable& table, const std::int32_t* startRows, int count, std::uint32_t* next,
                       const std::vector<std::uint32_t>* key1Places) {
    if (!table.rows) return;
    if (count > kChainStartsMax) count = kChainStartsMax;
    if (key1Places) {
        chainByPlaces(*key1Places, startRows, count, next);
        return;
    }
    struct Slot {
        std::int32_t start;  // the chain's first row; -1 marks a free slot
        std::uint32_t tail;  // the chain's last row so far
        std::uint32_t hash;
    };
    Slot slots[kChainSlots];
    for (Slot& slot : slots) slot.start = -1;
    const TallyRecord* rows = table.rows;
    const std::uint32_t used = usedRowCount(table);
    for (int i = 0; i < count && startRows[i] >= 0; ++i) {
        const std::uint32_t start = static_cast<std::uint32_t>(startRows[i]);
        if (start >= used) continue;
        const std::uint32_t hash = foldedHash(tallyKey(table, rows[start].key1));
        std::uint32_t at = hash & (kChainSlots - 1);
        while (slots[at].start >= 0) at = (at + 1) & (kChainSlots - 1);
        slots[at] = Slot{startRows[i], start, hash};
        next[start] = kNoNextRow;
    }
    for (std::uint32_t row = 0; row < used; ++row) {
        const std::uint32_t hash = foldedHash(tallyKey(table, rows[row].key1));
        for (std::uint32_t at = hash & (kChainSlots - 1); slots[at].start >= 0; at = (at + 1) & (kChainSlots - 1)) {
            Slot& slot = slots[at];
            if (slot.hash != hash ||
                !equalNoCase(tallyKey(table, rows[slot.start].key1), tallyKey(table, rows[row].key1)))
                continue;
            if (row > static_cast<std::uint32_t>(slot.start)) {
                next[slot.tail] = row;
                next[row] = kNoNextRow;
                slot.tail = row;
            }
            break;
        }
    }
}

TableOpening tableOpening(const char* title, TableShape shape, int width) {
    // A period shows in every title of the report, so that no table reads as the whole log's.
    return TableOpening{title, nullptr, nullptr, request.period.label, shape, width};
}

std::uint32_t renderTable(const TableSink& sink, const TallyTable& table, const TableLayout& layout) {
    if (!table.rows || layout.startRow >= table.capacity) return 0;
    const CountSums sums = sumCounts(table, layout.startRow, layout.sameKey1Only);
    TableOpening opening = tableOpening(layout.title, TableShape::kKeyCountBar, layout.firstWidth);
    opening.titleKey = layout.titleKey;
    opening.titleHref = layout.titleHref;
    opening.total = sums.total;
    opening.largest = sums.largest;
    opening.unit = layout.unit;
    sink.openTable(opening);
    const char* const headers[] = {layout.header1, layout.header2, layout.header3};
    sink.headerRow(headers, 3);

    const TallyRecord* rows = table.rows;
    const std::uint32_t startRow = layout.startRow;
    const bool sameKey1Only = layout.sameKey1Only;
    const std::uint32_t maximum = sums.largest;
    const bool chained = sameKey1Only && layout.next;
    std::uint32_t taken = 0;
    for (std::uint32_t row = startRow; row < table.capacity && rowUsed(table, row) && taken < layout.maxRows;) {
        if (!writeRow(sink, table, rows[row], maximum, layout)) break;
        ++taken;
        if (chained) {
            row = layout.next[row];
            continue;
        }
        // Rows of another key1 are passed over; the walk goes on below them.
        for (++row; sameKey1Only && row < table.capacity && rowUsed(table, row) &&
                    !equalNoCase(tallyKey(table, rows[row].key1), tallyKey(table, rows[startRow].key1));)
            ++row;
    }
    sink.closeTable();
    return taken;
}

