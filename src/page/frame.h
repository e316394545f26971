// The page frame around reports, Preferences and the deletion buttons: the HTTP
// head, the styled HTML head, the include files, the action menu with the
// visitor's hidden credential fields or the login block, and the foot bar with
// the elapsed time, product line and date.
#pragma once

#include <cstdint>

// Tick count taken when the page head was complete; 0: the foot shows no time.
extern std::uint32_t pageTimer;

extern const char* const productVersion;

// Writes the response head, HTML head, top include file and menu form, then
// starts pageTimer.
void writePageHeader();

// Two menu options (plain and detailed referers) for each FileType entry.
void writeRefererOptions();

// Writes the foot bar, the bottom include file and the closing tags.
void writePageFooter();

// Copies incTop (top) or incBotom into the page byte for byte, up to the size
// the file had when it was opened, through a fixed buffer; a missing file, or
// one that is not a regular file, gives the not-found box with the reason.
void writeIncludeFile(bool top);
