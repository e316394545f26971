// The system's text comparison for single-byte windows-1251 text: case folding
// of ASCII and Cyrillic letters (a byte at a time or eight at once), the
// collation order that names, keys and report rows are sorted by, and the
// case-insensitive substring search. Two texts compare equal exactly when they
// are equal byte for byte after foldByte, so the fold can also drive hashing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// foldByte and collationWeight of every byte, for byte loops that fold inline.
extern const std::array<unsigned char, 256> kFoldTable;
extern const std::array<unsigned char, 256> kWeightTable;

// The case partner used for comparison: upper-case letters map to lower case,
// every other byte to itself. Below 0x80 only A-Z change (to a-z), so a word
// of ASCII bytes can be folded at once.
inline unsigned char foldByte(unsigned char c) { return kFoldTable[c]; }

// The folded byte text[i].
inline unsigned char foldedAt(const char* text, std::size_t i) { return foldByte(static_cast<unsigned char>(text[i])); }

// Whether the n bytes at a and at b are equal after folding; terminators are
// compared as bytes like any other.
inline bool equalFoldedN(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

constexpr std::uint64_t kWordHighBits = 0x8080808080808080ull;  // the top bit of each of eight bytes

// Eight ASCII bytes in one word (no high bit set) folded at once, as only A-Z
// change there.
inline std::uint64_t foldAsciiWord(std::uint64_t word) {
    // A byte's high bit in `fromA` is set from 'A' on, in `pastZ` past 'Z'.
    const std::uint64_t fromA = word + 0x3F3F3F3F3F3F3F3Full;
    const std::uint64_t pastZ = word + 0x2525252525252525ull;
    return word | ((fromA & ~pastZ & kWordHighBits) >> 2);
}

// Eight bytes from `at` (no alignment needed) folded into one word, the first
// in the lowest byte: ASCII words at once, others byte by byte.
inline std::uint64_t foldWord(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if (!(word & kWordHighBits)) return foldAsciiWord(word);
    std::uint64_t folded = 0;
    for (int i = 0; i < 8; ++i)
        folded |= static_cast<std::uint64_t>(foldByte(static_cast<unsigned char>(at[i]))) << (8 * i);
    return folded;
}

// The collation weight of a byte: control characters, then space and the other
// punctuation and symbols, the code page's own among them (in byte order),
// digits, Latin letters, the Russian alphabet with Ё right after Е, then the
// other letters and bytes (by folded byte). Bytes with equal weight are exactly
// those with equal foldByte.
inline unsigned char collationWeight(unsigned char c) { return kWeightTable[c]; }

// <0, 0 or >0 as a sorts before, equal to or after b; a prefix sorts first.
int compareNoCase(const char* a, const char* b);

// The same over the first n characters of each (shorter texts end early).
int compareNoCaseN(const char* a, const char* b, std::size_t n);

inline bool equalNoCase(const char* a, const char* b) { return compareNoCase(a, b) == 0; }

// The first position in `text` (`length` bytes, need not be terminated) where
// the `patternLength` bytes of `pattern` occur under the case-insensitive
// comparison, or null. An empty text, or a pattern longer than the text, gives
// null; an empty pattern gives `text`. Nothing is changed or allocated.
const char* findNoCase(const char* text, std::size_t length, const char* pattern, std::size_t patternLength);

// The same for a terminated pattern, over a text of known length.
const char* containsNoCaseN(const char* text, std::size_t length, const char* pattern);

// The same for two terminated texts.
const char* containsNoCase(const char* text, const char* pattern);

constexpr int kUtf8CharBytesMax = 3;  // a windows-1251 character in UTF-8 takes at most 3 bytes

// Writes the UTF-8 form of the windows-1251 byte `c` into `out` (at least
// kUtf8CharBytesMax bytes, not terminated) and returns its length. Every byte
// has one: 0x98, which the code page leaves unassigned, becomes U+0098.
int utf8FromWindows1251(unsigned char c, char* out);

// Whether `text` is well-formed UTF-8 throughout: no stray continuation byte,
// no sequence cut short, no overlong form, no surrogate, nothing above
// U+10FFFF. ASCII text (and the empty text) is.
bool isUtf8Text(const char* text);

// Copies `text` into `out` (size bytes, terminated) in UTF-8: a text that is
// well-formed UTF-8 as it stands, any other each byte read as windows-1251.
// Either way it is cut at a whole character to fit. Returns the length.
int utf8FromLogText(const char* text, char* out, int size);

// The same, every byte read as windows-1251 whatever the text holds: the
// settings file's own texts when the file is windows-1251, so that the way
// back (windows1251FromUtf8Text) gives the same bytes.
int utf8FromWindows1251Text(const char* text, char* out, int size);

// Writes the windows-1251 form of the UTF-8 `text` into `out` (size bytes,
// terminated; strlen(text) + 1 always suffice). False, with `out` empty, when
// the text is no well-formed UTF-8, holds a character windows-1251 has no byte
// for, or does not fit: nothing is dropped or replaced.
bool windows1251FromUtf8Text(const char* text, char* out, int size);

// Whether `url`, written as an href, is a link a visitor may follow: a URL with
// no scheme (relative, or from '/') or with the scheme http or https. It is
// judged as a browser reads an href: leading spaces and control characters are
// passed over, tab, CR and LF dropped anywhere, letter case ignored; a ':'
// before the first '/', '?' or '#' opens a scheme. Anything else (javascript:,
// data:, vbscript: in any spelling) is no link and is shown as text.
bool isLinkableUrl(const char* url);
