#include "scan/filters.h"

#include <cstdlib>
#include <cstring>

#include "front/settings.h"
#include "platform/text.h"
#include "scan/byte_lanes.h"
#include "scan/fields.h"

FilterState filterState = {{0}, false, 0, 0, nullptr, 0, 0, 0, 0, -1};

namespace {

constexpr int kHourDigitsRead = 4;  // leading digits hourOfTime looks at
constexpr int kHourDigits = 2;      // digits of an hour

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void cutAtQuery(char* field) {
    char* query = std::strchr(field, '?');
    if (query) *query = '\0';
}

bool startsWithStar(const char* mask) { return mask[0] == '*'; }

// The folded byte text[i].
unsigned char foldedAt(const char* text, std::size_t i) { return foldByte(static_cast<unsigned char>(text[i])); }

// The case forms of every byte: the searches look for each form of an
// entry's first byte.
constexpr int kCaseFormsMax = 4;  // bytes that fold alike, kept per byte

struct CaseForms {
    bool alone[256];  // no other byte folds to the same partner: memchr finds all its forms
    unsigned char forms[256][kCaseFormsMax];  // the bytes that fold like this one
    int formCount[256];                       // how many; above kCaseFormsMax: not all kept
};

const CaseForms& caseForms() {
    static const CaseForms table = [] {
        CaseForms built{};
        for (int c = 0; c < 256; ++c) {
            for (int d = 0; d < 256; ++d) {
                if (kFoldTable[d] != kFoldTable[c]) continue;
                if (built.formCount[c] < kCaseFormsMax)
                    built.forms[c][built.formCount[c]] = static_cast<unsigned char>(d);
                ++built.formCount[c];
            }
            built.alone[c] = built.formCount[c] == 1;
        }
        return built;
    }();
    return table;
}

// Equal over n characters after folding.
bool equalFoldedN(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (foldedAt(a, i) != foldedAt(b, i)) return false;
    return true;
}

// The first position of the pattern in the text under the case-insensitive
// comparison (equal after folding), as containsNoCase finds it; null when
// there is none. Candidates for a first byte without a case partner come
// from memchr.
const char* findNoCase(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
    if (length == 0 || patternLength > length) return nullptr;
    if (patternLength == 0) return text;
    const unsigned char first = static_cast<unsigned char>(pattern[0]);
    const bool alone = caseForms().alone[first];
    const char* last = text + (length - patternLength);
    for (const char* at = text; at <= last; ++at) {
        if (alone) {
            at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
            if (!at) return nullptr;
        } else if (foldedAt(at, 0) != foldByte(first)) {
            continue;
        }
        if (equalFoldedN(at + 1, pattern + 1, patternLength - 1)) return at;
    }
    return nullptr;
}

// One entry of a pattern list.
struct PatternEntry {
    const char* text;
    std::size_t length;
    std::uint64_t head;      // its first (up to) eight folded bytes, for the chunked search
    std::uint64_t headMask;  // the bytes of `head` that belong to the entry
};
constexpr int kQuickPatterns = 64;  // entries the chunked search takes

// The first entry in list order that occurs in the text, each entry searched
// in turn.
const char* findAnyPatternInTurn(const char* text, const char* list) {
    const std::size_t length = std::strlen(text);
    for (const char* entry = list;;) {
        const char* end = std::strchr(entry, ';');
        const std::size_t entryLength = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        if (entryLength > 0) {
            const char* found = findNoCase(text, length, entry, entryLength);
            if (found) return found;
        }
        if (!end) return nullptr;
        entry = end + 1;
    }
}

// pageUrlFilter's two steps over its field buffer, kLaneBytes at a time: cuts
// the text at '?' and tells whether any entry of the list occurs in what is
// left. The FieldFilter contract gives the whole buffer, so reading a
// chunk past the text's end is allowed; bytes after it are never used. Lists
// whose entries begin with more than four distinct bytes (case forms counted)
// take the general search.
constexpr int kChunkFirstBytes = 4;
static_assert(kFieldBufferBytes % kLaneBytes == 0, "the cut's loads cover the field buffer exactly");

// Eight bytes folded into one word, the first in the lowest byte; ASCII words
// fold in a few steps, as the fold changes only A-Z below 0x80.
std::uint64_t foldedWord(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if (!(word & 0x8080808080808080ull)) {
        // A byte's high bit in `fromA` is set from 'A' on, in `pastZ` past 'Z'.
        const std::uint64_t fromA = word + 0x3F3F3F3F3F3F3F3Full;
        const std::uint64_t pastZ = word + 0x2525252525252525ull;
        return word | ((fromA & ~pastZ & 0x8080808080808080ull) >> 2);
    }
    std::uint64_t folded = 0;
    for (int i = 0; i < 8; ++i) folded |= static_cast<std::uint64_t>(foldedAt(at, i)) << (8 * i);
    return folded;
}

// A pattern list made ready for the chunked search: its entries with their
// heads, and the bytes that can begin an entry. Kept while the list stays the
// same, since the scan tests every URL against the same list.
constexpr std::size_t kPreparedListBytes = 1024;  // longest list kept, terminator included

struct PreparedList {
    char text[kPreparedListBytes];  // the list it was made from
    bool ready;                     // text and the rest are filled in
    bool chunked;                   // the chunked search applies
    int count;
    PatternEntry entries[kQuickPatterns];
    int firstCount;
    unsigned char firsts[kChunkFirstBytes];
    ByteLanes firstLanes[kChunkFirstBytes];  // each first byte in every lane, unused ones repeating one
};
PreparedList preparedList;

// The prepared form of `list`, or null when it must take the general search.
const PreparedList* prepareList(const char* list) {
    PreparedList& prepared = preparedList;
    if (prepared.ready && std::strcmp(prepared.text, list) == 0) return prepared.chunked ? &prepared : nullptr;
    const std::size_t listLength = std::strlen(list);
    if (listLength >= kPreparedListBytes) return nullptr;
    std::memcpy(prepared.text, list, listLength + 1);
    prepared.ready = true;
    prepared.chunked = true;
    prepared.count = 0;
    prepared.firstCount = 0;
    const CaseForms& table = caseForms();
    for (const char* entry = prepared.text; entry && *entry;) {
        const char* end = std::strchr(entry, ';');
        const std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        entry = end ? end + 1 : nullptr;
        if (length == 0) continue;
        const char* start = end ? end - length : prepared.text + listLength - length;
        if (prepared.count == kQuickPatterns) {
            prepared.chunked = false;
            break;
        }
        PatternEntry& added = prepared.entries[prepared.count++];
        added = PatternEntry{start, length, 0, 0};
        for (std::size_t i = 0; i < length && i < 8; ++i) {
            added.head |= static_cast<std::uint64_t>(foldedAt(start, i)) << (8 * i);
            added.headMask |= 0xFFull << (8 * i);
        }
        const unsigned char c = static_cast<unsigned char>(start[0]);
        if (table.formCount[c] > kCaseFormsMax) prepared.chunked = false;
        for (int f = 0; f < table.formCount[c] && f < kCaseFormsMax; ++f) {
            const unsigned char form = table.forms[c][f];
            bool known = false;
            for (int k = 0; k < prepared.firstCount; ++k) known = known || prepared.firsts[k] == form;
            if (known) continue;
            if (prepared.firstCount == kChunkFirstBytes)
                prepared.chunked = false;
            else
                prepared.firsts[prepared.firstCount++] = form;
        }
    }
    for (int k = 0; k < kChunkFirstBytes; ++k)
        prepared.firstLanes[k] = fillLanes(static_cast<char>(prepared.firsts[k < prepared.firstCount ? k : 0]));
    return prepared.chunked ? &prepared : nullptr;
}

bool cutQueryAndFindPattern(char* field, const char* list) {
    const PreparedList* prepared = prepareList(list);
    if (!prepared) {
        cutAtQuery(field);
        return matchesAnyPattern(field, list) != nullptr;
    }
    if (prepared->count == 0) {
        cutAtQuery(field);
        return false;
    }
    const PatternEntry* entries = prepared->entries;
    const int count = prepared->count;

    // The cut comes first, so that no entry is found across the '?'.
    const ByteLanes zero = fillLanes('\0');
    const ByteLanes query = fillLanes('?');
    int end = 0;
    for (int offset = 0; offset + kLaneBytes <= kFieldBufferBytes; offset += kLaneBytes) {
        const ByteLanes bytes = loadLanes(field + offset);
        const unsigned ends = laneBits(mergeLanes(matchLanes(bytes, zero), matchLanes(bytes, query)));
        if (ends) {
            end = offset + __builtin_ctz(ends);
            break;
        }
    }
    field[end] = '\0';

    const ByteLanes* first = prepared->firstLanes;
    for (int offset = 0; offset < end; offset += kLaneBytes) {
        const ByteLanes bytes = loadLanes(field + offset);
        ByteLanes hits = mergeLanes(matchLanes(bytes, first[0]), matchLanes(bytes, first[1]));
        hits = mergeLanes(hits, mergeLanes(matchLanes(bytes, first[2]), matchLanes(bytes, first[3])));
        unsigned candidates = laneBits(hits);
        if (end - offset < kLaneBytes) candidates &= (1u << (end - offset)) - 1;
        for (; candidates; candidates &= candidates - 1) {
            const char* at = field + offset + __builtin_ctz(candidates);
            // A comparison that runs past the text meets its terminator,
            // which folds to itself and matches no entry byte; the first
            // eight bytes are compared as one word where the buffer allows.
            const bool wordFits = at + 8 <= field + kFieldBufferBytes;
            const std::uint64_t word = wordFits ? foldedWord(at) : 0;
            for (int e = 0; e < count; ++e) {
                const PatternEntry& entry = entries[e];
                const bool matches =
                    wordFits ? (word & entry.headMask) == entry.head &&
                                   (entry.length <= 8 || equalFoldedN(at + 8, entry.text + 8, entry.length - 8))
                             : equalFoldedN(at, entry.text, entry.length);
                if (matches) return true;
            }
        }
    }
    return false;
}

bool maskNamesPages() {
    const char* mask = filterState.extensionMask;
    return findNoCase(mask, std::strlen(mask), ".htm", 4) != nullptr;
}

// The home slot of an address among `slots` (a power of two); Fibonacci
// hashing spreads neighbouring addresses apart.
std::uint32_t slotOf(std::uint32_t address, std::uint32_t slots) {
    return static_cast<std::uint32_t>((address * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

constexpr std::uint32_t kVisitorFirstSlots = 4096;  // slots of a new visitor set

// Doubles the slots, keeping the addresses of the current day; false when the
// memory cannot be had.
bool growVisitors() {
    const std::uint32_t size = filterState.visitorSlots * 2;
    VisitorSlot* grown = static_cast<VisitorSlot*>(std::calloc(size, sizeof(VisitorSlot)));
    if (!grown) return false;
    for (std::uint32_t i = 0; i < filterState.visitorSlots; ++i) {
        const VisitorSlot& slot = filterState.visitorTable[i];
        if (slot.generation != filterState.visitorGeneration) continue;
        std::uint32_t at = slotOf(slot.address, size);
        while (grown[at].generation == filterState.visitorGeneration) at = (at + 1) & (size - 1);
        grown[at] = slot;
    }
    std::free(filterState.visitorTable);
    filterState.visitorTable = grown;
    filterState.visitorSlots = size;
    return true;
}

// A new day: every slot of the old generation is free at once.
void clearVisitors() {
    filterState.visitorCount = 0;
    if (++filterState.visitorGeneration == 0) {
        std::memset(filterState.visitorTable, 0, filterState.visitorSlots * sizeof(VisitorSlot));
        filterState.visitorGeneration = 1;
    }
}

}  // namespace

void resetFilterState() {
    releaseVisitorTable();
    filterState = FilterState{{0}, false, 0, 0, nullptr, 0, 0, 0, 0, -1};
}

bool createVisitorTable(std::uint32_t capacity) {
    releaseVisitorTable();
    // The set starts small and doubles as a day brings more addresses, so it
    // stays as small as the busiest day needs and its slots stay in the cache.
    std::uint32_t slots = 16;
    while (slots / 2 < capacity && slots < kVisitorFirstSlots) slots *= 2;
    VisitorSlot* table = static_cast<VisitorSlot*>(std::calloc(slots, sizeof(VisitorSlot)));
    if (!table) return false;
    filterState.visitorTable = table;
    filterState.visitorCapacity = capacity;
    filterState.visitorSlots = slots;
    filterState.visitorGeneration = 1;
    filterState.visitorCount = 0;
    return true;
}

void releaseVisitorTable() {
    std::free(filterState.visitorTable);
    filterState.visitorTable = nullptr;
    filterState.visitorSlots = 0;
    filterState.visitorCount = 0;
}

int addBytes(char* field) {
    const char* at = field;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    std::uint64_t value = 0;
    for (; isDigit(*at); ++at) value = value * 10 + static_cast<std::uint64_t>(*at - '0');
    filterState.byteTotal += negative ? 0 - value : value;
    field[0] = '\0';
    return 1;
}

int isDigitLead(char* field) { return isDigit(field[0]) ? 1 : 0; }

int dateChangeGate(char* field) {
    std::uint32_t sum = 0;
    int dashes = 0;
    for (const char* at = field; *at; ++at) {
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*at)));
        if (*at == '-') ++dashes;
    }
    if (dashes != 2) return 0;
    if (sum != filterState.lastDateSum && filterState.visitorTable) clearVisitors();
    filterState.lastDateSum = sum;
    return 1;
}

int hourOfTime(char* field) {
    int digits = 0;
    while (digits < kHourDigitsRead && isDigit(field[digits])) ++digits;
    field[digits] = '\0';
    return digits == kHourDigits ? 1 : 0;
}

bool matchesExtensionMask(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '/' && maskNamesPages()) return true;
    const char* extension = text + length;
    while (extension > text && extension[-1] != '.') --extension;
    if (extension > text) {
        --extension;
    } else {
        if (maskNamesPages()) return true;
        if (length == 0) return false;
    }
    const std::size_t extensionLength = static_cast<std::size_t>(text + length - extension);
    const char* mask = filterState.extensionMask;
    const std::size_t maskLength = std::strlen(mask);
    if (extensionLength > maskLength) return false;
    // Every position of the mask is tried: an entry matches when it ends with
    // the extension.
    for (std::size_t at = 0; at + extensionLength <= maskLength; ++at) {
        const char after = mask[at + extensionLength];
        if ((after == ';' || after == '\0') && equalFoldedN(mask + at, extension, extensionLength))
            return true;
    }
    return false;
}

int refererFilter(char* field) {
    cutAtQuery(field);
    if (startsWithStar(filterState.extensionMask)) return 1;
    return matchesExtensionMask(field) ? 1 : 0;
}

int pageUrlFilter(char* field) {
    if (cutQueryAndFindPattern(field, settings.IgnoreUrl)) return 0;
    if (startsWithStar(filterState.extensionMask)) return 1;
    if (field[0] == '-' && field[1] == '\0') return 0;
    return matchesExtensionMask(field) ? 1 : 0;
}

int newVisitorIp(char* field) {
    std::uint32_t address = 0;
    const char* at = field;
    for (;;) {
        std::uint32_t number = 0;
        for (; isDigit(*at); ++at) number = number * 10 + static_cast<std::uint32_t>(*at - '0');
        address = address * 256 + number;
        if (*at != '.') break;
        if (!*++at) break;
    }
    const bool wholeText = *at == '\0';
    field[0] = '\0';
    if (!wholeText || address == 0) return 0;
    if (!filterState.visitorTable || filterState.visitorCapacity == 0) return 0;

    VisitorSlot* slots = filterState.visitorTable;
    const std::uint32_t mask = filterState.visitorSlots - 1;
    std::uint32_t slot = slotOf(address, filterState.visitorSlots);
    for (; slots[slot].generation == filterState.visitorGeneration; slot = (slot + 1) & mask)
        if (slots[slot].address == address) return 0;
    if (filterState.visitorCount >= filterState.visitorCapacity) return 0;
    if ((filterState.visitorCount + 1) * 2 > filterState.visitorSlots) {
        if (!growVisitors()) return 0;
        slots = filterState.visitorTable;
        slot = slotOf(address, filterState.visitorSlots);
        while (slots[slot].generation == filterState.visitorGeneration)
            slot = (slot + 1) & (filterState.visitorSlots - 1);
    }
    slots[slot] = VisitorSlot{address, filterState.visitorGeneration};
    ++filterState.visitorCount;
    return 1;
}

int typeUrlFilter(char* field) {
    if (pageUrlFilter(field) < 1) return 0;
    if (!filterState.detailed) std::strcpy(field, "X");
    return 1;
}

int externalReferer(char* field) {
    if (filterState.siteUrlLength < 0) filterState.siteUrlLength = static_cast<int>(std::strlen(siteUrl));
    cutAtQuery(field);
    if (filterState.detailed) return 1;
    const std::size_t length = static_cast<std::size_t>(filterState.siteUrlLength);
    if (std::strlen(field) >= length && equalFoldedN(field, siteUrl, length)) return 0;
    return 1;
}

const char* matchesAnyPattern(const char* text, const char* list) {
    if (!text || !list || !text[0] || !list[0]) return nullptr;
    return findAnyPatternInTurn(text, list);
}
