// The per-date visitor sets, their address parser, their filters and their merge for the scan on threads.
#include "scan/visitors.h"

#include <cstdlib>
#include <cstring>

#include "platform/char_classes.h"
#include "platform/text.h"
#include "scan/cleared_memory.h"
#include "scan/filters.h"
#include "scan/tally.h"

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
    sibling->context = state.context;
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
