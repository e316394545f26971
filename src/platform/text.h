// The system's text comparison for single-byte windows-1251 text: case folding
// of ASCII and Cyrillic letters, and the collation order that names, keys and
// report rows are sorted by. Two texts compare equal exactly when they are equal
// byte for byte after foldByte, so the fold can also drive hashing.
#pragma once

#include <array>
#include <cstddef>

// foldByte and collationWeight of every byte, for byte loops that fold inline.
extern const std::array<unsigned char, 256> kFoldTable;
extern const std::array<unsigned char, 256> kWeightTable;

// The case partner used for comparison: upper-case letters map to lower case,
// every other byte to itself. Below 0x80 only A-Z change (to a-z), so a word
// of ASCII bytes can be folded at once.
inline unsigned char foldByte(unsigned char c) { return kFoldTable[c]; }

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
