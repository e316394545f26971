// The pattern lists' searches, the one entry at a time and the chunked one over a field buffer, and the prepared extension masks.
#include "scan/patterns.h"

#include <cstdint>
#include <cstdlib>

#include "platform/text.h"
#include "scan/byte_lanes.h"
#include "scan/fields.h"

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

bool matchesStateMask(const char* text, std::size_t length, FilterState& state) {
    const PreparedMask* prepared = preparedMaskOf(state);
    return prepared ? matchesPreparedMask(text, length, *prepared) : matchesExtensionMask(text, state.extensionMask);
}

bool matchesExtensionMask(const char* text, const char* mask) {
    PreparedMask prepared;
    prepareMask(mask, prepared);
    return matchesPreparedMask(text, std::strlen(text), prepared);
}

const char* matchesAnyPattern(const char* text, const char* list) {
    if (!text || !list || !text[0] || !list[0]) return nullptr;
    return findAnyPatternInTurn(text, list);
}
