// What the report bodies share: the guard every report begins with and the
// room for the site's address once escaped.
#pragma once

#include "front/settings.h"
#include "scan/tally.h"

// siteUrl with every character escaped to the longest entity, "&quot;".
constexpr int kEscapedSiteUrlBytes = (kSiteUrlLimit + 1) * 6;

// A report runs only on an allocated tally table of at least 4 rows.
inline bool tallyTableUsable() { return tallyTable.rows && tallyTable.capacity >= 4; }
