// The tally table's memory and key store, and the hash index that counts the key pairs into it.
#include "scan/tally.h"

#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "scan/cleared_memory.h"
#include "scan/tally_index.h"

namespace {

// This is 256 KiB, and fourteen doublings of it reach 4 GiB, one byte past what a 32-bit place can
// name.
constexpr std::size_t kStoreFirstBytes = 1 << 18;  // bytes of a store's first block
constexpr std::size_t kStoreMaxBytes = 0xFFFFFFFF;  // bytes a 32-bit place reaches

// Makes room for `more` bytes behind the `used` ones of `bytes`; false when the
// memory cannot be had.
bool roomInStore(char*& bytes, std::size_t used, std::size_t& room, std::size_t more) {
    if (used + more <= room) return true;
    // Tested before any growth, so a room later capped at kStoreMaxBytes still holds the request.
    if (used + more > kStoreMaxBytes) return false;
    // With 262144 bytes of room, 262000 used and 600 more wanted, the 262600 needed give a room of
    // 524288.
    std::size_t grownRoom = room ? room * 2 : kStoreFirstBytes;
    while (grownRoom < used + more) grownRoom *= 2;
    if (grownRoom > kStoreMaxBytes) grownRoom = kStoreMaxBytes;
    // The result goes into its own pointer: when realloc fails, `bytes` still owns the old block
    // and `room` still describes it. When it succeeds the block may have moved, so pointers into
    // the store taken earlier are dead, while places stay good.
    void* grown = std::realloc(bytes, grownRoom);
    if (!grown) return false;
    bytes = static_cast<char*>(grown);
    room = grownRoom;
    return true;
}

bool roomInStore(ByteStore& store, std::size_t more) { return roomInStore(store.bytes, store.used, store.room, more); }

// Texts in the stores are compared a word at a time, so each store keeps this
// many readable bytes past its last text.
constexpr std::size_t kStoreSlackBytes = 8;

// Makes room in the table's key store and keeps its read pointer on the block.
bool roomForKeys(TallyTable& table, std::size_t more) {
    // The slack is asked for but never counted as used, so the next text is written over it and
    // each call asks for it anew behind the new end.
    if (!roomInStore(table.keyBytes, table.keyBytesUsed, table.keyBytesRoom, more + kStoreSlackBytes)) return false;
    table.keys = table.keyBytes;
    return true;
}

static_assert(kStoreSlackBytes >= kWordBytes - 1, "a stored text may be read a word at a time");
// A pair takes at most 510 bytes, so 4161790 rows need 2122512901 with the leading empty text,
// about half of what a place reaches. A folded copy is a byte shorter still.
static_assert(1 + std::uint64_t{kTallyMaxCapacity} * kPairTextBytes <= kStoreMaxBytes,
              "the texts of a full table of the longest keys, and their folded copies, have 32-bit places");

// Has to be a power of two, because slots are found by masking with the size less one. The entries
// start with the same number.
constexpr std::uint32_t kIndexFirstSlots = 4096;  // slots before the first growth

// Folds `length` bytes into `out`, eight at a time while they are ASCII.
void foldBytes(const char* text, std::size_t length, unsigned char* out) {
    // Reads and writes exactly `length` bytes. For 19 ASCII bytes, words go at 0 and 8 and single
    // bytes at 16 to 18; a word with a byte past ASCII ends the word loop, and everything from its
    // start on is folded bytewise.
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, 8);
        if (word & kWordHighBits) break;
        word = foldAsciiWord(word);
        std::memcpy(out + at, &word, 8);
    }
    for (; at < length; ++at) out[at] = foldByte(static_cast<unsigned char>(text[at]));
}

// Whether folding changes any of the `length` bytes of `text`.
bool foldingChanges(const char* text, std::size_t length) {
    for (std::size_t at = 0; at < length; ++at)
        if (foldByte(static_cast<unsigned char>(text[at])) != static_cast<unsigned char>(text[at])) return true;
    return false;
}

// Moves every slot to a table twice as large. The old slots are freed only after the last has
// moved, so a failed allocation leaves the index as it was.
bool growSlots(TallyIndex& tallyIndex) {
    const std::uint32_t size = tallyIndex.size ? tallyIndex.size * 2 : kIndexFirstSlots;
    // The block must come zeroed, since a row of 0 is what marks a slot free.
    IndexSlot* slots = static_cast<IndexSlot*>(allocateClearedBlock(size * sizeof(IndexSlot)));
    if (!slots) return false;
    for (std::uint32_t i = 0; i < tallyIndex.size; ++i) {
        const IndexSlot& slot = tallyIndex.slots[i];
        if (!slot.row) continue;
        // The stored hash is enough to find the new home without reading keys: hash 5000 sits at
        // 904 among 4096 slots and at 5000 among 8192.
        std::uint32_t at = slot.hash & (size - 1);
        while (slots[at].row) at = (at + 1) & (size - 1);
        slots[at] = slot;
    }
    std::free(tallyIndex.slots);
    tallyIndex.slots = slots;
    tallyIndex.size = size;
    return true;
}

// Makes room for one more row: its slot, its entry, its texts and, when
// apart, its folded keys.
bool roomForRow(TableTally& tally, std::size_t textBytes, std::size_t foldedBytes) {
    TallyIndex& tallyIndex = tally.index;
    // With 4096 slots the 2048th row still fits and the 2049th doubles them. The free half is also
    // what ends every probe loop, which stops only at a free slot or a match.
    if ((tallyIndex.rows + 1) * 2 > tallyIndex.size && !growSlots(tallyIndex)) return false;
    if (tallyIndex.rows == tallyIndex.entryRoom) {
        const std::uint32_t room = tallyIndex.entryRoom ? tallyIndex.entryRoom * 2 : kIndexFirstSlots;
        void* entries = std::realloc(tallyIndex.entries, room * sizeof(RowEntry));
        if (!entries) return false;
        tallyIndex.entries = static_cast<RowEntry*>(entries);
        tallyIndex.entryRoom = room;
    }
    // A failure here or below leaves slots or entries grown but no row entered, so the index stays
    // consistent.
    if (!roomForKeys(*tally.table, textBytes)) return false;
    return foldedBytes == 0 || roomInStore(tallyIndex.folded, foldedBytes + kStoreSlackBytes);
}

}  // namespace

// Goes through a byte array in memory order, so the result does not depend on the machine's byte
// order. Kept out of line because the callers inline only the ASCII case.
[[gnu::noinline]] std::uint64_t foldWordBytes(std::uint64_t word) {
    unsigned char bytes[kWordBytes];
    std::memcpy(bytes, &word, kWordBytes);
    for (unsigned char& byte : bytes) byte = foldByte(byte);
    std::memcpy(&word, bytes, kWordBytes);
    return word;
}

// Walks the prefix from the start, so its cost grows with the used rows. The capacity test comes
// first and keeps a full table's walk out of the spare rows.
std::uint32_t usedRowCount(const TallyTable& table) {
    std::uint32_t used = 0;
    while (used < table.capacity && tallyKey(table, table.rows[used].key1)[0]) ++used;
    return used;
}

// The used rows are counted through their key texts, so this must run before the store is written
// anew. Only those rows are zeroed, and the store keeps its allocated room.
void clearTable(TallyTable& table) {
    std::memset(table.rows, 0, usedRowCount(table) * sizeof(TallyRecord));
    table.keyBytesUsed = 1;
}

// The counts of a scan live in the entries, so they must be in the rows before this is called. The
// reset to null pointers and zero sizes lets the index be filled again.
void releaseIndex(TallyIndex& tallyIndex) {
    std::free(tallyIndex.slots);
    std::free(tallyIndex.entries);
    std::free(tallyIndex.folded.bytes);
    tallyIndex = TallyIndex{};
}

// Looks the pair up by linear probing and, when it is not there, appends a row. `hash` must be
// made as hashPair makes it, or equal pairs end in separate rows. The pair's texts must not lie in
// this table's own key store, which may move before they are copied.
void countPair(TableTally& tally, const KeyPair& pair, std::uint32_t hash, std::uint32_t lines,
               PairFolding folding) {
    TallyIndex& tallyIndex = tally.index;
    TallyTable& table = *tally.table;
    if (tallyIndex.slots) {
        for (std::uint32_t at = hash & (tallyIndex.size - 1);; at = (at + 1) & (tallyIndex.size - 1)) {
            const IndexSlot& slot = tallyIndex.slots[at];
            // Slots are never emptied one by one, so a free slot proves that the pair has no row
            // yet.
            if (!slot.row) break;
            if (slot.hash != hash) continue;
            RowEntry& entry = tallyIndex.entries[slot.row - 1];
            // Folding works byte for byte and keeps lengths, so differing lengths rule out a match
            // before any key is read.
            if (entry.length1 != pair.length1 || entry.length2 != pair.length2) continue;
            const unsigned char* folded = foldedKeys(tally, entry);
            if (equalFoldedWords<false>(folded, pair.text1, pair.length1) &&
                equalFoldedWords<false>(folded + pair.length1 + 1, pair.text2, pair.length2)) {
                entry.count += lines;
                return;
            }
        }
    }
    // For "Ab" and "c" the texts take 5 bytes and the folded keys 4, which have no terminator
    // after key2.
    const std::size_t textBytes = pair.length1 + 1 + (pair.length2 ? pair.length2 + 1 : 0);
    const std::size_t foldedBytes = pair.length1 + 1 + pair.length2;
    const bool folds = folding == PairFolding::kUnknown
                           ? foldingChanges(pair.text1, pair.length1) || foldingChanges(pair.text2, pair.length2)
                           : folding == PairFolding::kFolds;
    // Comes after the lookup, so a full table goes on counting the pairs it holds, and before any
    // growth, so a dropped pair costs no memory.
    if (tallyIndex.rows >= table.capacity) return;
    if (!roomForRow(tally, textBytes, folds ? foldedBytes : 0)) {
        tallyIndex.memoryShort = true;
        return;
    }
    const std::uint32_t index = tallyIndex.rows++;
    // Place and pointer are taken only now, since making room may have moved the store.
    const std::uint32_t place = static_cast<std::uint32_t>(table.keyBytesUsed);
    char* text = table.keyBytes + place;
    std::memcpy(text, pair.text1, pair.length1);
    text[pair.length1] = '\0';
    if (pair.length2) {
        std::memcpy(text + pair.length1 + 1, pair.text2, pair.length2);
        text[pair.length1 + 1 + pair.length2] = '\0';
    }
    table.keyBytesUsed += textBytes;
    // With place 1 and a key1 of 2 bytes, key2 lies at 4. The row's count stays 0 here; the entry
    // carries it.
    table.rows[index] =
        TallyRecord{place, pair.length2 ? place + static_cast<std::uint32_t>(pair.length1) + 1 : 0, 0};
    // Without folding, the texts just written already have the folded layout: key1, a zero byte,
    // key2.
    std::uint32_t foldedPlace = place;
    if (folds) {
        foldedPlace = static_cast<std::uint32_t>(tallyIndex.folded.used);
        unsigned char* folded = reinterpret_cast<unsigned char*>(tallyIndex.folded.bytes) + foldedPlace;
        foldBytes(pair.text1, pair.length1, folded);
        folded[pair.length1] = '\0';
        foldBytes(pair.text2, pair.length2, folded + pair.length1 + 1);
        tallyIndex.folded.used += foldedBytes;
    }
    tallyIndex.entries[index] = RowEntry{foldedPlace, static_cast<std::uint8_t>(pair.length1),
                                         static_cast<std::uint8_t>(pair.length2), folds, lines};
    // Probes again from the home slot, because roomForRow may have replaced the slots since the
    // lookup.
    std::uint32_t at = hash & (tallyIndex.size - 1);
    while (tallyIndex.slots[at].row) at = (at + 1) & (tallyIndex.size - 1);
    tallyIndex.slots[at] = IndexSlot{hash, index + 1};
}

void countPendingPairs(TableTally& tally) {
    const TallyIndex& tallyIndex = tally.index;
    PendingPairs& pending = tally.pending;
    // Each step's loads wait on the one before: the slots, fetched when the
    // pairs were queued, name the entries, and the entries where the keys lie.
    if (tallyIndex.slots) {
        // These pointers serve the prefetches only: the counting below can move the entries. A
        // home slot may belong to another pair, which costs a useless fetch but no wrong count.
        const RowEntry* entries[kPendingPairs];
        for (int i = 0; i < pending.count; ++i) {
            const IndexSlot& slot = tallyIndex.slots[pending.pairs[i].hash & (tallyIndex.size - 1)];
            entries[i] = slot.row ? &tallyIndex.entries[slot.row - 1] : nullptr;
            if (entries[i]) __builtin_prefetch(entries[i]);
        }
        for (int i = 0; i < pending.count; ++i)
            if (entries[i]) __builtin_prefetch(foldedKeys(tally, *entries[i]));
    }
    for (int i = 0; i < pending.count; ++i) countPair(tally, pendingKeys(pending.pairs[i]), pending.pairs[i].hash);
    pending.count = 0;
}

std::uint32_t tallyCapacityFor(std::uint64_t totalLogBytes) {
    // Clamped while still 64 bits wide, so the cast cannot cut anything off: 1000000 bytes give
    // 968 rows, raised to 4000, and 104857600 give 101606.
    const std::uint64_t rows = totalLogBytes / kLogBytesPerTallyRow;
    if (rows < kTallyMinCapacity) return kTallyMinCapacity;
    if (rows > kTallyMaxCapacity) return kTallyMaxCapacity;
    return static_cast<std::uint32_t>(rows);
}

bool allocateTallyTable(TallyTable* table, std::uint32_t capacity) {
    // Frees through the table's pointers, so `table` must have been initialised, if only as
    // TallyTable{}.
    freeTallyTable(table);
    // calloc hands large blocks out as fresh zero pages, so the rows a scan
    // never reaches are never backed by memory.
    TallyRecord* rows = static_cast<TallyRecord*>(
        std::calloc(static_cast<std::size_t>(capacity) + kTallySpareRows, sizeof(TallyRecord)));
    char* keys = static_cast<char*>(std::malloc(kStoreFirstBytes));
    if (!rows || !keys) {
        std::free(rows);
        std::free(keys);
        return false;
    }
    keys[0] = '\0';
    *table = TallyTable{rows, capacity, keys, keys, 1, kStoreFirstBytes};
    return true;
}

void freeTallyTable(TallyTable* table) {
    std::free(table->rows);
    std::free(table->keyBytes);
    *table = TallyTable{};
}

std::uint32_t storeTallyKey(TallyTable* table, const char* text) {
    const std::size_t length = boundedLength(text, kKeyLimit);
    // The test for an absent store matters: growing from null would put the first text at place 0,
    // which has to stay the empty text.
    if (length == 0 || !table->keyBytes || !roomForKeys(*table, length + 1)) return 0;
    const std::uint32_t place = static_cast<std::uint32_t>(table->keyBytesUsed);
    std::memcpy(table->keyBytes + place, text, length);
    table->keyBytes[place + length] = '\0';
    table->keyBytesUsed += length + 1;
    return place;
}
