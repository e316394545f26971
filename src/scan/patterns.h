// The tests of a text against ';'-separated lists: the first entry of a list
// that occurs in a text (the ignore list, the robot markers, the agent
// families), with the chunked search the scan runs over a URL's field buffer,
// and the extension test of page and referer URLs against an extension mask.
// What a list or mask is prepared into is kept in the scan's FilterState and
// used again while it stays the same.
#pragma once

#include <cstddef>
#include <cstring>

#include "scan/columns.h"

// Whether a URL (already cut at '?') has an extension that `mask` names: some
// entry ends with the text from the URL's last '.' on, letter case ignored. A
// URL that ends with '/' or has no '.' counts as a page: it is accepted when
// the mask contains ".htm". The mask is read up to kExtensionMaskLimit characters.
bool matchesExtensionMask(const char* text, const char* mask);

// The position in `text` of the first entry of the ';'-separated `list` (empty
// entries skipped) that occurs in it, letter case ignored, as containsNoCase
// finds it; null when none does or either text is null or empty. The first
// entry in list order wins, wherever another entry occurs.
const char* matchesAnyPattern(const char* text, const char* list);

// Cuts a URL at its '?'.
inline void cutAtQuery(char* field) {
    char* query = std::strchr(field, '?');
    if (query) *query = '\0';
}

// Cuts `field`, a whole FieldFilter buffer, at its '?' and tells whether an
// entry of `list` occurs in what is left, as matchesAnyPattern finds it; also
// leaves the length of the cut text in *length. The list is prepared in the
// state at its first test and again whenever it changes.
bool cutQueryAndFindPattern(FilterState& state, char* field, const char* list, std::size_t* length);

// matchesExtensionMask of the `length` bytes of `text` against the state's
// extensionMask, prepared in the state; a mask that cannot be kept is read as it stands.
bool matchesStateMask(const char* text, std::size_t length, FilterState& state);
