#include "front/search.h"

#include <cstring>

#include "platform/text.h"

const char* containsNoCaseN(const char* text, std::size_t length, const char* pattern) {
    const std::size_t patternLength = std::strlen(pattern);
    if (length == 0 || patternLength > length) return nullptr;
    if (patternLength == 0) return text;
    // Compare folded bytes directly: equality under the comparison is equality
    // after folding, and the first pattern byte is a cheap filter.
    const unsigned char first = foldByte(static_cast<unsigned char>(pattern[0]));
    const std::size_t last = length - patternLength;
    for (std::size_t at = 0; at <= last; ++at) {
        if (foldByte(static_cast<unsigned char>(text[at])) != first) continue;
        std::size_t k = 1;
        while (k < patternLength &&
               foldByte(static_cast<unsigned char>(text[at + k])) ==
                   foldByte(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k == patternLength) return text + at;
    }
    return nullptr;
}

const char* containsNoCase(const char* text, const char* pattern) {
    return containsNoCaseN(text, std::strlen(text), pattern);
}
