// Case-insensitive substring search, shared by request parsing, the field
// filters and the Preferences save.
#pragma once

#include <cstddef>

// The first position in `text` where `pattern` occurs under the system's
// case-insensitive comparison, or null. An empty text, or a pattern longer than
// the text, gives null. Neither text is changed; nothing is allocated.
const char* containsNoCase(const char* text, const char* pattern);

// The same over a text of known length that need not be terminated.
const char* containsNoCaseN(const char* text, std::size_t length, const char* pattern);
