// Case folding, collation and case-insensitive search of windows-1251 text over tables built at compile time.
#include "platform/text.h"

#include <array>
#include <cstring>

namespace {

using ByteTable = std::array<unsigned char, 256>;

// Upper- and lower-case partners outside ASCII and the Russian block А-Я/а-я.
constexpr unsigned char kCyrillicPairs[][2] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
    {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
    {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

constexpr unsigned char kLowerYo = 0xB8;    // ё, sorted right after е
constexpr unsigned char kLowerYe = 0xE5;    // е
constexpr unsigned char kMicroSign = 0xB5;  // µ, a letter without a partner
constexpr unsigned char kUnassigned = 0x98; // the code page's one unused byte

constexpr ByteTable buildFoldTable() {
    ByteTable fold{};
    for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDF; ++c) fold[c] = static_cast<unsigned char>(c + 0x20);
    for (const auto& pair : kCyrillicPairs) fold[pair[0]] = pair[1];
    return fold;
}

constexpr ByteTable kFold = buildFoldTable();

// Groups of the collation order, lowest first.
enum CollationGroup : int {
    kGroupControl,
    kGroupSymbol,
    kGroupDigit,
    kGroupLatin,
    kGroupRussian,
    kGroupOther,
};

// The Cyrillic letters outside the Russian alphabet, µ, and the unused byte.
constexpr bool isOtherLetterOrByte(unsigned char c) {
    if (c == kMicroSign || c == kUnassigned) return true;
    for (const auto& pair : kCyrillicPairs)
        if ((c == pair[0] || c == pair[1]) && pair[1] != kLowerYo) return true;
    return false;
}

// Orders every byte: group first, then a position inside the group that is equal
// for case partners. Ё gets the odd slot right after Е in the Russian alphabet.
constexpr int sortKey(unsigned char c) {
    const unsigned char f = kFold[c];
    int group;
    int position = f;
    if (c < 0x20 || c == 0x7F) {
        group = kGroupControl;
    } else if (c >= '0' && c <= '9') {
        group = kGroupDigit;
    } else if (f >= 'a' && f <= 'z') {
        group = kGroupLatin;
    } else if (f >= 0xE0 || f == kLowerYo) {
        group = kGroupRussian;
        position = f == kLowerYo ? (kLowerYe - 0xE0) * 2 + 1 : (f - 0xE0) * 2;
    } else if (isOtherLetterOrByte(c)) {
        group = kGroupOther;
    } else {
        group = kGroupSymbol;  // ASCII punctuation and the code page's symbols
    }
    return group * 512 + position;
}

// A byte's weight is the number of distinct sort keys below its own, so the
// weights are dense and equal exactly for case partners.
// Each key is worked out once, which keeps the build within every compiler's
// compile-time step limit.
constexpr ByteTable buildWeightTable() {
    int keys[256] = {};
    for (int c = 0; c < 256; ++c) keys[c] = sortKey(static_cast<unsigned char>(c));
    ByteTable weight{};
    for (int c = 0; c < 256; ++c) {
        int below = 0;
        for (int d = 0; d < 256; ++d)
            if (keys[d] < keys[c] && kFold[d] == d) ++below;
        weight[c] = static_cast<unsigned char>(below);
    }
    return weight;
}

constexpr ByteTable kWeight = buildWeightTable();

static_assert(kWeight[0] == 0, "the terminator must sort below every character, so a prefix sorts first");
static_assert(kWeight[' '] > kWeight[0x7F] && kWeight['0'] > kWeight['~'] && kWeight['a'] > kWeight['9']);
static_assert(kWeight[0xE0] > kWeight['z'] && kWeight[0xE5] < kWeight[0xB8] && kWeight[0xB8] < kWeight[0xE6]);
static_assert(kWeight[0xFF] < kWeight[0x90]);

constexpr bool foldsOnlyAsciiLetters() {
    for (int c = 0; c < 0x80; ++c)
        if (kFold[c] != (c >= 'A' && c <= 'Z' ? c + 0x20 : c)) return false;
    return true;
}
static_assert(foldsOnlyAsciiLetters(), "below 0x80 only A-Z fold, so ASCII words fold at once");

// Bytes that no other byte folds alike: memchr finds every form of them.
constexpr std::array<bool, 256> buildAloneTable() {
    std::array<bool, 256> alone{};
    for (int c = 0; c < 256; ++c) {
        int forms = 0;
        for (int d = 0; d < 256; ++d) forms += kFold[d] == kFold[c];
        alone[c] = forms == 1;
    }
    return alone;
}

constexpr std::array<bool, 256> kAlone = buildAloneTable();
static_assert(kAlone['/'] && !kAlone['a'] && !kAlone['A'] && !kAlone[0xB8]);

}  // namespace

const ByteTable kFoldTable = kFold;
const ByteTable kWeightTable = kWeight;

int compareNoCase(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        const int difference = kWeight[*p] - kWeight[*q];
        if (difference != 0 || *p == 0) return difference;
    }
}

int compareNoCaseN(const char* a, const char* b, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++p, ++q) {
        const int difference = kWeight[*p] - kWeight[*q];
        if (difference != 0 || *p == 0) return difference;
    }
    return 0;
}

const char* findNoCase(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
    if (length == 0 || patternLength > length) return nullptr;
    if (patternLength == 0) return text;
    // Equality under the comparison is equality after folding; candidates for
    // a first byte without a case partner come from memchr.
    const unsigned char first = static_cast<unsigned char>(pattern[0]);
    const bool alone = kAlone[first];
    const unsigned char foldedFirst = kFold[first];
    const char* last = text + (length - patternLength);
    for (const char* at = text; at <= last; ++at) {
        if (alone) {
            at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
            if (!at) return nullptr;
        } else if (kFold[static_cast<unsigned char>(*at)] != foldedFirst) {
            continue;
        }
        if (equalFoldedN(at + 1, pattern + 1, patternLength - 1)) return at;
    }
    return nullptr;
}

const char* containsNoCaseN(const char* text, std::size_t length, const char* pattern) {
    return findNoCase(text, length, pattern, std::strlen(pattern));
}

const char* containsNoCase(const char* text, const char* pattern) {
    return containsNoCaseN(text, std::strlen(text), pattern);
}

namespace {

// The characters of the bytes 0x80 to 0xBF; 0xC0 to 0xFF run from U+0410 in order.
const std::uint16_t kWindows1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

}  // namespace

int utf8FromWindows1251(unsigned char c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    const unsigned code = c >= 0xC0 ? 0x0410u + (c - 0xC0u) : kWindows1251High[c - 0x80];
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when
// none begins there. Each lead byte admits only the second bytes that give a
// shortest form, no surrogate and nothing above U+10FFFF.
int utf8SequenceLength(const unsigned char* at) {
    const unsigned char lead = at[0];
    if (lead < 0x80) return 1;
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at[1] < low || at[1] > high) return 0;
    // A terminator ends the text before a missing byte: it is no continuation.
    for (int i = 2; i < length; ++i)
        if ((at[i] & 0xC0) != 0x80) return 0;
    return length;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
std::uint32_t utf8CodePoint(const unsigned char* at, int length) {
    if (length == 1) return at[0];
    std::uint32_t code = at[0] & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) code = code << 6 | (at[i] & 0x3Fu);
    return code;
}

// The windows-1251 byte of `code`, or 0 when the code page has none (U+0000
// never reaches here: it ends a text).
unsigned char windows1251Byte(std::uint32_t code) {
    if (code < 0x80) return static_cast<unsigned char>(code);
    if (code >= 0x0410 && code <= 0x044F) return static_cast<unsigned char>(0xC0 + (code - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (kWindows1251High[i] == code) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

}  // namespace

bool isUtf8Text(const char* text) {
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at;) {
        const int length = utf8SequenceLength(at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

int utf8FromWindows1251Text(const char* text, char* out, int size) {
    if (size < 1) return 0;
    int used = 0;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
        char character[kUtf8CharBytesMax];
        const int length = utf8FromWindows1251(*at, character);
        if (used + length > size - 1) break;
        std::memcpy(out + used, character, static_cast<std::size_t>(length));
        used += length;
    }
    out[used] = '\0';
    return used;
}

int utf8FromLogText(const char* text, char* out, int size) {
    if (!isUtf8Text(text)) return utf8FromWindows1251Text(text, out, size);
    if (size < 1) return 0;
    int used = 0;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at;) {
        const int length = utf8SequenceLength(at);
        if (used + length > size - 1) break;
        std::memcpy(out + used, at, static_cast<std::size_t>(length));
        used += length;
        at += length;
    }
    out[used] = '\0';
    return used;
}

bool windows1251FromUtf8Text(const char* text, char* out, int size) {
    if (size < 1) return false;
    int used = 0;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at;) {
        const int length = utf8SequenceLength(at);
        const unsigned char byte = length > 0 ? windows1251Byte(utf8CodePoint(at, length)) : 0;
        if (byte == 0 || used + 1 > size - 1) {
            out[0] = '\0';
            return false;
        }
        out[used++] = static_cast<char>(byte);
        at += length;
    }
    out[used] = '\0';
    return true;
}

bool isLinkableUrl(const char* url) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(url);
    while (*at != '\0' && *at <= ' ') ++at;
    // The scheme as the browser sees it: tab, CR and LF never count.
    char scheme[8];
    std::size_t length = 0;
    for (; *at != '\0'; ++at) {
        const unsigned char c = *at;
        if (c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '/' || c == '?' || c == '#') return true;
        if (c == ':') break;
        // Browsers fold the scheme's ASCII letters only.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        if (length < sizeof scheme - 1) scheme[length] = lower;
        ++length;
    }
    if (*at == '\0') return true;
    if (length >= sizeof scheme) return false;
    scheme[length] = '\0';
    return std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
}
