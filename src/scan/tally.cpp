#include "scan/tally.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text.h"
#include "scan/exchange_order.h"
#include "scan/fields.h"
#include "scan/logfiles.h"

TallyTable tallyTable = {nullptr, 0};

namespace {

constexpr int kScanPathLimit = 2047;   // characters of a log file's path
constexpr int kScanLineLimit = 16382;  // characters of a log line that count
static_assert(kScanLineLimit <= kLogLineLimit, "the reader delivers lines this long");
static_assert(kKeyLimit < kFieldLimit, "a key is cut from a field");

// The scan's field buffers, one per column, handed to the filters.
char fieldBuffers[kLocatedFieldsMax][kFieldBufferBytes];

// The scan finds a pair's row through a hash index over the case-folded keys:
// open addressing, at most half full, grown by doubling as rows are added.
struct IndexSlot {
    std::uint32_t hash;  // the pair's hash, to pass over most other pairs cheaply
    std::uint32_t row;   // row index + 1; 0 marks a free slot
};
constexpr std::uint32_t kIndexFirstSlots = 4096;  // slots before the first growth

struct TallyIndex {
    IndexSlot* slots;     // null until the first scan
    std::uint32_t size;   // slots, a power of two
    std::uint32_t rows;   // rows entered since the last clear
};
TallyIndex tallyIndex = {nullptr, 0, 0};

// foldByte as a table: the scan folds every key byte.
struct FoldTable {
    unsigned char fold[256];
};

const FoldTable& foldTable() {
    static const FoldTable table = [] {
        FoldTable built{};
        for (int c = 0; c < 256; ++c) built.fold[c] = foldByte(static_cast<unsigned char>(c));
        return built;
    }();
    return table;
}

std::size_t boundedLength(const char* text, std::size_t limit) {
    const void* end = std::memchr(text, 0, limit);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit;
}

// Hashes folded bytes eight at a time; `seed` chains the two keys of a pair.
std::uint64_t hashBytes(const unsigned char* bytes, std::size_t length, std::uint64_t seed) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = seed ^ (length * kMultiplier);
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (at < length) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, length - at);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    hash *= kMultiplier;
    return hash ^ (hash >> 32);
}

// A key as the index sees it: its text, its length and its folded bytes.
struct FoldedKey {
    const char* text;
    std::size_t length;
    unsigned char folded[kKeyBytes];
};

void foldKey(const char* text, std::size_t length, FoldedKey* key) {
    const unsigned char* fold = foldTable().fold;
    key->text = text;
    key->length = length;
    for (std::size_t i = 0; i < length; ++i) key->folded[i] = fold[static_cast<unsigned char>(text[i])];
}

std::uint32_t hashPair(const FoldedKey& key1, const FoldedKey& key2) {
    return static_cast<std::uint32_t>(
        hashBytes(key2.folded, key2.length, hashBytes(key1.folded, key1.length, 0)));
}

// Whether a stored key equals the key under the comparison (equal after folding).
bool storedKeyEquals(const char* stored, const FoldedKey& key) {
    if (stored[key.length] != '\0') return false;
    if (std::memcmp(stored, key.text, key.length) == 0) return true;
    const unsigned char* fold = foldTable().fold;
    for (std::size_t i = 0; i < key.length; ++i)
        if (fold[static_cast<unsigned char>(stored[i])] != key.folded[i]) return false;
    return true;
}

// The number of used rows: the prefix up to the first empty row.
std::uint32_t usedRowCount() {
    std::uint32_t used = 0;
    while (used < tallyTable.capacity && tallyTable.rows[used].key1[0]) ++used;
    return used;
}

bool growIndex() {
    const std::uint32_t size = tallyIndex.size ? tallyIndex.size * 2 : kIndexFirstSlots;
    IndexSlot* slots = static_cast<IndexSlot*>(std::calloc(size, sizeof(IndexSlot)));
    if (!slots) return false;
    for (std::uint32_t i = 0; i < tallyIndex.size; ++i) {
        const IndexSlot& slot = tallyIndex.slots[i];
        if (!slot.row) continue;
        std::uint32_t at = slot.hash & (size - 1);
        while (slots[at].row) at = (at + 1) & (size - 1);
        slots[at] = slot;
    }
    std::free(tallyIndex.slots);
    tallyIndex.slots = slots;
    tallyIndex.size = size;
    return true;
}

// Empties the rows the previous scan used and the index over them.
void clearTable() {
    std::memset(tallyTable.rows, 0, usedRowCount() * sizeof(TallyRecord));
    if (tallyIndex.slots) std::memset(tallyIndex.slots, 0, tallyIndex.size * sizeof(IndexSlot));
    tallyIndex.rows = 0;
}

// Counts one pair: into its row, or into a new row while there is room.
void countPair(const FoldedKey& key1, const FoldedKey& key2) {
    const std::uint32_t hash = hashPair(key1, key2);
    if (tallyIndex.slots) {
        for (std::uint32_t at = hash & (tallyIndex.size - 1);; at = (at + 1) & (tallyIndex.size - 1)) {
            const IndexSlot& slot = tallyIndex.slots[at];
            if (!slot.row) break;
            if (slot.hash != hash) continue;
            TallyRecord& row = tallyTable.rows[slot.row - 1];
            if (storedKeyEquals(row.key1, key1) && storedKeyEquals(row.key2, key2)) {
                ++row.count;
                return;
            }
        }
    }
    if (tallyIndex.rows >= tallyTable.capacity) return;
    if ((tallyIndex.rows + 1) * 2 > tallyIndex.size && !growIndex()) return;
    const std::uint32_t index = tallyIndex.rows++;
    TallyRecord& row = tallyTable.rows[index];
    std::memcpy(row.key1, key1.text, key1.length);
    std::memcpy(row.key2, key2.text, key2.length);
    row.count = 1;
    std::uint32_t at = hash & (tallyIndex.size - 1);
    while (tallyIndex.slots[at].row) at = (at + 1) & (tallyIndex.size - 1);
    tallyIndex.slots[at] = IndexSlot{hash, index + 1};
}

// Copies a located field into its buffer, cut to the field limit; false when
// the line has no such field.
bool takeField(const FieldSpan& span, char* buffer) {
    if (span.length < 1) return false;
    const int length = span.length < kFieldLimit ? span.length : kFieldLimit;
    std::memcpy(buffer, span.text, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return true;
}

// The columns of one scan, as scanLogs was given them.
struct ScanColumns {
    int fields[kLocatedFieldsMax];     // field numbers to locate, in column order
    FieldFilter filters[kLocatedFieldsMax];
    int count;                         // columns used: 1 to 3
    bool secondKey;                    // column 2 is used and gives key2
};

void scanLine(const LogLineSpan& line, const ScanColumns& columns) {
    if (line.length < 1 || line.text[0] == '#') return;
    FieldSpan spans[kLocatedFieldsMax];
    locateFields(line.text, line.length, columns.fields, columns.count, spans);
    for (int column = 0; column < columns.count; ++column) {
        char* buffer = fieldBuffers[column];
        if (!takeField(spans[column], buffer)) return;
        const FieldFilter filter = columns.filters[column];
        if (filter && filter(buffer) < 1) return;
        if (column == 0 && !buffer[0]) return;
    }
    FoldedKey key1;
    FoldedKey key2;
    foldKey(fieldBuffers[0], boundedLength(fieldBuffers[0], kKeyLimit), &key1);
    if (columns.secondKey)
        foldKey(fieldBuffers[1], boundedLength(fieldBuffers[1], kKeyLimit), &key2);
    else
        foldKey("", 0, &key2);
    countPair(key1, key2);
}

// Puts the used rows into `order` (order[p] = the row that goes to p), one
// temporary row at a time, following each cycle of the permutation.
void permuteRows(std::uint32_t* order, std::uint32_t used) {
    TallyRecord* rows = tallyTable.rows;
    for (std::uint32_t start = 0; start < used; ++start) {
        if (order[start] == start) continue;
        TallyRecord held = rows[start];
        std::uint32_t at = start;
        for (;;) {
            const std::uint32_t from = order[at];
            order[at] = at;
            if (from == start) {
                rows[at] = held;
                break;
            }
            rows[at] = rows[from];
            at = from;
        }
    }
}

// Sorts the used rows into the exchange sort's order for the ranking `before`
// (a strict weak order; rows neither before the other tie).
template <typename Before>
void sortRows(Before before) {
    if (!tallyTable.rows || tallyTable.capacity < 4) return;
    const std::uint32_t used = usedRowCount();
    if (used < 2) return;
    std::vector<std::uint32_t> byRank(used);
    for (std::uint32_t i = 0; i < used; ++i) byRank[i] = i;
    const TallyRecord* rows = tallyTable.rows;
    std::sort(byRank.begin(), byRank.end(),
              [&](std::uint32_t a, std::uint32_t b) { return before(rows[a], rows[b]); });
    std::vector<std::uint32_t> rank(used);
    for (std::uint32_t p = 0; p < used; ++p) {
        const bool tiesPrevious = p > 0 && !before(rows[byRank[p - 1]], rows[byRank[p]]);
        rank[byRank[p]] = tiesPrevious ? rank[byRank[p - 1]] : p;
    }
    std::vector<std::uint32_t> order(used);
    computeExchangeOrder(rank.data(), used, order.data());
    permuteRows(order.data(), used);
}

}  // namespace

std::uint32_t tallyCapacityFor(std::uint64_t totalLogBytes) {
    const std::uint64_t rows = totalLogBytes / kLogBytesPerTallyRow;
    if (rows < kTallyMinCapacity) return kTallyMinCapacity;
    if (rows > kTallyMaxCapacity) return kTallyMaxCapacity;
    return static_cast<std::uint32_t>(rows);
}

bool allocateTallyTable(std::uint32_t capacity) {
    freeTallyTable();
    // calloc hands large blocks out as fresh zero pages, so the rows a scan
    // never reaches are never backed by memory.
    TallyRecord* rows = static_cast<TallyRecord*>(
        std::calloc(static_cast<std::size_t>(capacity) + kTallySpareRows, sizeof(TallyRecord)));
    if (!rows) return false;
    tallyTable.rows = rows;
    tallyTable.capacity = capacity;
    return true;
}

void freeTallyTable() {
    std::free(tallyTable.rows);
    tallyTable.rows = nullptr;
    tallyTable.capacity = 0;
    std::free(tallyIndex.slots);
    tallyIndex = TallyIndex{nullptr, 0, 0};
}

int scanLogs(int column1, FieldFilter filter1, int column2, FieldFilter filter2, int column3,
             FieldFilter filter3, int* fileCount) {
    if (!tallyTable.rows || tallyTable.capacity < 4 || column1 < 0) {
        if (fileCount) *fileCount = 0;
        return 0;
    }
    clearTable();
    ScanColumns columns{{column1}, {filter1}, 1, false};
    if (column2 >= 0) {
        columns.fields[columns.count] = column2;
        columns.filters[columns.count++] = filter2;
        columns.secondKey = true;
    }
    if (column3 >= 0 && filter3) {
        columns.fields[columns.count] = column3;
        columns.filters[columns.count++] = filter3;
    }

    int files = 0;
    char path[kScanPathLimit + 1];
    while (nextLogFile(path, kScanPathLimit) > 0) {
        const FileHandle file = openLogFile(path);
        if (file != kInvalidFile) {
            rewindLogFile(file);
            LogLineSpan line;
            while (takeLogLine(file, kScanLineLimit, &line) >= 0) scanLine(line, columns);
            closeFile(file);
        }
        ++files;
    }
    if (fileCount) *fileCount = files;
    return static_cast<int>(tallyIndex.rows);
}

void sortByCount() {
    sortRows([](const TallyRecord& a, const TallyRecord& b) {
        if (a.count != b.count) return a.count > b.count;
        return compareNoCase(a.key1, b.key1) < 0;
    });
}

void sortByKey() {
    sortRows([](const TallyRecord& a, const TallyRecord& b) { return compareNoCase(a.key1, b.key1) < 0; });
}

void collectDistinctKeys(std::int32_t* rows, int length) {
    for (int i = 0; i < length; ++i) rows[i] = -1;
    if (length < 1 || !tallyTable.rows) return;
    // A set of the key1 texts met so far, by their folded hash.
    std::uint32_t size = 16;
    while (size < static_cast<std::uint32_t>(length) * 2) size *= 2;
    std::vector<std::int32_t> seen(size, -1);
    int filled = 0;
    const std::uint32_t used = usedRowCount();
    for (std::uint32_t k = 0; k < used; ++k) {
        const char* text = tallyTable.rows[k].key1;
        FoldedKey key;
        foldKey(text, boundedLength(text, kKeyBytes), &key);
        std::uint32_t at = static_cast<std::uint32_t>(hashBytes(key.folded, key.length, 0)) & (size - 1);
        bool found = false;
        for (; seen[at] >= 0; at = (at + 1) & (size - 1)) {
            if (storedKeyEquals(tallyTable.rows[seen[at]].key1, key)) {
                found = true;
                break;
            }
        }
        if (found) continue;
        if (filled == length) return;
        seen[at] = static_cast<std::int32_t>(k);
        rows[filled++] = static_cast<std::int32_t>(k);
    }
}
