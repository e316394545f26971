// The response head of every answer, and the page frame around reports,
// Preferences and the deletion buttons: the styled HTML head, the include files, the action menu with the
// visitor's hidden credential fields or the login block, and the foot bar with
// the elapsed time, product line and date.
#pragma once

#include <cstdint>

// Tick count taken when the page head was complete; 0: the foot shows no time.
extern std::uint32_t pageTimer;

extern const char* const productVersion;

// Writes the head of an answer: the status line "HTTP/1.0 200 OK" for an
// "nph-" program only (any other answers in the CGI form and its server writes
// the status line), the Content-Type `contentType`, the security headers (no
// Referer sent on, no type sniffing, no caching, and a Content-Security-Policy that allows no script,
// no plugin object and no <base>) and the blank line. HTML:ScriptSources, when
// set, takes the place of 'none' in the policy's script-src; a value that could
// end the directive or the header line (a ';', ',' or any control character)
// is ignored and leaves 'none'. Every answer begins with this head.
void writeResponseHead(const char* contentType);

// The Content-Type of the framed pages and the deletion pages.
extern const char* const kPageContentType;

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
