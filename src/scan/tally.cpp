// The tally table's memory, the scan pass with its hash index over the folded keys, and the sorts.
#include "scan/tally.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/text.h"
#include "scan/cleared_memory.h"
#include "scan/exchange_order.h"
#include "scan/fields.h"
#include "scan/filters.h"
#include "scan/logfiles.h"
#include "scan/ranges.h"

namespace {

constexpr int kScanPathLimit = 2047;   // characters of a log file's path
constexpr int kScanLineLimit = 16382;  // characters of a log line that count
static_assert(kScanLineLimit <= kLogLineLimit, "the reader delivers lines this long");
static_assert(kScanLineLimit <= kWalkLineLimit && kWalkLineSlack <= kLogLineSlack,
              "a field walk can read what the reader delivers");
constexpr int kScanColumnsMax = 3;  // columns of one scan
static_assert(kKeyLimit < kFieldLimit, "a key is cut from a field");

// A block of bytes grown by doubling, addressed by 32-bit places.
struct ByteStore {
    char* bytes;        // null until allocated
    std::size_t used;   // bytes in use
    std::size_t room;   // bytes allocated
};
constexpr std::size_t kStoreFirstBytes = 1 << 18;  // bytes of a store's first block
constexpr std::size_t kStoreMaxBytes = 0xFFFFFFFF;  // bytes a 32-bit place reaches

// Makes room for `more` bytes behind the `used` ones of `bytes`; false when the
// memory cannot be had.
bool roomInStore(char*& bytes, std::size_t used, std::size_t& room, std::size_t more) {
    if (used + more <= room) return true;
    if (used + more > kStoreMaxBytes) return false;
    std::size_t grownRoom = room ? room * 2 : kStoreFirstBytes;
    while (grownRoom < used + more) grownRoom *= 2;
    if (grownRoom > kStoreMaxBytes) grownRoom = kStoreMaxBytes;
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
    if (!roomInStore(table.keyBytes, table.keyBytesUsed, table.keyBytesRoom, more + kStoreSlackBytes)) return false;
    table.keys = table.keyBytes;
    return true;
}

// The key store behind TallyTable.keys holds the texts of the used rows, each
// pair as key1's text and its terminator, then key2's and its terminator when
// key2 is not empty. Its first byte is the empty text; a scan starts again after it.
constexpr std::size_t kPairTextBytes = 2 * (kKeyLimit + 1);  // a pair's texts, terminators included
static_assert(1 + std::uint64_t{kTallyMaxCapacity} * kPairTextBytes <= kStoreMaxBytes,
              "the texts of a full table of the longest keys, and their folded copies, have 32-bit places");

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
constexpr std::uint32_t kIndexFirstSlots = 4096;  // slots before the first growth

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
};

// Folds `length` bytes into `out`, eight at a time while they are ASCII.
void foldBytes(const char* text, std::size_t length, unsigned char* out) {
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

std::size_t boundedLength(const char* text, std::size_t limit) {
    const void* end = std::memchr(text, 0, limit);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit;
}

constexpr std::size_t kWordBytes = 8;
static_assert(kStoreSlackBytes >= kWordBytes - 1, "a stored text may be read a word at a time");

// Loads and masks are made through memory, so a word's first byte is the
// text's first whatever the byte order.
std::uint64_t loadWord(const void* at) {
    std::uint64_t word;
    std::memcpy(&word, at, kWordBytes);
    return word;
}

constexpr unsigned char kLeadingOnes[2 * kWordBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The mask of a loaded word's first `count` (1 to kWordBytes) bytes.
std::uint64_t leadingBytes(std::size_t count) { return loadWord(kLeadingOnes + kWordBytes - count); }

// A loaded word that holds a byte past ASCII, folded byte by byte.
[[gnu::noinline]] std::uint64_t foldWordBytes(std::uint64_t word) {
    unsigned char bytes[kWordBytes];
    std::memcpy(bytes, &word, kWordBytes);
    for (unsigned char& byte : bytes) byte = foldByte(byte);
    std::memcpy(&word, bytes, kWordBytes);
    return word;
}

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

// Whether folding changes any of the `length` bytes of `text`.
bool foldingChanges(const char* text, std::size_t length) {
    for (std::size_t at = 0; at < length; ++at)
        if (foldByte(static_cast<unsigned char>(text[at])) != static_cast<unsigned char>(text[at])) return true;
    return false;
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

// Whether a stored text equals the pair's key1 under the comparison.
bool storedKeyEquals(const char* stored, const KeyPair& pair) {
    return stored[pair.length1] == '\0' && equalFoldedWords<true>(stored, pair.text1, pair.length1);
}

// The number of used rows: the prefix up to the first empty row.
std::uint32_t usedRowCount(const TallyTable& table) {
    std::uint32_t used = 0;
    while (used < table.capacity && tallyKey(table, table.rows[used].key1)[0]) ++used;
    return used;
}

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

KeyPair pendingKeys(const PendingPair& pending) {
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

// The columns of one scan, as scanLogs was given them. Kept apart from the
// ScanWork, whose memory the reader's and the filters' calls may reach, so
// that the compiler holds them in registers across those calls.
struct ScanColumns {
    int fields[kScanColumnsMax];       // field numbers, in column order
    FieldFilter filters[kScanColumnsMax];
    int count;                         // columns used: 1 to 3
    bool secondKey;                    // column 2 is used and gives key2
    bool counted[kScanTables];         // which tables this scan counts; the second only with its column
    int secondField;                   // the second table's key column
    FieldFilter secondFilter;
    char separator;                    // between the fields of a line
    FilterState* state;                // handed to every filter
};

// The robot test of a scan, apart from the columns so that a scan without it
// carries nothing more through its loop.
// Logs repeat a few agents over and over, so each verdict is kept by the
// agent's text in a small table that a line's agent replaces when it is new.
constexpr int kAgentVerdictSlots = 512;  // a power of two
constexpr int kAgentVerdictText = 255;   // longest agent kept with its verdict
struct AgentVerdict {
    int length;  // of text; 0: a free slot
    bool robot;
    char text[kAgentVerdictText];
};

struct RobotTest {
    const char* robots;  // the robot markers; null: the lines are not judged by their agent
    int agentField;      // the plain scan's user-agent field
    bool agentToEnd;     // the plain scan's agent runs to the end of the line
    AgentVerdict verdicts[kAgentVerdictSlots];
};

// The roles of a scan that reads more than fixed W3C columns: the NCSA lines,
// the "#Fields:" columns, the time offset.
struct FormattedColumns {
    LogFormat format;
    ScanRole roles[kScanColumnsMax];  // in column order, as in ScanColumns
    bool needsField[kScanColumnsMax]; // a line without the column's field is not counted: key1, a
                                      // keyed key2 and the test column
    ScanRole secondRole;              // the second table's key column
    bool wantsAgent;                  // a column reads the user agent
    int lineColumns[kRoleCount];      // W3C: each role's field for the lines in hand; reset at each file
};

// What one scan works with, beside the caller's table: made when it starts and
// released when it ends, so scans of different tables run side by side.
struct ScanWork {
    LogLineReader reader;
    TableTally tallies[kScanTables];
    FormattedColumns formatted;
    RobotTest robotTest;
    DatePeriod period;  // the scan's period; bounding nothing, it tests no line
    OwnFiles own;       // the program's own files, which the scan does not read
    char path[kScanPathLimit + 1];
};

bool growSlots(TallyIndex& tallyIndex) {
    const std::uint32_t size = tallyIndex.size ? tallyIndex.size * 2 : kIndexFirstSlots;
    IndexSlot* slots = static_cast<IndexSlot*>(allocateClearedBlock(size * sizeof(IndexSlot)));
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

// Makes room for one more row: its slot, its entry, its texts and, when
// apart, its folded keys.
bool roomForRow(TableTally& tally, std::size_t textBytes, std::size_t foldedBytes) {
    TallyIndex& tallyIndex = tally.index;
    if ((tallyIndex.rows + 1) * 2 > tallyIndex.size && !growSlots(tallyIndex)) return false;
    if (tallyIndex.rows == tallyIndex.entryRoom) {
        const std::uint32_t room = tallyIndex.entryRoom ? tallyIndex.entryRoom * 2 : kIndexFirstSlots;
        void* entries = std::realloc(tallyIndex.entries, room * sizeof(RowEntry));
        if (!entries) return false;
        tallyIndex.entries = static_cast<RowEntry*>(entries);
        tallyIndex.entryRoom = room;
    }
    if (!roomForKeys(*tally.table, textBytes)) return false;
    return foldedBytes == 0 || roomInStore(tallyIndex.folded, foldedBytes + kStoreSlackBytes);
}

// Empties the rows the previous scan used and their texts.
void clearTable(TallyTable& table) {
    std::memset(table.rows, 0, usedRowCount(table) * sizeof(TallyRecord));
    table.keyBytesUsed = 1;
}

// The index lives only while a scan runs, so the sorts and the page that
// follow have its memory.
void releaseIndex(TallyIndex& tallyIndex) {
    std::free(tallyIndex.slots);
    std::free(tallyIndex.entries);
    std::free(tallyIndex.folded.bytes);
    tallyIndex = TallyIndex{};
}

const unsigned char* foldedKeys(const TableTally& tally, const RowEntry& entry) {
    const char* store = entry.apart ? tally.index.folded.bytes : tally.table->keyBytes;
    return reinterpret_cast<const unsigned char*>(store) + entry.place;
}

// How countPair learns whether folding changes a new pair's texts.
enum class PairFolding { kUnknown, kFolds, kKeeps };

// Counts one pair `lines` times: into its row, or into a new row while there
// is room. Only a new pair's texts are copied, and folded when folding changes
// them (looked at then unless the caller knows).
void countPair(TableTally& tally, const KeyPair& pair, std::uint32_t hash, std::uint32_t lines = 1,
               PairFolding folding = PairFolding::kUnknown) {
    TallyIndex& tallyIndex = tally.index;
    TallyTable& table = *tally.table;
    if (tallyIndex.slots) {
        for (std::uint32_t at = hash & (tallyIndex.size - 1);; at = (at + 1) & (tallyIndex.size - 1)) {
            const IndexSlot& slot = tallyIndex.slots[at];
            if (!slot.row) break;
            if (slot.hash != hash) continue;
            RowEntry& entry = tallyIndex.entries[slot.row - 1];
            if (entry.length1 != pair.length1 || entry.length2 != pair.length2) continue;
            const unsigned char* folded = foldedKeys(tally, entry);
            if (equalFoldedWords<false>(folded, pair.text1, pair.length1) &&
                equalFoldedWords<false>(folded + pair.length1 + 1, pair.text2, pair.length2)) {
                entry.count += lines;
                return;
            }
        }
    }
    const std::size_t textBytes = pair.length1 + 1 + (pair.length2 ? pair.length2 + 1 : 0);
    const std::size_t foldedBytes = pair.length1 + 1 + pair.length2;
    const bool folds = folding == PairFolding::kUnknown
                           ? foldingChanges(pair.text1, pair.length1) || foldingChanges(pair.text2, pair.length2)
                           : folding == PairFolding::kFolds;
    if (tallyIndex.rows >= table.capacity || !roomForRow(tally, textBytes, folds ? foldedBytes : 0))
        return;
    const std::uint32_t index = tallyIndex.rows++;
    const std::uint32_t place = static_cast<std::uint32_t>(table.keyBytesUsed);
    char* text = table.keyBytes + place;
    std::memcpy(text, pair.text1, pair.length1);
    text[pair.length1] = '\0';
    if (pair.length2) {
        std::memcpy(text + pair.length1 + 1, pair.text2, pair.length2);
        text[pair.length1 + 1 + pair.length2] = '\0';
    }
    table.keyBytesUsed += textBytes;
    table.rows[index] =
        TallyRecord{place, pair.length2 ? place + static_cast<std::uint32_t>(pair.length1) + 1 : 0, 0};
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

PendingPair& nextPendingPair(TableTally& tally) {
    if (tally.pending.count == kPendingPairs) countPendingPairs(tally);
    return tally.pending.pairs[tally.pending.count++];
}

// Counts the queued pairs of every table the work counts into.
void countPendingPairs(ScanWork& work) {
    for (TableTally& tally : work.tallies)
        if (tally.table) countPendingPairs(tally);
}

void prefetchSlot(const TallyIndex& tallyIndex, std::uint32_t hash) {
    if (tallyIndex.slots) __builtin_prefetch(&tallyIndex.slots[hash & (tallyIndex.size - 1)]);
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

// Whether the user agent lies behind every other column of the format:
// servers that write it unescaped into a space-separated line put it last,
// and its words then run to the end of the line.
bool agentRunsToEnd(const int* columns) {
    const int agent = columns[static_cast<int>(ScanRole::kUserAgent)];
    for (int role = 0; role < kRoleCount; ++role)
        if (columns[role] > agent) return false;
    return true;
}

// Whether the agent holds one of the test's robot markers.
bool isRobotAgent(RobotTest& test, const char* agent) {
    const std::size_t length = std::strlen(agent);
    if (length == 0 || length > kAgentVerdictText) return matchesAnyPattern(agent, test.robots) != nullptr;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(agent[i])) * 16777619u;
    AgentVerdict& slot = test.verdicts[hash & (kAgentVerdictSlots - 1)];
    if (slot.length == static_cast<int>(length) && std::memcmp(slot.text, agent, length) == 0) return slot.robot;
    slot.length = static_cast<int>(length);
    std::memcpy(slot.text, agent, length);
    slot.robot = matchesAnyPattern(agent, test.robots) != nullptr;
    return slot.robot;
}

// Whether the W3C line's user agent in field `column` holds a robot marker;
// `buffer` (kFieldBufferBytes) takes the agent. A line without the field is no robot's.
bool isRobotLine(RobotTest& test, FieldWalk* walk, int column, bool toEnd, const LogLineSpan& line,
                 char* buffer) {
    if (column < 0) return false;
    FieldSpan span = walkToField(walk, column);
    if (span.length < 1) return false;
    if (toEnd) span.length = static_cast<int>(line.text + line.length - span.text);
    takeField(span, buffer);
    return isRobotAgent(test, buffer);
}

// The scan's field buffers, one per column, handed to the filters.
using FieldBuffers = char[kScanColumnsMax][kFieldBufferBytes];

// Queues the pair of the line's accepted keys for counting; the queue keeps
// a copy, so the buffers may take the next table's column at once.
void countLineKeys(TableTally& tally, bool secondKey, FieldBuffers& fieldBuffers) {
    const KeyPair keys{fieldBuffers[0], boundedLength(fieldBuffers[0], kKeyLimit), fieldBuffers[1],
                       secondKey ? boundedLength(fieldBuffers[1], kKeyLimit) : 0};
    PendingPair& pair = nextPendingPair(tally);
    pair.hash = hashPair(keys, pair.text);
    pair.length1 = keys.length1;
    pair.length2 = keys.length2;
    prefetchSlot(tally.index, pair.hash);
}

// Whether the plain line's columns accept it: each taken into its buffer and
// filtered in column order, each only once those before it accepted.
[[gnu::always_inline]] inline bool plainColumnsAccept(FieldWalk& walk, const int* fields, const FieldFilter* filters,
                                                      int count, FilterState* state, FieldBuffers& fieldBuffers) {
    for (int column = 0; column < count; ++column) {
        char* buffer = fieldBuffers[column];
        if (!takeField(walkToField(&walk, fields[column]), buffer)) return false;
        const FieldFilter filter = filters[column];
        if (filter && filter(buffer, state) < 1) return false;
        if (column == 0 && !buffer[0]) return false;
    }
    return true;
}

// The loop without the robot test is the common case and is compiled apart.
template <bool kJudgesAgents>
void scanLine(ScanWork& work, const ScanColumns& columns, FieldBuffers& fieldBuffers, const LogLineSpan& line) {
    if (line.length < 1 || line.text[0] == '#') return;
    // Each field is found only once the columns before it have accepted the line.
    FieldWalk walk;
    beginFieldWalk(line.text, line.length, columns.separator, &walk);
    if constexpr (kJudgesAgents) {
        RobotTest& test = work.robotTest;
        if (isRobotLine(test, &walk, test.agentField, test.agentToEnd, line, fieldBuffers[0])) return;
    }
    if (columns.counted[0] &&
        plainColumnsAccept(walk, columns.fields, columns.filters, columns.count, columns.state, fieldBuffers))
        countLineKeys(work.tallies[0], columns.secondKey, fieldBuffers);
    if (columns.counted[1] &&
        plainColumnsAccept(walk, &columns.secondField, &columns.secondFilter, 1, columns.state, fieldBuffers))
        countLineKeys(work.tallies[1], false, fieldBuffers);
}

// One line of a formatted scan, split as its format says.
struct LineTexts {
    const FormattedColumns* columns;
    FieldWalk walk;  // W3C
    NcsaLine ncsa;   // NCSA
};

// The text of `role` in the line, into `out` (kFieldBufferBytes): 1 with the
// text, which may be empty; 0 when the role has no field in this part of the
// file; -1 when the line ends before the role's field.
int takeRoleText(LineTexts& line, ScanRole role, char* out) {
    const FormattedColumns& columns = *line.columns;
    if (columns.format.kind != LogKind::kW3c) {
        const NcsaLine& ncsa = line.ncsa;
        switch (role) {
            case ScanRole::kDate: std::memcpy(out, ncsa.date, sizeof ncsa.date); return 1;
            case ScanRole::kTime: std::memcpy(out, ncsa.time, sizeof ncsa.time); return 1;
            case ScanRole::kClient: copyNcsaText(ncsa.client, out); return 1;
            case ScanRole::kUrl: copyNcsaText(ncsa.url, out); return 1;
            case ScanRole::kStatus: copyNcsaText(ncsa.status, out); return 1;
            case ScanRole::kBytes: copyNcsaText(ncsa.bytes, out); return 1;
            // A common line among combined ones ends before them.
            case ScanRole::kReferer: copyNcsaText(ncsa.referer, out); return ncsa.referer.length > 0 ? 1 : -1;
            case ScanRole::kUserAgent: copyNcsaText(ncsa.agent, out); return ncsa.agent.length > 0 ? 1 : -1;
            case ScanRole::kNone: return 0;
        }
        return 0;
    }
    const int column = columns.lineColumns[static_cast<int>(role)];
    if (column < 0) return 0;
    return takeField(walkToField(&line.walk, column), out) ? 1 : -1;
}

// The date and time of the line moved by the offset, into the two buffers;
// false when the line gives either of them no text of its form.
bool takeShiftedDateTime(LineTexts& line, char* date, char* time) {
    return takeRoleText(line, ScanRole::kDate, date) > 0 && takeRoleText(line, ScanRole::kTime, time) > 0 &&
           shiftDateTime(date, time, line.columns->format.offsetMinutes);
}

// Whether the line's date, as the date column shows it (`shiftedDate` when
// the offset moved it), lies in the period; `buffer` (kFieldBufferBytes) takes the date.
bool lineInPeriod(LineTexts& line, const char* shiftedDate, const DatePeriod& period, char* buffer) {
    if (shiftedDate) return dateInPeriod(period, shiftedDate);
    return takeRoleText(line, ScanRole::kDate, buffer) > 0 && dateInPeriod(period, buffer);
}

// Whether the formatted line's columns accept it, as plainColumnsAccept
// judges, with the date and time moved by the offset when `shifted[0]` is
// there (`shifted[1]` the time) and the roles without a field in this part of
// the file: a column that needs its field rejects the line, any other reads
// as empty, its filter not run.
bool formattedColumnsAccept(LineTexts& texts, const ScanRole* roles, const FieldFilter* filters, int count,
                            const bool* needsField, const char* const* shifted, FilterState* state,
                            FieldBuffers& fieldBuffers) {
    for (int column = 0; column < count; ++column) {
        char* buffer = fieldBuffers[column];
        const ScanRole role = roles[column];
        int taken;
        if (shifted[0] && (role == ScanRole::kDate || role == ScanRole::kTime)) {
            const char* text = role == ScanRole::kDate ? shifted[0] : shifted[1];
            std::memcpy(buffer, text, std::strlen(text) + 1);
            taken = 1;
        } else {
            taken = takeRoleText(texts, role, buffer);
        }
        if (taken < 0) return false;
        if (taken == 0) {
            if (needsField[column]) return false;
            buffer[0] = '\0';
            continue;
        }
        const FieldFilter filter = filters[column];
        if (filter && filter(buffer, state) < 1) return false;
        if (column == 0 && !buffer[0]) return false;
    }
    return true;
}

void scanFormattedLine(ScanWork& work, const ScanColumns& columns, FieldBuffers& fieldBuffers,
                       const LogLineSpan& line) {
    FormattedColumns& formatted = work.formatted;
    const bool w3c = formatted.format.kind == LogKind::kW3c;
    if (line.length < 1) return;
    if (line.text[0] == '#') {
        if (w3c && formatted.format.autoColumns) readFieldsLine(line.text, line.length, formatted.lineColumns);
        return;
    }
    LineTexts texts;
    texts.columns = &formatted;
    if (w3c)
        beginFieldWalk(line.text, line.length, columns.separator, &texts.walk);
    else if (!parseNcsaLine(line.text, line.length, formatted.wantsAgent, &texts.ncsa))
        return;
    if (work.robotTest.robots) {
        char* agent = fieldBuffers[0];
        if (w3c) {
            const int* lineColumns = formatted.lineColumns;
            if (isRobotLine(work.robotTest, &texts.walk, lineColumns[static_cast<int>(ScanRole::kUserAgent)],
                            agentRunsToEnd(lineColumns), line, agent))
                return;
        } else if (takeRoleText(texts, ScanRole::kUserAgent, agent) > 0 && isRobotAgent(work.robotTest, agent)) {
            return;
        }
    }
    char shiftedDate[kFieldBufferBytes];
    char shiftedTime[kFieldBufferBytes];
    const bool shifted = formatted.format.offsetMinutes != 0 && takeShiftedDateTime(texts, shiftedDate, shiftedTime);
    if (periodBounds(work.period) && !lineInPeriod(texts, shifted ? shiftedDate : nullptr, work.period, fieldBuffers[0]))
        return;
    const char* shiftedTexts[2] = {shifted ? shiftedDate : nullptr, shiftedTime};
    if (columns.counted[0] && formattedColumnsAccept(texts, formatted.roles, columns.filters, columns.count,
                                                     formatted.needsField, shiftedTexts, columns.state, fieldBuffers))
        countLineKeys(work.tallies[0], columns.secondKey, fieldBuffers);
    constexpr bool kKeyNeedsField[1] = {true};
    if (columns.counted[1] && formattedColumnsAccept(texts, &formatted.secondRole, &columns.secondFilter, 1,
                                                     kKeyNeedsField, shiftedTexts, columns.state, fieldBuffers))
        countLineKeys(work.tallies[1], false, fieldBuffers);
}

// Reads the lines of the open file from where its reader stands.
void scanOpenFile(ScanWork& work, const ScanColumns& columns, bool plain, FileHandle file,
                  FieldBuffers& fieldBuffers) {
    LogLineSpan line;
    if (plain && work.robotTest.robots) {
        while (takeLogLine(&work.reader, file, kScanLineLimit, &line) >= 0)
            scanLine<true>(work, columns, fieldBuffers, line);
    } else if (plain) {
        while (takeLogLine(&work.reader, file, kScanLineLimit, &line) >= 0)
            scanLine<false>(work, columns, fieldBuffers, line);
    } else {
        std::memcpy(work.formatted.lineColumns, work.formatted.format.columns, sizeof work.formatted.lineColumns);
        while (takeLogLine(&work.reader, file, kScanLineLimit, &line) >= 0)
            scanFormattedLine(work, columns, fieldBuffers, line);
    }
}

// Reads every file of the mask into the table; the files that do not open,
// the compressed ones that end early and a folder that cannot be listed go
// into the result. Fixed W3C columns, the common case, take the plain line
// scan; every other format the formatted one.
void scanFiles(ScanWork& work, const ScanColumns& columns, bool plain, const char* mask, ScanResult& result) {
    LogFileSet files{mask};
    FieldBuffers fieldBuffers;
    while (nextLogFile(&files, work.path, kScanPathLimit) > 0) {
        int error = 0;
        const FileHandle file = openLogFileUnlessOwn(&work.reader, work.path, work.own, &error);
        if (file != kInvalidFile && logFileOutsidePeriod(&work.reader, file, work.formatted.format, work.period)) {
            closeLogFile(&work.reader, file);
        } else if (file != kInvalidFile) {
            rewindLogFile(&work.reader, file);
            scanOpenFile(work, columns, plain, file, fieldBuffers);
            if (work.reader.compressed) result.inflatedBytes += work.reader.dataBytes;
            if (work.reader.damage[0]) result.errors.push_back(LogFileError{work.path, 0, work.reader.damage});
            closeLogFile(&work.reader, file);
        } else {
            result.errors.push_back(LogFileError{work.path, error});
        }
        ++result.fileCount;
    }
    if (files.folderError) result.errors.push_back(LogFileError{work.path, files.folderError, "", true});
    closeLogFiles(&files);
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

// The place of every used row's key1 among the distinct key1 texts.
// The set of distinct texts grows with them, at most half full: tables hold
// far fewer distinct key1 texts than rows, and a small set stays in the cache.
std::vector<std::uint32_t> placeKeys(const TallyTable& table, std::uint32_t used) {
    std::uint32_t size = 16;
    std::vector<IndexSlot> slots(size, IndexSlot{0, 0});  // hash, distinct key1 + 1
    std::vector<std::uint32_t> distinctOf(used);
    std::vector<std::uint32_t> firsts;           // first row of each distinct key1
    for (std::uint32_t row = 0; row < used; ++row) {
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
            distinctOf[row] = static_cast<std::uint32_t>(firsts.size());
            slots[at] = IndexSlot{hash, distinctOf[row] + 1};
            firsts.push_back(row);
        } else {
            distinctOf[row] = slots[at].row - 1;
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
    for (std::uint32_t row = 0; row < used; ++row) distinctOf[row] = placeOf[distinctOf[row]];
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

}  // namespace

// The scan on threads. The ranges of the log set (ranges.h) are scanned by
// worker threads, each into a partial table and filter state of its own, and
// merged into the caller's table in range order. A partial table has the
// caller's capacity, so one that never filled holds every pair of its lines
// with their counts; taking its rows in their order, each adding its count to
// the merged row of its pair or, while the merged table has room, becoming a
// new row at its end, leaves the merged table as the scan of those lines
// would: a pair meets the same table at its first line either way. A range
// whose partial filled may have dropped pairs the merged table has room for,
// so it is scanned again, into the merged table itself.
namespace {

constexpr int kRangesPerThread = 1;       // pieces of a plain file per thread: more would add to the merge's work
constexpr int kRangesAheadPerThread = 2;  // ranges scanned and not merged at most, per thread: bounds the partials' memory

// What the merge needs of a partial row beside its texts, kept from the
// partial's index so the worker that counted the row pays for it, not the merge.
struct PartialKeys {
    std::uint32_t hash;
    std::uint8_t length1;
    std::uint8_t length2;
    bool folds;  // folding changes the texts
};

// One table's partial of a range.
struct RangePart {
    TallyTable table;    // absent once merged, and for a table the scan does not count
    std::vector<PartialKeys> keys;  // by row; empty once merged
    std::uint32_t rows;  // used rows
    bool full;           // it filled (or was never made): the range is scanned again for this table
};

struct RangeScan {
    RangePart parts[kScanTables];  // by table
    FilterState filters;           // the range's filter state, when the scan has one
    bool hasFilters;
    std::uint64_t inflatedBytes;
    char damage[kLogDamageBytes];  // the compressed file's damage, as the reader gave it
};

struct ThreadedScan {
    ScanWork* merged;                     // the caller's table, its index and its reader
    const ScanColumns* columns;           // with the caller's filter state
    bool plain;
    RangePlan plan;
    std::vector<RangeScan> scans;         // by range
    std::vector<ScanWork*> workers;       // by worker; null when its memory could not be had
    ScanResult* result;
    bool visitors;                        // the filter state keeps visitor sets
    std::uint64_t holds;                  // the date holds of the ranges merged
    std::vector<std::string> visitorRows; // key1, key2 of each date the merged sets took, in that order
    int lastFile;                         // the file of the range merged last
    bool gaveUp;                          // the visitor rows cannot be merged exactly: one thread scans
};

ScanWork* makeWorker(const ScanWork& model) {
    ScanWork* work = new (std::nothrow) ScanWork;
    if (!work) return nullptr;
    for (TableTally& tally : work->tallies) tally = TableTally{nullptr, TallyIndex{}, {{}, 0}};
    work->formatted = model.formatted;
    work->period = model.period;
    work->robotTest.robots = model.robotTest.robots;
    work->robotTest.agentField = model.robotTest.agentField;
    work->robotTest.agentToEnd = model.robotTest.agentToEnd;
    if (work->robotTest.robots)
        for (AgentVerdict& verdict : work->robotTest.verdicts) verdict.length = 0;
    return work;
}

// Scans the lines of one range into the work's table; the compressed file's
// inflated bytes and damage go into `out`.
void scanRangeLines(ScanWork& work, const ScanColumns& columns, bool plain, const LogRange& range,
                    const RangeFile& file, RangeScan& out) {
    if (!file.opened || file.outsidePeriod) return;
    const FileHandle handle = openLogFile(&work.reader, file.path.c_str(), nullptr);
    if (handle == kInvalidFile) return;
    if (work.reader.compressed) {
        rewindLogFile(&work.reader, handle);
    } else {
        skipLogData(&work.reader, handle, range.start);
        if (range.end < work.reader.end) work.reader.end = range.end;
    }
    FieldBuffers fieldBuffers;
    scanOpenFile(work, columns, plain, handle, fieldBuffers);
    if (work.reader.compressed) out.inflatedBytes = work.reader.dataBytes;
    std::memcpy(out.damage, work.reader.damage, sizeof out.damage);
    closeLogFile(&work.reader, handle);
}

void scanRange(void* context, int job, int worker) {
    ThreadedScan& scan = *static_cast<ThreadedScan*>(context);
    RangeScan& out = scan.scans[static_cast<std::size_t>(job)];
    for (RangePart& part : out.parts) part.full = true;
    ScanWork* work = scan.workers[static_cast<std::size_t>(worker)];
    if (!work) return;
    for (int t = 0; t < kScanTables; ++t)
        if (scan.columns->counted[t] &&
            !allocateTallyTable(&out.parts[t].table, scan.merged->tallies[t].table->capacity))
            return;
    ScanColumns columns = *scan.columns;
    if (columns.state) {
        out.hasFilters = true;
        if (!makeSiblingState(*columns.state, &out.filters)) return;
        columns.state = &out.filters;
    }
    for (int t = 0; t < kScanTables; ++t) work->tallies[t].table = columns.counted[t] ? &out.parts[t].table : nullptr;
    const LogRange& range = scan.plan.ranges[static_cast<std::size_t>(job)];
    scanRangeLines(*work, columns, scan.plain, range, scan.plan.files[static_cast<std::size_t>(range.file)], out);
    countPendingPairs(*work);
    for (int t = 0; t < kScanTables; ++t) {
        TableTally& tally = work->tallies[t];
        if (!tally.table) continue;
        RangePart& part = out.parts[t];
        TallyIndex& index = tally.index;
        for (std::uint32_t row = 0; row < index.rows; ++row) part.table.rows[row].count = index.entries[row].count;
        part.keys.resize(index.rows);
        for (std::uint32_t row = 0; row < index.rows; ++row)
            part.keys[row] =
                PartialKeys{0, index.entries[row].length1, index.entries[row].length2, index.entries[row].apart};
        for (std::uint32_t at = 0; index.slots && at < index.size; ++at)
            if (index.slots[at].row) part.keys[index.slots[at].row - 1].hash = index.slots[at].hash;
        part.rows = index.rows;
        part.full = index.rows >= part.table.capacity;
        releaseIndex(index);
        tally.table = nullptr;
    }
}

void freeRangeScan(RangeScan& part) {
    for (RangePart& table : part.parts) {
        freeTallyTable(&table.table);
        std::vector<PartialKeys>().swap(table.keys);
    }
    if (part.hasFilters) releaseFilterState(&part.filters);
    part.hasFilters = false;
}

// The partial's rows are counted a batch at a time, their slots fetched into
// the cache first, as the scan counts its lines; the batch is the queue of
// pending pairs, empty between ranges.
void mergeRows(TableTally& merged, const RangePart& part) {
    KeyPair batch[kPendingPairs];
    std::uint32_t hashes[kPendingPairs];
    for (std::uint32_t first = 0; first < part.rows; first += kPendingPairs) {
        const std::uint32_t count = part.rows - first < kPendingPairs ? part.rows - first : kPendingPairs;
        for (std::uint32_t i = 0; i < count; ++i) {
            const TallyRecord& record = part.table.rows[first + i];
            // Texts of the key store may be read a word at a time.
            const PartialKeys& keys = part.keys[first + i];
            batch[i] = KeyPair{tallyKey(part.table, record.key1), keys.length1, tallyKey(part.table, record.key2),
                               keys.length2};
            hashes[i] = keys.hash;
            prefetchSlot(merged.index, hashes[i]);
        }
        // As countPendingPairs: all entries are fetched before any entry is read for its keys.
        const TallyIndex& index = merged.index;
        const RowEntry* entries[kPendingPairs];
        for (std::uint32_t i = 0; index.slots && i < count; ++i) {
            const IndexSlot& slot = index.slots[hashes[i] & (index.size - 1)];
            entries[i] = slot.row ? &index.entries[slot.row - 1] : nullptr;
            if (entries[i]) __builtin_prefetch(entries[i]);
        }
        for (std::uint32_t i = 0; index.slots && i < count; ++i)
            if (entries[i]) __builtin_prefetch(foldedKeys(merged, *entries[i]));
        for (std::uint32_t i = 0; i < count; ++i)
            countPair(merged, batch[i], hashes[i], part.table.rows[first + i].count,
                      part.keys[first + i].folds ? PairFolding::kFolds : PairFolding::kKeeps);
    }
}

// The visitor sets of a range join the merged ones, and the dates they take
// are noted in order; their rows are made at the end, when the dates held are
// known. False when the single scan's table could have filled with dates, and
// when some line counted without the sets (a part of a W3C file without the
// address column): its row counts more than the sets do.
bool mergeVisitorRange(ThreadedScan& scan, const RangeScan& range) {
    const RangePart& part = range.parts[0];
    if (part.full) return false;
    scan.holds += visitorDateHolds(range.filters);
    if (scan.holds > scan.merged->tallies[0].table->capacity) return false;
    std::uint64_t lines = 0;
    for (std::uint32_t row = 0; row < part.rows; ++row) lines += part.table.rows[row].count;
    if (lines != visitorsCounted(range.filters)) return false;
    for (std::uint32_t row = 0; row < part.rows; ++row) {
        const TallyRecord& record = part.table.rows[row];
        if (mergeVisitorDate(scan.columns->state, range.filters, tallyKey(part.table, record.key1)) != 2) continue;
        scan.visitorRows.emplace_back(tallyKey(part.table, record.key1));
        scan.visitorRows.emplace_back(tallyKey(part.table, record.key2));
    }
    return true;
}

bool mergeRange(void* context, int job) {
    ThreadedScan& scan = *static_cast<ThreadedScan*>(context);
    RangeScan& part = scan.scans[static_cast<std::size_t>(job)];
    const LogRange& range = scan.plan.ranges[static_cast<std::size_t>(job)];
    const RangeFile& file = scan.plan.files[static_cast<std::size_t>(range.file)];
    FilterState* state = scan.columns->state;
    const RangeScan* done = &part;
    RangeScan again{};
    if (scan.visitors) {
        if (!mergeVisitorRange(scan, part)) {
            scan.gaveUp = true;
            freeRangeScan(part);
            return false;
        }
    } else {
        // A range is scanned again for the tables whose partials filled, and
        // the caller's state takes its sums directly; the others are merged.
        ScanColumns filled = *scan.columns;
        bool scansAgain = false;
        for (int t = 0; t < kScanTables; ++t) {
            filled.counted[t] = filled.counted[t] && part.parts[t].full;
            scansAgain = scansAgain || filled.counted[t];
        }
        for (int t = 0; t < kScanTables; ++t)
            if (scan.columns->counted[t] && !filled.counted[t]) mergeRows(scan.merged->tallies[t], part.parts[t]);
        if (scansAgain) {
            scanRangeLines(*scan.merged, filled, scan.plain, range, file, again);
            countPendingPairs(*scan.merged);
            done = &again;
        }
    }
    // The sums come from the first table's filters: from the partial unless they ran again.
    if (part.hasFilters && !part.parts[0].full)
        state->byteTotal += part.filters.byteTotal;
    ScanResult& result = *scan.result;
    result.inflatedBytes += done->inflatedBytes;
    if (!file.opened) result.errors.push_back(LogFileError{file.path, file.error});
    if (done->damage[0]) result.errors.push_back(LogFileError{file.path, 0, done->damage});
    if (range.file != scan.lastFile) ++result.fileCount;
    scan.lastFile = range.file;
    freeRangeScan(part);
    return true;
}

// Scans on threads when the input asks for them and the logs are large
// enough; false, with the table, the state and the result as they were, when
// the scan on one thread must run.
bool scanOnThreads(ScanWork& work, const ScanColumns& columns, bool plain, const ScanInput& input,
                   ScanResult& result) {
    int threads = input.threads < kScanThreadsMax ? input.threads : kScanThreadsMax;
    if (threads < 2) return false;
    const std::uint64_t pieceBytes = input.rangeBytes > 0 ? input.rangeBytes : 1;
    if (listedLogBytes(input.logMask) < 2 * pieceBytes) return false;
    ThreadedScan scan{};
    scan.merged = &work;
    scan.columns = &columns;
    scan.plain = plain;
    scan.result = &result;
    scan.lastFile = -1;
    // A range that starts inside a file could not know the "#Fields:" line in force there.
    const bool cutPlain = !(input.format.kind == LogKind::kW3c && input.format.autoColumns);
    planLogRanges(input.logMask, cutPlain, threads * kRangesPerThread, pieceBytes, input.format, work.period,
                  work.own, &work.reader, work.path, kScanPathLimit, &scan.plan);
    const std::size_t count = scan.plan.ranges.size();
    if (count < 2 || scan.plan.bytes < 2 * pieceBytes) return false;
    if (static_cast<std::size_t>(threads) > count) threads = static_cast<int>(count);
    scan.scans.assign(count, RangeScan{});
    // Made before the threads start: the merge's own scans change the model.
    for (int worker = 0; worker < threads; ++worker) scan.workers.push_back(makeWorker(work));
    FilterState* state = columns.state;
    scan.visitors = state && state->visitors;
    const std::uint64_t byteTotal = state ? state->byteTotal : 0;
    runOrderedJobs(OrderedJobs{static_cast<int>(count), threads, threads * kRangesAheadPerThread, &scan, scanRange,
                               mergeRange});
    for (ScanWork* worker : scan.workers) delete worker;
    for (RangeScan& part : scan.scans) freeRangeScan(part);
    if (scan.gaveUp) {
        result = ScanResult{};
        state->byteTotal = byteTotal;
        emptyVisitorTable(state);
        return false;
    }
    for (std::size_t at = 0; at + 1 < scan.visitorRows.size(); at += 2) {
        const std::string& key1 = scan.visitorRows[at];
        const std::string& key2 = scan.visitorRows[at + 1];
        const long visitors = visitorCountOf(*state, key1.c_str());
        if (visitors < 1) continue;
        // Copied first: a text is read a word at a time, past its end.
        PendingPair pair{0, key1.size(), key2.size(), {}};
        std::memcpy(pair.text, key1.c_str(), key1.size() + 1);
        std::memcpy(pair.text + key1.size() + 1, key2.c_str(), key2.size() + 1);
        const KeyPair keys = pendingKeys(pair);
        countPair(work.tallies[0], keys, hashPair(keys), static_cast<std::uint32_t>(visitors));
    }
    return true;
}

}  // namespace

std::uint32_t tallyCapacityFor(std::uint64_t totalLogBytes) {
    const std::uint64_t rows = totalLogBytes / kLogBytesPerTallyRow;
    if (rows < kTallyMinCapacity) return kTallyMinCapacity;
    if (rows > kTallyMaxCapacity) return kTallyMaxCapacity;
    return static_cast<std::uint32_t>(rows);
}

bool allocateTallyTable(TallyTable* table, std::uint32_t capacity) {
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
    if (length == 0 || !table->keyBytes || !roomForKeys(*table, length + 1)) return 0;
    const std::uint32_t place = static_cast<std::uint32_t>(table->keyBytesUsed);
    std::memcpy(table->keyBytes + place, text, length);
    table->keyBytes[place + length] = '\0';
    table->keyBytesUsed += length + 1;
    return place;
}

ScanResult scanLogs(TallyTable* table, const ScanInput& input) {
    ScanResult result;
    if (!tallyTableUsable(*table)) return result;
    // Cleared even when nothing is scanned, so no table shows an earlier scan's rows.
    clearTable(*table);
    TallyTable* second = input.secondTable && tallyTableUsable(*input.secondTable) ? input.secondTable : nullptr;
    if (second) clearTable(*second);
    const LogFormat& format = input.format;
    if (!formatGivesRole(format, input.key1.role)) return result;
    if (input.key2.keyed && !formatGivesRole(format, input.key2.role)) return result;
    if (!formatGivesRole(format, input.secondKey.role)) second = nullptr;
    ScanWork* work = new (std::nothrow) ScanWork;
    if (!work) return result;
    work->tallies[0] = TableTally{table, TallyIndex{}, {{}, 0}};
    work->tallies[1] = TableTally{second, TallyIndex{}, {{}, 0}};
    FormattedColumns& formatted = work->formatted;
    formatted.format = format;
    formatted.needsField[0] = true;
    // The robot test needs a user agent: from a column, the combined format or the "#Fields:" lines.
    const bool judgesAgents = input.robots && input.robots[0] && formatGivesRole(format, ScanRole::kUserAgent);
    RobotTest& robotTest = work->robotTest;
    robotTest.robots = judgesAgents ? input.robots : nullptr;
    robotTest.agentField = roleColumn(format, ScanRole::kUserAgent);
    robotTest.agentToEnd = agentRunsToEnd(format.columns);
    if (judgesAgents)
        for (AgentVerdict& verdict : robotTest.verdicts) verdict.length = 0;
    ScanColumns columns{{roleColumn(format, input.key1.role)},
                        {input.key1.filter},
                        1,
                        false,
                        {true, second != nullptr},
                        roleColumn(format, input.secondKey.role),
                        input.secondKey.filter,
                        format.separator,
                        input.filters};
    formatted.roles[0] = input.key1.role;
    formatted.secondRole = input.secondKey.role;
    const auto addColumn = [&](const ScanColumn& column, bool needsField) {
        formatted.roles[columns.count] = column.role;
        formatted.needsField[columns.count] = needsField;
        columns.fields[columns.count] = roleColumn(format, column.role);
        columns.filters[columns.count++] = column.filter;
    };
    if (formatGivesRole(format, input.key2.role)) {
        addColumn(input.key2, input.key2.keyed);
        columns.secondKey = true;
    }
    if (formatGivesRole(format, input.test.role) && input.test.filter) addColumn(input.test, true);
    formatted.wantsAgent = judgesAgents;
    for (int column = 0; column < columns.count; ++column)
        formatted.wantsAgent = formatted.wantsAgent || formatted.roles[column] == ScanRole::kUserAgent;
    formatted.wantsAgent = formatted.wantsAgent || (second && formatted.secondRole == ScanRole::kUserAgent);
    // A period takes the formatted scan, which reads each line's date as the date column shows it.
    work->period = input.period;
    if (input.settingsPath) findOwnFiles(input.settingsPath, input.programPath, &work->own);
    const bool plain = format.kind == LogKind::kW3c && !format.autoColumns && format.offsetMinutes == 0 &&
                       !periodBounds(input.period);
    if (!scanOnThreads(*work, columns, plain, input, result)) scanFiles(*work, columns, plain, input.logMask, result);
    countPendingPairs(*work);
    result.rows = static_cast<int>(work->tallies[0].index.rows);
    for (TableTally& tally : work->tallies) {
        if (!tally.table) continue;
        for (std::uint32_t row = 0; row < tally.index.rows; ++row)
            tally.table->rows[row].count = tally.index.entries[row].count;
        releaseIndex(tally.index);
    }
    delete work;
    return result;
}

void sortByCount(TallyTable* table, std::vector<std::uint32_t>* key1Places) { sortRows(*table, true, key1Places); }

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
