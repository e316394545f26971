// The log deletion pages for an admin: 0 the two-frame page, whose top frame
// is addressed with a short-lived frame token; 1 the button bar with the
// hoster's pages and the Delete Log button; 2 deleting every log file the mask
// matches in its folder and reporting each outcome. Only regular files and
// links are deleted (a link as itself), and never the program's own files:
// the settings file, every file named after it with a '.' behind, and the
// program itself.
#pragma once

// Writes deletion page 0, 1 or 2, the whole response. The caller has checked
// that the visitor is an admin and the page is one of these; no tally table is
// needed. Page 2 restarts the log file enumeration and leaves it closed.
void serveDeletionPage(int page);
