// How a scan counts key pairs into a tally table, shared by the scan's own
// files (tally.cpp, line_scan.cpp, threaded_scan.cpp, sorts.cpp) and included
// by no one else: the hash index over the case-folded pairs, the queue of pairs
// waiting to be counted, and the word-at-a-time hashing and comparison that the
// line loops inline. An index belongs to one scan of one table and lives only
// while that scan runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/text.h"
#include "scan/tally.h"

// A block of bytes grown by doubling, addressed by 32-bit places.
struct ByteStore {
    char* bytes;        // null until allocated
    std::size_t used;   // bytes in use
    std::size_t room;   // bytes allocated
};

// The key store behind TallyTable.keys holds the texts of the used rows, each
// pair as key1's text and its terminator, then key2's and its terminator when
// key2 is not empty. Its first byte is the empty text; a scan starts again after it.
constexpr std::size_t kPairTextBytes = 2 * (kKeyLimit + 1);  // a pair's texts, terminators included

// The scan finds a pair's row through a hash index over the case-folded keys
// (the comparison's equality is byte equality after folding): open addressing,
// at most half full, grown by doubling. Each row's count and where its folded
// keys lie are kept densely beside the table while the scan runs, so a counted
// line touches a slot, a short entry and the keys, not the row; the counts go
// into the rows when the scan ends.
struct IndexSlot {
    std::uint32_t hash;  // the pair's hash, to pass over most other pairs cheaply
    std::uint32_t row;   // row index + 1; 0 marks a free slot
};

// A row's folded keys are key1's, a zero byte, then key2's. Most keys have no
// capital letter, and their texts in the key store serve as the folded keys;
// only the pairs that folding changes keep a folded copy in a store of their own.
struct RowEntry {
    std::uint32_t place;    // where the folded keys lie: in the folded store when apart, else in the key store
    std::uint8_t length1;   // key1 bytes
    std::uint8_t length2;   // key2 bytes
    bool apart;             // the folded keys differ from the texts
    std::uint32_t count;    // lines counted so far
};
static_assert(kKeyLimit <= 0xFF, "an entry holds every key length");

struct TallyIndex {
    IndexSlot* slots;         // null until the scan's first pair
    std::uint32_t size;       // slots, a power of two
    std::uint32_t rows;       // rows entered by this scan
    RowEntry* entries;        // one per row entered
    std::uint32_t entryRoom;  // entries allocated
    ByteStore folded;         // the folded keys of the pairs that folding changes
    bool memoryShort;         // a new row's memory could not be had: a pair went uncounted
};

// The length of `text`, at most `limit`.
inline std::size_t boundedLength(const char* text, std::size_t limit) {
    const void* end = std::memchr(text, 0, limit);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit;
}

constexpr std::size_t kWordBytes = 8;

// Loads and masks are made through memory, so a word's first byte is the
// text's first whatever the byte order.
inline std::uint64_t loadWord(const void* at) {
    std::uint64_t word;
    std::memcpy(&word, at, kWordBytes);
    return word;
}

inline constexpr unsigned char kLeadingOnes[2 * kWordBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The mask of a loaded word's first `count` (1 to kWordBytes) bytes.
inline std::uint64_t leadingBytes(std::size_t count) { return loadWord(kLeadingOnes + kWordBytes - count); }

// A loaded word that holds a byte past ASCII, folded byte by byte.
std::uint64_t foldWordBytes(std::uint64_t word);

// A loaded word folded: at once while it is ASCII, the common case, inline.
[[gnu::always_inline]] inline std::uint64_t foldLoadedWord(std::uint64_t word) {
    return word & kWordHighBits ? foldWordBytes(word) : foldAsciiWord(word);
}

// A key pair as the index sees it, wherever its texts lie (field buffers, a
// queued copy, the key store); it is compared folded. Each text is read a
// word at a time, so up to kWordBytes - 1 bytes past its end must be readable;
// they never count.
struct KeyPair {
    const char* text1;
    std::size_t length1;
    const char* text2;  // not read when length2 is 0
    std::size_t length2;
};


constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

[[gnu::always_inline]] inline void hashFoldedWord(std::uint64_t word, std::uint64_t& hash) {
    hash = (hash ^ foldLoadedWord(word)) * kHashMultiplier;
    hash ^= hash >> 29;
}

// Hashes the folded text into `hash`; with a `copy`, which has room for the
// text's last word whole, writes the text there as it is read.
[[gnu::always_inline]] inline void hashFoldedText(const char* text, std::size_t length, std::uint64_t& hash,
                                                  char* copy = nullptr) {
    std::size_t at = 0;
    for (; at + kWordBytes <= length; at += kWordBytes) {
        const std::uint64_t word = loadWord(text + at);
        if (copy) std::memcpy(copy + at, &word, kWordBytes);
        hashFoldedWord(word, hash);
    }
    if (at < length) {
        const std::uint64_t word = loadWord(text + at) & leadingBytes(length - at);
        if (copy) std::memcpy(copy + at, &word, kWordBytes);
        hashFoldedWord(word, hash);
    }
}

// Hashes the folded texts a word at a time, folding as it reads; the lengths
// tell the pairs ("ab", "c") and ("a", "bc") apart. With a `copy` (room for
// kPairTextBytes + kWordBytes), writes key1's text and a zero byte, then key2's there.
[[gnu::always_inline]] inline std::uint32_t hashPair(const KeyPair& pair, char* copy = nullptr) {
    std::uint64_t hash = (pair.length1 + 1) * kHashMultiplier ^ pair.length2;
    hashFoldedText(pair.text1, pair.length1, hash, copy);
    if (copy) copy[pair.length1] = '\0';
    hashFoldedText(pair.text2, pair.length2, hash, copy ? copy + pair.length1 + 1 : nullptr);
    hash *= kHashMultiplier;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Whether `length` bytes of `text`, folded, are the bytes at `folded` (read
// past their end alike); with kFoldsBoth those are folded as well.
template <bool kFoldsBoth>
[[gnu::always_inline]] inline bool equalFoldedWords(const void* folded, const char* text, std::size_t length) {
    const char* other = static_cast<const char*>(folded);
    // Texts mostly come in the case they were first seen in: fold only what differs.
    const auto differ = [](std::uint64_t word, std::uint64_t stored) {
        return word != stored && foldLoadedWord(word) != (kFoldsBoth ? foldLoadedWord(stored) : stored);
    };
    std::size_t at = 0;
    for (; at + kWordBytes <= length; at += kWordBytes)
        if (differ(loadWord(text + at), loadWord(other + at))) return false;
    if (at == length) return true;
    const std::uint64_t mask = leadingBytes(length - at);
    return !differ(loadWord(text + at) & mask, loadWord(other + at) & mask);
}

// The number of used rows: the prefix up to the first empty row.
std::uint32_t usedRowCount(const TallyTable& table);

// Lines are counted a few at a time: the slots and entries of a batch's pairs
// are fetched into the cache together before the pairs are counted in order.
// The filters never look at the table, so counting late changes nothing.
constexpr int kPendingPairs = 16;

// A queued pair: the line's keys copied as they are, since the field buffers
// serve the next line, and their hash.
struct PendingPair {
    std::uint32_t hash;
    std::size_t length1;
    std::size_t length2;
    char text[kPairTextBytes + kWordBytes];  // key1's text and a zero byte, then key2's
};

inline KeyPair pendingKeys(const PendingPair& pending) {
    return KeyPair{pending.text, pending.length1, pending.text + pending.length1 + 1, pending.length2};
}

struct PendingPairs {
    PendingPair pairs[kPendingPairs];
    int count;
};

// One table's counting in a scan: the table, its index and its queued pairs.
struct TableTally {
    TallyTable* table;
    TallyIndex index;
    PendingPairs pending;
};
constexpr int kScanTables = 2;  // tables one scan counts at most: its own and ScanInput.secondTable

// Empties the rows the previous scan used and their texts.
void clearTable(TallyTable& table);

// The index lives only while a scan runs, so the sorts and the page that
// follow have its memory.
void releaseIndex(TallyIndex& tallyIndex);

// Where the entry's folded keys lie.
inline const unsigned char* foldedKeys(const TableTally& tally, const RowEntry& entry) {
    const char* store = entry.apart ? tally.index.folded.bytes : tally.table->keyBytes;
    return reinterpret_cast<const unsigned char*>(store) + entry.place;
}

// How countPair learns whether folding changes a new pair's texts.
enum class PairFolding { kUnknown, kFolds, kKeeps };

// Counts one pair `lines` times: into its row, or into a new row while there
// is room. Only a new pair's texts are copied, and folded when folding changes
// them (looked at then unless the caller knows).
void countPair(TableTally& tally, const KeyPair& pair, std::uint32_t hash, std::uint32_t lines = 1,
               PairFolding folding = PairFolding::kUnknown);

// Counts the table's queued pairs in the order they were queued and empties the queue.
void countPendingPairs(TableTally& tally);

// The queue's next pair, for the caller to fill; a full queue is counted first.
inline PendingPair& nextPendingPair(TableTally& tally) {
    if (tally.pending.count == kPendingPairs) countPendingPairs(tally);
    return tally.pending.pairs[tally.pending.count++];
}

// Fetches the home slot of `hash` into the cache.
inline void prefetchSlot(const TallyIndex& tallyIndex, std::uint32_t hash) {
    if (tallyIndex.slots) __builtin_prefetch(&tallyIndex.slots[hash & (tallyIndex.size - 1)]);
}
