#include "scan/filters.h"

#include <cstdlib>
#include <cstring>

#include "front/settings.h"
#include "platform/text.h"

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

// foldByte as a table: the filters fold every byte of every URL they test.
struct FoldTable {
    unsigned char fold[256];
    bool alone[256];  // no other byte folds to the same partner: memchr finds all its forms
};

const FoldTable& foldTable() {
    static const FoldTable table = [] {
        FoldTable built{};
        for (int c = 0; c < 256; ++c) built.fold[c] = foldByte(static_cast<unsigned char>(c));
        for (int c = 0; c < 256; ++c) {
            built.alone[c] = true;
            for (int d = 0; d < 256; ++d)
                if (d != c && built.fold[d] == built.fold[c]) built.alone[c] = false;
        }
        return built;
    }();
    return table;
}

// Equal over n characters after folding.
bool equalFoldedN(const char* a, const char* b, std::size_t n) {
    const unsigned char* fold = foldTable().fold;
    for (std::size_t i = 0; i < n; ++i)
        if (fold[static_cast<unsigned char>(a[i])] != fold[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

// The first position of the pattern in the text under the case-insensitive
// comparison (equal after folding), as containsNoCase finds it; null when
// there is none. Candidates for a first byte without a case partner come
// from memchr.
const char* findNoCase(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
    if (length == 0 || patternLength > length) return nullptr;
    if (patternLength == 0) return text;
    const FoldTable& table = foldTable();
    const unsigned char first = static_cast<unsigned char>(pattern[0]);
    const char* last = text + (length - patternLength);
    for (const char* at = text; at <= last; ++at) {
        if (table.alone[first]) {
            at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
            if (!at) return nullptr;
        } else if (table.fold[static_cast<unsigned char>(*at)] != table.fold[first]) {
            continue;
        }
        if (equalFoldedN(at + 1, pattern + 1, patternLength - 1)) return at;
    }
    return nullptr;
}

bool maskNamesPages() {
    const char* mask = filterState.extensionMask;
    return findNoCase(mask, std::strlen(mask), ".htm", 4) != nullptr;
}

std::uint32_t slotOf(std::uint32_t address) {
    // Fibonacci hashing spreads neighbouring addresses over the slots.
    return static_cast<std::uint32_t>((address * 0x9E3779B97F4A7C15ull) >> 32) &
           (filterState.visitorSlots - 1);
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
    // At most half the slots are ever in use, so probes stay short.
    std::uint32_t slots = 16;
    while (slots / 2 < capacity) slots *= 2;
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
    std::uint32_t value = 0;
    for (; isDigit(*at); ++at) value = value * 10 + static_cast<std::uint32_t>(*at - '0');
    filterState.byteTotal += negative ? 0u - value : value;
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
    const char* extension = std::strrchr(text, '.');
    if (!extension) {
        if (maskNamesPages()) return true;
        if (length == 0) return false;
        extension = text;
    }
    const std::size_t extensionLength = std::strlen(extension);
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
    cutAtQuery(field);
    if (matchesAnyPattern(field, settings.IgnoreUrl)) return 0;
    if (startsWithStar(filterState.extensionMask)) return 1;
    if (std::strcmp(field, "-") == 0) return 0;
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
    std::uint32_t slot = slotOf(address);
    for (; slots[slot].generation == filterState.visitorGeneration; slot = (slot + 1) & mask)
        if (slots[slot].address == address) return 0;
    if (filterState.visitorCount >= filterState.visitorCapacity) return 0;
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
