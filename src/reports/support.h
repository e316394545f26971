// What the report bodies share: the guard every report begins with and the
// size of a key text once escaped for the page.
#pragma once

#include "scan/tally.h"

// The longest escaped key: every character as "&quot;", plus the terminator.
constexpr int kEscapedKeyBytes = kKeyBytes * 6;

// A report runs only on an allocated tally table of at least 4 rows.
inline bool tallyTableUsable() { return tallyTable.rows && tallyTable.capacity >= 4; }
