// The sorts of the tally table's rows, by count or by key, in the exchange sort's order, and the walk that collects distinct keys.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/text.h"
#include "scan/exchange_order.h"
#include "scan/tally.h"
#include "scan/tally_index.h"

namespace {

// Whether a stored text equals the pair's key1 under the comparison.
bool storedKeyEquals(const char* stored, const KeyPair& pair) {
    return stored[pair.length1] == '\0' && equalFoldedWords<true>(stored, pair.text1, pair.length1);
}

// Puts the used rows into `order` (order[p] = the row that goes to p): gathered
// into a copy, whose loads do not wait on each other as the steps of a
// permutation's cycles would, and copied back.
void permuteRows(TallyTable& table, const std::uint32_t* order, std::uint32_t used) {
    std::vector<TallyRecord> sorted(used);
    for (std::uint32_t p = 0; p < used; ++p) sorted[p] = table.rows[order[p]];
    std::memcpy(table.rows, sorted.data(), used * sizeof(TallyRecord));
}

// The sorts compare whole numbers only: each distinct key1 (rows equal under
// the comparison share one) gets its place among the distinct keys, found by
// sorting those once with the comparison; the rows are then ordered by count
// and that place, both held in one number that sorts ascending.
struct SortKey {
    std::uint64_t order;  // the count's complement (all ones when the sort ignores counts), then key1's place
    std::uint32_t row;
};

SortKey sortKeyOf(std::uint32_t count, std::uint32_t place, std::uint32_t row) {
    return SortKey{static_cast<std::uint64_t>(~count) << 32 | place, row};
}

constexpr int kSortDigitBits = 8;
constexpr int kSortDigits = 64 / kSortDigitBits;
constexpr std::uint32_t kSortDigitValues = 1u << kSortDigitBits;

// Sorts the keys by their order, a digit at a time from the lowest (each
// pass keeps the order of the one before among equal digits); a digit that
// every key shares needs no pass. Keys of equal order end in no set order.
void sortKeysByOrder(std::vector<SortKey>& keys) {
    const std::size_t used = keys.size();
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(kSortDigits) * kSortDigitValues, 0);
    for (const SortKey& key : keys)
        for (int digit = 0; digit < kSortDigits; ++digit)
            ++counts[digit * kSortDigitValues + ((key.order >> (digit * kSortDigitBits)) & (kSortDigitValues - 1))];
    std::vector<SortKey> spare(used);
    for (int digit = 0; digit < kSortDigits; ++digit) {
        std::uint32_t* starts = &counts[digit * kSortDigitValues];
        const int shift = digit * kSortDigitBits;
        if (starts[(keys[0].order >> shift) & (kSortDigitValues - 1)] == used) continue;
        std::uint32_t next = 0;
        for (std::uint32_t value = 0; value < kSortDigitValues; ++value) {
            const std::uint32_t size = starts[value];
            starts[value] = next;
            next += size;
        }
        for (const SortKey& key : keys) spare[starts[(key.order >> shift) & (kSortDigitValues - 1)]++] = key;
        keys.swap(spare);
    }
}

// The place of each listed row's key1 among the distinct key1 texts of the
// listed rows, by list entry; with no list, of every used row's, by row.
// The set of distinct texts grows with them, at most half full: tables hold
// far fewer distinct key1 texts than rows, and a small set stays in the cache.
std::vector<std::uint32_t> placeKeys(const TallyTable& table, std::uint32_t used,
                                     const std::vector<std::uint32_t>* listed = nullptr) {
    if (listed) used = static_cast<std::uint32_t>(listed->size());
    std::uint32_t size = 16;
    std::vector<IndexSlot> slots(size, IndexSlot{0, 0});  // hash, distinct key1 + 1
    std::vector<std::uint32_t> distinctOf(used);
    std::vector<std::uint32_t> firsts;           // first row of each distinct key1
    for (std::uint32_t entry = 0; entry < used; ++entry) {
        const std::uint32_t row = listed ? (*listed)[entry] : entry;
        const char* text = tallyKey(table, table.rows[row].key1);
        const KeyPair key{text, boundedLength(text, kKeyLimit), text, 0};
        const std::uint32_t hash = hashPair(key);
        std::uint32_t at = hash & (size - 1);
        while (slots[at].row &&
               (slots[at].hash != hash ||
                !storedKeyEquals(tallyKey(table, table.rows[firsts[slots[at].row - 1]].key1), key)))
            at = (at + 1) & (size - 1);
        if (!slots[at].row) {
            if ((firsts.size() + 1) * 2 > size) {
                std::vector<IndexSlot> grown(size * 2, IndexSlot{0, 0});
                for (const IndexSlot& slot : slots) {
                    if (!slot.row) continue;
                    std::uint32_t to = slot.hash & (size * 2 - 1);
                    while (grown[to].row) to = (to + 1) & (size * 2 - 1);
                    grown[to] = slot;
                }
                slots.swap(grown);
                size *= 2;
                at = hash & (size - 1);
                while (slots[at].row) at = (at + 1) & (size - 1);
            }
            distinctOf[entry] = static_cast<std::uint32_t>(firsts.size());
            slots[at] = IndexSlot{hash, distinctOf[entry] + 1};
            firsts.push_back(row);
        } else {
            distinctOf[entry] = slots[at].row - 1;
        }
    }
    std::vector<std::uint32_t> byText(firsts.size());
    for (std::uint32_t d = 0; d < byText.size(); ++d) byText[d] = d;
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) {
        const TallyRecord* rows = table.rows;
        return compareNoCase(tallyKey(table, rows[firsts[a]].key1), tallyKey(table, rows[firsts[b]].key1)) < 0;
    });
    std::vector<std::uint32_t> placeOf(firsts.size());
    for (std::uint32_t p = 0; p < byText.size(); ++p) placeOf[byText[p]] = p;
    for (std::uint32_t entry = 0; entry < used; ++entry) distinctOf[entry] = placeOf[distinctOf[entry]];
    return distinctOf;
}

// Sorts the used rows into the order the exchange sort leaves them in, with
// or without counts: ranks the rows once (rows that tie share a rank), then
// lets computeExchangeOrder place the tied ones.
void sortRows(TallyTable& table, bool byCount, std::vector<std::uint32_t>* key1Places) {
    if (key1Places) key1Places->clear();
    if (!tallyTableUsable(table)) return;
    const std::uint32_t used = usedRowCount(table);
    if (used == 0) return;
    if (used == 1) {
        if (key1Places) key1Places->assign(1, 0);
        return;
    }
    const std::vector<std::uint32_t> places = placeKeys(table, used);
    std::vector<SortKey> keys(used);
    for (std::uint32_t row = 0; row < used; ++row)
        keys[row] = sortKeyOf(byCount ? table.rows[row].count : 0, places[row], row);
    sortKeysByOrder(keys);
    std::vector<std::uint32_t> rank(used);
    for (std::uint32_t p = 0; p < used; ++p) {
        const bool tiesPrevious = p > 0 && keys[p - 1].order == keys[p].order;
        rank[keys[p].row] = tiesPrevious ? rank[keys[p - 1].row] : p;
    }
    std::vector<std::uint32_t> order(used);
    computeExchangeOrder(rank.data(), used, order.data());
    if (key1Places) {
        key1Places->resize(used);
        for (std::uint32_t p = 0; p < used; ++p) (*key1Places)[p] = places[order[p]];
    }
    permuteRows(table, order.data(), used);
}

// The first `shown` rows of the count sort, and the rows tied with the last
// of them, without sorting the rest. The exchange sort moves the rows of one
// rank and better as it would move them alone (exchange_order.cpp), so the
// rows that rank no worse than the last one shown, taken alone in table
// order, end in the places the whole sort gives them. Those are found among
// the rows of the shown counts: only they are ranked by their key1 texts.
void sortTopRows(TallyTable& table, std::uint32_t shown) {
    if (!tallyTableUsable(table) || shown == 0) return;
    const std::uint32_t used = usedRowCount(table);
    if (shown >= used) {
        sortRows(table, true, nullptr);
        return;
    }
    std::vector<std::uint32_t> counts(used);
    for (std::uint32_t row = 0; row < used; ++row) counts[row] = table.rows[row].count;
    std::nth_element(counts.begin(), counts.begin() + (shown - 1), counts.end(), std::greater<std::uint32_t>());
    const std::uint32_t lowest = counts[shown - 1];
    std::vector<std::uint32_t> candidates;  // the rows of the shown counts, in table order
    for (std::uint32_t row = 0; row < used; ++row)
        if (table.rows[row].count >= lowest) candidates.push_back(row);
    const std::uint32_t listed = static_cast<std::uint32_t>(candidates.size());
    const std::vector<std::uint32_t> places = placeKeys(table, used, &candidates);
    std::vector<SortKey> keys(listed);
    for (std::uint32_t entry = 0; entry < listed; ++entry)
        keys[entry] = sortKeyOf(table.rows[candidates[entry]].count, places[entry], entry);
    std::vector<std::uint64_t> orderOf(listed);
    for (std::uint32_t entry = 0; entry < listed; ++entry) orderOf[entry] = keys[entry].order;
    sortKeysByOrder(keys);
    const std::uint64_t last = keys[shown - 1].order;
    std::uint32_t taken = shown;
    while (taken < listed && keys[taken].order == last) ++taken;
    // The rows taken, numbered in table order, ranked among themselves.
    std::vector<std::uint32_t> takenRow;
    std::vector<std::uint32_t> number(listed);
    for (std::uint32_t entry = 0; entry < listed; ++entry) {
        if (orderOf[entry] > last) continue;
        number[entry] = static_cast<std::uint32_t>(takenRow.size());
        takenRow.push_back(candidates[entry]);
    }
    std::vector<std::uint32_t> rank(taken);
    for (std::uint32_t p = 0; p < taken; ++p) {
        const bool tiesPrevious = p > 0 && keys[p - 1].order == keys[p].order;
        rank[number[keys[p].row]] = tiesPrevious ? rank[number[keys[p - 1].row]] : p;
    }
    std::vector<std::uint32_t> order(used);
    computeExchangeOrder(rank.data(), taken, order.data());
    for (std::uint32_t p = 0; p < taken; ++p) order[p] = takenRow[order[p]];
    // The rest follow in table order.
    std::vector<char> isTaken(used, 0);
    for (const std::uint32_t row : takenRow) isTaken[row] = 1;
    std::uint32_t next = taken;
    for (std::uint32_t row = 0; row < used; ++row)
        if (!isTaken[row]) order[next++] = row;
    permuteRows(table, order.data(), used);
}

}  // namespace

void sortByCount(TallyTable* table, std::vector<std::uint32_t>* key1Places) { sortRows(*table, true, key1Places); }

void sortTopByCount(TallyTable* table, std::uint32_t rowsShown) { sortTopRows(*table, rowsShown); }

void sortByKey(TallyTable* table) { sortRows(*table, false, nullptr); }

void collectDistinctKeys(const TallyTable& table, std::int32_t* rows, int length) {
    for (int i = 0; i < length; ++i) rows[i] = -1;
    if (length < 1 || !table.rows) return;
    // A set of the key1 texts met so far, by their folded hash.
    std::uint32_t size = 16;
    while (size < static_cast<std::uint32_t>(length) * 2) size *= 2;
    std::vector<std::int32_t> seen(size, -1);
    int filled = 0;
    const std::uint32_t used = usedRowCount(table);
    for (std::uint32_t k = 0; k < used; ++k) {
        const char* text = tallyKey(table, table.rows[k].key1);
        const KeyPair key{text, boundedLength(text, kKeyLimit), text, 0};
        std::uint32_t at = hashPair(key) & (size - 1);
        bool found = false;
        for (; seen[at] >= 0; at = (at + 1) & (size - 1)) {
            if (storedKeyEquals(tallyKey(table, table.rows[seen[at]].key1), key)) {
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
