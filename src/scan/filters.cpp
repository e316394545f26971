// The report filters, the chunked search of the ignore list, and the per-date visitor sets with their address parser.
#include "scan/filters.h"

#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "scan/byte_lanes.h"
#include "scan/cleared_memory.h"
#include "scan/fields.h"

// A client address in 128 bits; an IPv4 address is held in its IPv6-mapped
// form (::ffff:a.b.c.d), so both spellings are one visitor. All zero marks a
// free slot: the unspecified address is never counted.
struct VisitorAddress {
    std::uint64_t high;
    std::uint64_t low;
};

// The visitors of one date whose row the report can still show.
struct VisitorDate {
    char date[kKeyBytes];     // the date text folded, cut as a row key is cut
    std::uint32_t length;     // its characters
    VisitorAddress* slots;    // open addressing, at most half full; null before the first address
    std::uint32_t slotCount;  // a power of two
    std::uint32_t count;      // addresses counted for the date
};

constexpr int kDateUnheld = -1;     // currentDateEntry: the date holds no entry yet
constexpr int kDateNotShown = -2;   // currentDateEntry: all the held dates sort after it; never shown

// The dates held, the date of the line in hand, and the address that waits
// for the line's URL.
struct VisitorSets {
    VisitorDate* dates;               // `held` entries
    int held;                         // the dates a report shows
    int dateCount;                    // entries in use
    std::uint32_t capacity;           // addresses counted for one date at most
    char currentDate[kKeyBytes];      // the date of the line in hand, folded and cut
    std::uint32_t currentDateLength;
    int currentDateEntry;             // its entry in dates, or kDateUnheld / kDateNotShown
    bool pending;                     // newVisitorIp left pendingVisitor for visitedPage
    VisitorAddress pendingVisitor;    // the address of the line in hand, not yet counted
    std::uint64_t holds;              // times a date not held was offered an entry
    std::uint64_t counted;            // addresses counted, over all dates
};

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
        }
        return built;
    }();
    return table;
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

// A pattern list made ready for the chunked search: its entries with their
// heads, and the bytes that can begin an entry. Kept while the list stays the
// same, since the scan tests every URL against the same list.
constexpr std::size_t kPreparedListBytes = 1024;  // longest list kept, terminator included

}  // namespace

struct PreparedList {
    char text[kPreparedListBytes];  // the list it was made from
    bool ready;                     // text and the rest are filled in
    bool chunked;                   // the chunked search applies
    int count;
    PatternEntry entries[kQuickPatterns];
    int firstCount;
    unsigned char firsts[kChunkFirstBytes];
    ByteLanes firstLanes[kChunkFirstBytes];  // each first byte in every lane, unused ones repeating one
    // The same for the second bytes, when every entry has one and they are
    // few: a place is a candidate only when both bytes can begin an entry.
    bool paired;
    int secondCount;
    unsigned char seconds[kChunkFirstBytes];
    ByteLanes secondLanes[kChunkFirstBytes];
};

namespace {

// Adds the case forms of `byte` to the `count` bytes of `forms`
// (kChunkFirstBytes); false when they do not all fit.
bool addCaseForms(char byte, unsigned char* forms, int& count) {
    const CaseForms& table = caseForms();
    const unsigned char c = static_cast<unsigned char>(byte);
    if (table.formCount[c] > kCaseFormsMax) return false;
    for (int f = 0; f < table.formCount[c]; ++f) {
        const unsigned char form = table.forms[c][f];
        bool known = false;
        for (int k = 0; k < count; ++k) known = known || forms[k] == form;
        if (known) continue;
        if (count == kChunkFirstBytes) return false;
        forms[count++] = form;
    }
    return true;
}

// The prepared form of `list`, or null when it must take the general search
// (also when the state cannot get the memory to keep it).
const PreparedList* prepareList(FilterState& state, const char* list) {
    if (!state.prepared) state.prepared = static_cast<PreparedList*>(std::calloc(1, sizeof(PreparedList)));
    if (!state.prepared) return nullptr;
    PreparedList& prepared = *state.prepared;
    if (prepared.ready && std::strcmp(prepared.text, list) == 0) return prepared.chunked ? &prepared : nullptr;
    const std::size_t listLength = std::strlen(list);
    if (listLength >= kPreparedListBytes) return nullptr;
    std::memcpy(prepared.text, list, listLength + 1);
    prepared.ready = true;
    prepared.chunked = true;
    prepared.count = 0;
    prepared.firstCount = 0;
    prepared.paired = true;
    prepared.secondCount = 0;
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
        prepared.chunked = prepared.chunked && addCaseForms(start[0], prepared.firsts, prepared.firstCount);
        prepared.paired =
            prepared.paired && length > 1 && addCaseForms(start[1], prepared.seconds, prepared.secondCount);
    }
    for (int k = 0; k < kChunkFirstBytes; ++k) {
        prepared.firstLanes[k] = fillLanes(static_cast<char>(prepared.firsts[k < prepared.firstCount ? k : 0]));
        prepared.secondLanes[k] = fillLanes(static_cast<char>(prepared.seconds[k < prepared.secondCount ? k : 0]));
    }
    return prepared.chunked ? &prepared : nullptr;
}

// Also leaves the length of the cut text in *length.
bool cutQueryAndFindPattern(FilterState& state, char* field, const char* list, std::size_t* length) {
    const PreparedList* prepared = prepareList(state, list);
    if (!prepared || prepared->count == 0) {
        cutAtQuery(field);
        *length = std::strlen(field);
        return prepared ? false : matchesAnyPattern(field, list) != nullptr;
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
    *length = static_cast<std::size_t>(end);

    const ByteLanes* first = prepared->firstLanes;
    const ByteLanes* second = prepared->secondLanes;
    for (int offset = 0; offset < end; offset += kLaneBytes) {
        const ByteLanes bytes = loadLanes(field + offset);
        ByteLanes hits = mergeLanes(matchLanes(bytes, first[0]), matchLanes(bytes, first[1]));
        hits = mergeLanes(hits, mergeLanes(matchLanes(bytes, first[2]), matchLanes(bytes, first[3])));
        unsigned candidates = laneBits(hits);
        // The byte after the last lane's may lie past the buffer: that lane keeps its first-byte candidates.
        if (candidates && prepared->paired && offset + 1 + kLaneBytes <= kFieldBufferBytes) {
            const ByteLanes next = loadLanes(field + offset + 1);
            ByteLanes follows = mergeLanes(matchLanes(next, second[0]), matchLanes(next, second[1]));
            follows = mergeLanes(follows, mergeLanes(matchLanes(next, second[2]), matchLanes(next, second[3])));
            candidates &= laneBits(follows);
        }
        if (end - offset < kLaneBytes) candidates &= (1u << (end - offset)) - 1;
        for (; candidates; candidates &= candidates - 1) {
            const char* at = field + offset + __builtin_ctz(candidates);
            // A comparison that runs past the text meets its terminator,
            // which folds to itself and matches no entry byte; the first
            // eight bytes are compared as one word where the buffer allows.
            const bool wordFits = at + 8 <= field + kFieldBufferBytes;
            const std::uint64_t word = wordFits ? foldWord(at) : 0;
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

bool maskNamesPages(const char* mask) { return findNoCase(mask, std::strlen(mask), ".htm", 4) != nullptr; }

}  // namespace

// An extension mask made ready for matchesExtensionMask's test: where its
// entries end, and whether it names pages. Kept while the mask stays the same.
struct PreparedMask {
    char text[kExtensionMaskBytes];  // the mask it was made from
    bool ready;                      // text and the rest are filled in
    bool namesPages;
    int length;
    int endCount;
    std::uint16_t ends[kExtensionMaskBytes];  // each ';' and the terminator, in order
};
static_assert(kExtensionMaskBytes <= 0xFFFF, "an end is held in 16 bits");

namespace {

// Fills `prepared` from `mask`, cut to kExtensionMaskLimit characters.
void prepareMask(const char* mask, PreparedMask& prepared) {
    std::size_t length = 0;
    for (; mask[length] && length < static_cast<std::size_t>(kExtensionMaskLimit); ++length)
        prepared.text[length] = mask[length];
    prepared.text[length] = '\0';
    prepared.length = static_cast<int>(length);
    prepared.namesPages = maskNamesPages(prepared.text);
    prepared.endCount = 0;
    for (std::size_t at = 0; at <= length; ++at)
        if (prepared.text[at] == ';' || prepared.text[at] == '\0')
            prepared.ends[prepared.endCount++] = static_cast<std::uint16_t>(at);
    prepared.ready = true;
}

// Whether the mask is the prepared one: its text and terminator compared a
// word at a time, both arrays being kExtensionMaskBytes long.
bool sameMaskText(const PreparedMask& prepared, const char* mask) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    static_assert(kExtensionMaskBytes % kWord == 0, "the words cover the mask exactly");
    const std::size_t bytes = static_cast<std::size_t>(prepared.length) + 1;
    for (std::size_t at = 0; at < bytes; at += kWord) {
        std::uint64_t a, b;
        std::memcpy(&a, prepared.text + at, kWord);
        std::memcpy(&b, mask + at, kWord);
        if (bytes - at < kWord) {
            // Bytes past the terminator are left out; a mask loaded from memory fits either byte order.
            static constexpr unsigned char kLeadingOnes[2 * kWord] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            std::uint64_t kept;
            std::memcpy(&kept, kLeadingOnes + kWord - (bytes - at), kWord);
            a &= kept;
            b &= kept;
        }
        if (a != b) return false;
    }
    return true;
}

// The state's extension mask prepared, or null when the memory cannot be had.
const PreparedMask* preparedMaskOf(FilterState& state) {
    if (!state.preparedMask) state.preparedMask = static_cast<PreparedMask*>(std::calloc(1, sizeof(PreparedMask)));
    if (!state.preparedMask) return nullptr;
    PreparedMask& prepared = *state.preparedMask;
    if (!prepared.ready || !sameMaskText(prepared, state.extensionMask)) prepareMask(state.extensionMask, prepared);
    return &prepared;
}

// matchesExtensionMask's test of a text of `length` bytes.
bool matchesPreparedMask(const char* text, std::size_t length, const PreparedMask& mask) {
    if (length > 0 && text[length - 1] == '/' && mask.namesPages) return true;
    const char* extension = text + length;
    while (extension > text && extension[-1] != '.') --extension;
    if (extension > text) {
        --extension;
    } else {
        if (mask.namesPages) return true;
        if (length == 0) return false;
    }
    const std::size_t extensionLength = static_cast<std::size_t>(text + length - extension);
    // An entry matches when it ends with the extension: the extension is
    // tried against the text before each entry's end.
    for (int k = 0; k < mask.endCount; ++k) {
        const std::size_t end = mask.ends[k];
        if (end >= extensionLength && equalFoldedN(mask.text + end - extensionLength, extension, extensionLength))
            return true;
    }
    return false;
}

// The text's test against the state's mask; a mask that cannot be kept is
// read as it stands.
bool matchesStateMask(const char* text, std::size_t length, FilterState& state) {
    const PreparedMask* prepared = preparedMaskOf(state);
    return prepared ? matchesPreparedMask(text, length, *prepared) : matchesExtensionMask(text, state.extensionMask);
}

// The home slot of an address among `slots` (a power of two); the multiply
// spreads neighbouring addresses apart.
std::uint32_t slotOf(const VisitorAddress& address, std::uint32_t slots) {
    const std::uint64_t mixed = (address.low ^ (address.high * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(mixed >> 32) & (slots - 1);
}

bool isFree(const VisitorAddress& slot) { return slot.high == 0 && slot.low == 0; }

bool sameAddress(const VisitorAddress& a, const VisitorAddress& b) { return a.high == b.high && a.low == b.low; }

constexpr std::uint32_t kVisitorFirstSlots = 4096;  // slots of a date's first set

// Gives the date's set room for one more address, doubling it when it would
// pass half full; false when the memory cannot be had.
bool roomForVisitor(const VisitorSets& sets, VisitorDate& date) {
    if (date.slots && (date.count + 1) * 2 <= date.slotCount) return true;
    // A set starts small, so the set of the date in hand stays in the cache.
    std::uint32_t size = date.slots ? date.slotCount * 2 : 16;
    while (!date.slots && size / 2 < sets.capacity && size < kVisitorFirstSlots) size *= 2;
    VisitorAddress* grown = static_cast<VisitorAddress*>(allocateClearedBlock(size * sizeof(VisitorAddress)));
    if (!grown) return false;
    for (std::uint32_t i = 0; i < date.slotCount; ++i) {
        if (isFree(date.slots[i])) continue;
        std::uint32_t at = slotOf(date.slots[i], size);
        while (!isFree(grown[at])) at = (at + 1) & (size - 1);
        grown[at] = date.slots[i];
    }
    std::free(date.slots);
    date.slots = grown;
    date.slotCount = size;
    return true;
}

bool isCounted(const VisitorDate& date, const VisitorAddress& address) {
    if (!date.slots) return false;
    for (std::uint32_t slot = slotOf(address, date.slotCount); !isFree(date.slots[slot]);
         slot = (slot + 1) & (date.slotCount - 1))
        if (sameAddress(date.slots[slot], address)) return true;
    return false;
}

int holdCurrentDate(VisitorSets& sets);

// Counts an address that newVisitorIp found new for the date in hand: 1 when
// it is counted, 0 when the date is never shown or the memory cannot be had.
int countVisitor(VisitorSets& sets, const VisitorAddress& address) {
    if (sets.currentDateEntry == kDateUnheld) sets.currentDateEntry = holdCurrentDate(sets);
    if (sets.currentDateEntry == kDateNotShown) return 0;
    VisitorDate& date = sets.dates[sets.currentDateEntry];
    if (date.count >= sets.capacity || !roomForVisitor(sets, date)) return 0;
    std::uint32_t slot = slotOf(address, date.slotCount);
    while (!isFree(date.slots[slot])) slot = (slot + 1) & (date.slotCount - 1);
    date.slots[slot] = address;
    ++date.count;
    ++sets.counted;
    return 1;
}

// The date in hand gets an entry: a free one, or that of the held date that
// sorts first when the new date sorts after it. kDateNotShown when every held
// date sorts after the new one.
int holdCurrentDate(VisitorSets& sets) {
    ++sets.holds;
    int entry = sets.dateCount;
    if (entry == sets.held) {
        entry = 0;
        for (int k = 1; k < sets.dateCount; ++k)
            if (compareNoCase(sets.dates[k].date, sets.dates[entry].date) < 0) entry = k;
        if (compareNoCase(sets.currentDate, sets.dates[entry].date) <= 0) return kDateNotShown;
        std::free(sets.dates[entry].slots);
    } else {
        ++sets.dateCount;
    }
    VisitorDate& date = sets.dates[entry];
    std::memcpy(date.date, sets.currentDate, sets.currentDateLength + 1);
    date.length = sets.currentDateLength;
    date.slots = nullptr;
    date.slotCount = 0;
    date.count = 0;
    return entry;
}

constexpr int kIpv6Groups = 8;        // 16-bit groups of an IPv6 address
constexpr int kGroupDigitsMax = 4;    // hex digits of one group

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A strict dotted quad, the tail of an IPv6 text: four numbers of 1 to 3
// digits, none above 255.
bool readDottedQuad(const char* text, const char* end, std::uint32_t* out) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (text == end || *text++ != '.')) return false;
        int digits = 0;
        std::uint32_t number = 0;
        for (; text < end && isDigit(*text) && digits < 4; ++text, ++digits)
            number = number * 10 + static_cast<std::uint32_t>(*text - '0');
        if (digits == 0 || digits > 3 || number > 255) return false;
        address = address * 256 + number;
    }
    if (text != end) return false;
    *out = address;
    return true;
}

// An IPv6 text between `text` and `end`: up to eight groups of 1 to 4 hex
// digits split by ':', one "::" standing for the zero groups left out, and
// optionally a dotted quad in place of the last two groups.
bool readIpv6(const char* text, const char* end, VisitorAddress* out) {
    std::uint16_t groups[kIpv6Groups] = {};
    int count = 0;
    int gap = -1;  // the group count where "::" stands
    const char* at = text;
    if (end - at >= 2 && at[0] == ':' && at[1] == ':') {
        gap = 0;
        at += 2;
    } else if (at < end && *at == ':') {
        return false;
    }
    while (at < end) {
        const char* group = at;
        std::uint32_t value = 0;
        while (at < end && hexValue(*at) >= 0 && at - group < kGroupDigitsMax + 1)
            value = value * 16 + static_cast<std::uint32_t>(hexValue(*at++));
        if (at < end && *at == '.') {
            std::uint32_t quad = 0;
            if (count > kIpv6Groups - 2 || !readDottedQuad(group, end, &quad)) return false;
            groups[count++] = static_cast<std::uint16_t>(quad >> 16);
            groups[count++] = static_cast<std::uint16_t>(quad & 0xFFFF);
            at = end;
            break;
        }
        if (at == group || at - group > kGroupDigitsMax || count == kIpv6Groups) return false;
        groups[count++] = static_cast<std::uint16_t>(value);
        if (at == end) break;
        if (*at != ':') return false;
        ++at;
        if (at < end && *at == ':') {
            if (gap >= 0) return false;
            gap = count;
            ++at;
        } else if (at == end) {
            return false;  // a lone ':' at the end
        }
    }
    if (gap < 0 ? count != kIpv6Groups : count > kIpv6Groups - 1) return false;
    std::uint16_t full[kIpv6Groups] = {};
    const int tail = gap < 0 ? 0 : count - gap;
    for (int i = 0; i < count - tail; ++i) full[i] = groups[i];
    for (int i = 0; i < tail; ++i) full[kIpv6Groups - tail + i] = groups[count - tail + i];
    out->high = 0;
    out->low = 0;
    for (int i = 0; i < 4; ++i) out->high = out->high << 16 | full[i];
    for (int i = 4; i < kIpv6Groups; ++i) out->low = out->low << 16 | full[i];
    return true;
}

constexpr std::uint64_t kIpv4Mapped = 0xFFFF00000000ull;  // the low half of ::ffff:0.0.0.0

// The client address of `field`, or false when it is none: a dotted IPv4
// address read as the report always read it, or an IPv6 address.
bool readVisitorAddress(const char* field, VisitorAddress* out) {
    // Runs of digits, each an address byte, the dots between them; the
    // number wraps as it always has.
    std::uint32_t address = 0;
    const char* at = field;
    for (;;) {
        std::uint32_t number = 0;
        for (; isDigit(*at); ++at) number = number * 10 + static_cast<std::uint32_t>(*at - '0');
        address = address * 256 + number;
        if (*at != '.') break;
        if (!*++at) break;
    }
    if (*at == '\0') {
        *out = VisitorAddress{0, kIpv4Mapped | address};
        return address != 0;
    }
    if (*field != '[' && *at != ':' && !std::strchr(at, ':')) return false;
    const char* text = field;
    const char* end = at + std::strlen(at);
    if (*text == '[') {
        if (end[-1] != ']') return false;
        ++text;
        --end;
    }
    if (!readIpv6(text, end, out)) return false;
    if (out->high == 0 && (out->low >> 32) == 0xFFFF) return (out->low & 0xFFFFFFFFull) != 0;
    return !isFree(*out);
}

// The entry of the folded date text, or -1.
int findHeldDate(const VisitorSets& sets, const char* folded, std::uint32_t length) {
    for (int k = 0; k < sets.dateCount; ++k)
        if (sets.dates[k].length == length && std::memcmp(sets.dates[k].date, folded, length) == 0) return k;
    return -1;
}

// A row's date text folded and cut as visitorDate keeps it, into `folded` (kKeyBytes).
std::uint32_t foldDate(const char* date, char* folded) {
    std::uint32_t length = 0;
    for (; date[length] && length < static_cast<std::uint32_t>(kKeyLimit); ++length)
        folded[length] = static_cast<char>(foldedAt(date, length));
    folded[length] = '\0';
    return length;
}

}  // namespace

bool makeSiblingState(const FilterState& state, FilterState* sibling) {
    *sibling = FilterState{};
    std::memcpy(sibling->extensionMask, state.extensionMask, sizeof sibling->extensionMask);
    sibling->ignoreList = state.ignoreList;
    sibling->siteUrl = state.siteUrl;
    sibling->robotList = state.robotList;
    sibling->detailed = state.detailed;
    sibling->visitorPageAhead = state.visitorPageAhead;
    if (!state.visitors) return true;
    return createVisitorTable(sibling, state.visitors->capacity, state.visitors->held);
}

int mergeVisitorDate(FilterState* into, const FilterState& from, const char* date) {
    VisitorSets* sets = into->visitors;
    const VisitorSets* source = from.visitors;
    if (!sets || !source) return 0;
    char folded[kKeyBytes];
    const std::uint32_t length = foldDate(date, folded);
    const int sourceEntry = findHeldDate(*source, folded, length);
    if (sourceEntry < 0) return 0;
    int entry = findHeldDate(*sets, folded, length);
    const bool added = entry < 0;
    if (added) {
        std::memcpy(sets->currentDate, folded, length + 1);
        sets->currentDateLength = length;
        entry = holdCurrentDate(*sets);
        sets->currentDateEntry = kDateUnheld;
        sets->currentDateLength = 0;
        sets->currentDate[0] = '\0';
        if (entry == kDateNotShown) return 0;
    }
    const VisitorDate& visitors = source->dates[sourceEntry];
    VisitorDate& merged = sets->dates[entry];
    for (std::uint32_t slot = 0; slot < visitors.slotCount && merged.count < sets->capacity; ++slot) {
        const VisitorAddress& address = visitors.slots[slot];
        if (isFree(address) || isCounted(merged, address)) continue;
        if (!roomForVisitor(*sets, merged)) break;
        std::uint32_t at = slotOf(address, merged.slotCount);
        while (!isFree(merged.slots[at])) at = (at + 1) & (merged.slotCount - 1);
        merged.slots[at] = address;
        ++merged.count;
    }
    return added ? 2 : 1;
}

long visitorCountOf(const FilterState& state, const char* date) {
    if (!state.visitors) return -1;
    char folded[kKeyBytes];
    const int entry = findHeldDate(*state.visitors, folded, foldDate(date, folded));
    return entry < 0 ? -1 : static_cast<long>(state.visitors->dates[entry].count);
}

std::uint64_t visitorDateHolds(const FilterState& state) { return state.visitors ? state.visitors->holds : 0; }

std::uint64_t visitorsCounted(const FilterState& state) { return state.visitors ? state.visitors->counted : 0; }

bool emptyVisitorTable(FilterState* state) {
    if (!state->visitors) return true;
    return createVisitorTable(state, state->visitors->capacity, state->visitors->held);
}

void releaseFilterState(FilterState* state) {
    releaseVisitorTable(state);
    std::free(state->prepared);
    std::free(state->preparedMask);
    *state = FilterState{};
}

bool createVisitorTable(FilterState* state, std::uint32_t capacity, int datesHeld) {
    releaseVisitorTable(state);
    if (datesHeld < 1) return false;
    VisitorSets* sets = static_cast<VisitorSets*>(std::calloc(1, sizeof(VisitorSets)));
    VisitorDate* dates = static_cast<VisitorDate*>(std::calloc(static_cast<std::size_t>(datesHeld), sizeof(VisitorDate)));
    if (!sets || !dates) {
        std::free(sets);
        std::free(dates);
        return false;
    }
    sets->dates = dates;
    sets->held = datesHeld;
    sets->capacity = capacity;
    sets->currentDateEntry = kDateUnheld;
    state->visitors = sets;
    return true;
}

void releaseVisitorTable(FilterState* state) {
    VisitorSets* sets = state->visitors;
    if (!sets) return;
    for (int k = 0; k < sets->dateCount; ++k) std::free(sets->dates[k].slots);
    std::free(sets->dates);
    std::free(sets);
    state->visitors = nullptr;
}

int addBytes(char* field, FilterState* state) {
    const char* at = field;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    std::uint64_t value = 0;
    for (; isDigit(*at); ++at) value = value * 10 + static_cast<std::uint64_t>(*at - '0');
    state->byteTotal += negative ? 0 - value : value;
    field[0] = '\0';
    return 1;
}

int isDigitLead(char* field, FilterState*) { return isDigit(field[0]) ? 1 : 0; }

int visitorDate(char* field, FilterState* state) {
    int dashes = 0;
    std::size_t length = 0;
    // Lines of one date mostly follow each other: while the text folds to the
    // date in hand, that date stays.
    // A scan without the sets still tells dates from other texts.
    VisitorSets* sets = state->visitors;
    const char* current = sets ? sets->currentDate : "";
    bool same = sets != nullptr;
    for (; field[length]; ++length) {
        dashes += field[length] == '-';
        same = same && length < kKeyLimit && foldedAt(field, length) == static_cast<unsigned char>(current[length]);
    }
    if (dashes != 2) return 0;
    if (!sets) return 1;
    if (length > kKeyLimit) length = kKeyLimit;
    if (same && length == sets->currentDateLength) return 1;
    for (std::size_t i = 0; i < length; ++i) sets->currentDate[i] = static_cast<char>(foldedAt(field, i));
    sets->currentDate[length] = '\0';
    sets->currentDateLength = static_cast<std::uint32_t>(length);
    sets->currentDateEntry = kDateUnheld;
    for (int k = 0; k < sets->dateCount; ++k) {
        const VisitorDate& date = sets->dates[k];
        if (date.length == length && std::memcmp(date.date, sets->currentDate, length) == 0) {
            sets->currentDateEntry = k;
            break;
        }
    }
    return 1;
}

int hourOfTime(char* field, FilterState*) {
    int digits = 0;
    while (digits < kHourDigitsRead && isDigit(field[digits])) ++digits;
    field[digits] = '\0';
    return digits == kHourDigits ? 1 : 0;
}

bool matchesExtensionMask(const char* text, const char* mask) {
    PreparedMask prepared;
    prepareMask(mask, prepared);
    return matchesPreparedMask(text, std::strlen(text), prepared);
}

int refererFilter(char* field, FilterState* state) {
    cutAtQuery(field);
    if (startsWithStar(state->extensionMask)) return 1;
    return matchesStateMask(field, std::strlen(field), *state) ? 1 : 0;
}

int pageUrlFilter(char* field, FilterState* state) {
    if (!field[0]) return 0;
    std::size_t length = 0;
    if (cutQueryAndFindPattern(*state, field, state->ignoreList, &length)) return 0;
    if (startsWithStar(state->extensionMask)) return 1;
    if (field[0] == '-' && field[1] == '\0') return 0;
    return matchesStateMask(field, length, *state) ? 1 : 0;
}

int newVisitorIp(char* field, FilterState* state) {
    VisitorAddress address;
    const bool valid = readVisitorAddress(field, &address);
    field[0] = '\0';
    VisitorSets* sets = state->visitors;
    if (!valid || !sets || sets->capacity == 0) return 0;
    // What is counted already, or can no longer be, is known before the URL
    // is looked at: most lines end here, without the page test.
    const int entry = sets->currentDateEntry;
    if (entry == kDateNotShown) return 0;
    if (entry >= 0) {
        const VisitorDate& date = sets->dates[entry];
        if (date.count >= sets->capacity || isCounted(date, address)) return 0;
    }
    if (!state->visitorPageAhead) return countVisitor(*sets, address);
    sets->pendingVisitor = address;
    sets->pending = true;
    return 1;
}

int visitedPage(char* field, FilterState* state) {
    VisitorSets* sets = state->visitors;
    const bool pending = sets && sets->pending;
    if (sets) sets->pending = false;
    if (pageUrlFilter(field, state) < 1) return 0;
    field[0] = '\0';
    return pending ? countVisitor(*sets, sets->pendingVisitor) : 1;
}

int typeUrlFilter(char* field, FilterState* state) {
    if (pageUrlFilter(field, state) < 1) return 0;
    if (!state->detailed) std::strcpy(field, "X");
    return 1;
}

int externalReferer(char* field, FilterState* state) {
    if (state->siteUrlLength < 0) state->siteUrlLength = static_cast<int>(std::strlen(state->siteUrl));
    if (!field[0]) return 0;
    cutAtQuery(field);
    if (state->detailed) return 1;
    const std::size_t length = static_cast<std::size_t>(state->siteUrlLength);
    if (std::strlen(field) >= length && equalFoldedN(field, state->siteUrl, length)) return 0;
    return 1;
}

const char* matchesAnyPattern(const char* text, const char* list) {
    if (!text || !list || !text[0] || !list[0]) return nullptr;
    return findAnyPatternInTurn(text, list);
}

namespace {

// One rule of the user-agent families: agents holding one of the markers
// belong to the family; null markers stand for the robot list.
struct AgentFamilyRule {
    const char* markers;
    const char* family;
};

constexpr AgentFamilyRule kAgentFamilies[] = {
    {"curl/", "curl"},
    {"wget/", "Wget"},
    {nullptr, "Robot"},
    {"edg/;edge/;edga/;edgios/", "Edge"},
    {"opr/;opera", "Opera"},
    {"chrome/;crios/;chromium/", "Chrome"},
    {"safari/", "Safari"},
    {"firefox/;fxios/", "Firefox"},
    {"msie;trident/", "Internet Explorer"},
};

}  // namespace

const char* agentFamilyOf(const char* agent, const char* robots) {
    for (const AgentFamilyRule& rule : kAgentFamilies)
        if (matchesAnyPattern(agent, rule.markers ? rule.markers : robots)) return rule.family;
    return "Other";
}

int robotAgent(char* field, FilterState* state) { return matchesAnyPattern(field, state->robotList) != nullptr; }

int agentFamily(char* field, FilterState* state) {
    const char* family = agentFamilyOf(field, state->robotList);
    std::memmove(field, family, std::strlen(family) + 1);
    return 1;
}
