// The response head of every answer, and the page frame around reports,
// Preferences and the deletion buttons: the styled HTML head, the include files, the action menu with the
// visitor's hidden credential fields or the login block, and the foot bar with
// the elapsed time, product line and date.
#pragma once

#include <cstdint>

#include "front/period.h"

struct PageChoice;

// Writes the head of an answer: the status line "HTTP/1.0 200 OK" for an
// "nph-" program only (any other answers in the CGI form and its server writes
// the status line), the Content-Type `contentType`, the security headers (no
// Referer sent on, no type sniffing, no caching, and a Content-Security-Policy that allows no script,
// no plugin object and no <base>) and the blank line. HTML:ScriptSources, when
// set, takes the place of 'none' in the policy's script-src; a value that could
// end the directive or the header line (a ';', ',' or any control character)
// is ignored and leaves 'none'. A non-empty `fileName` (made only of
// characters a quoted file name holds as they are: makeExportFileName's) adds
// a Content-Disposition that saves the answer as that file. Every answer
// begins with this head.
void writeResponseHead(const char* contentType, const char* fileName = "");

// What the foot takes from the head.
struct OpenPage {
    bool showsTime;          // the foot shows the time since bodyStart
    std::uint32_t bodyStart;  // tick count when the head was complete
    bool mainOpen = false;    // the modern menu bar opened the page's main part, which the foot closes
};

extern const char* const kProductVersion;  // the version the foot names

// Writes the HTML head and the top include file: a page's beginning without
// the response head and the menu form, as a report written for a file begins;
// with HTML:Theme=modern the modern page's (page/modern_frame.h), as the menu
// and the foot below are too.
// The title is written escaped. An include file is copied as it stands unless
// it is one of the program's own files (platform/own_files.h), which a box
// with the reason stands in for, as for one that cannot be opened.
void writeDocumentHead();

// Writes the response head, HTML head, top include file and the menu form:
// the rows of kPages, `page`'s option marked, then the request's period (the
// period choice with HTML:PeriodChoice, else its hidden fields), then the
// hidden credential fields when program.loggedIn, else the login block.
OpenPage writePageHeader(const PageChoice& page);

// Writes the menu's options: the rows of kPages whose switch is on, `page`'s
// option marked, the FileType options in the referers row's place.
void writeMenuOptions(const PageChoice& page);

constexpr int kLoginNoticesMax = 3;  // lines above the login block at most

// Fills `texts` (kLoginNoticesMax entries) with the lines the login block
// states above itself for this request, in their order; returns how many.
int loginNotices(const char** texts);

// Copies the top (incTop) or the bottom (incBotom) include file into the page
// as writeDocumentHead describes; nothing when the setting is empty.
void writeIncludeFile(bool top);

// What the foot shows: the time the body took ("&nbsp;" when the page shows
// none) and the date and time of day.
struct FootTexts {
    char elapsed[64];
    char date[96];
};
FootTexts footTexts(const OpenPage& open);

// Writes the foot bar (the elapsed time when the page shows it, else "&nbsp;"),
// the bottom include file and the closing tags.
void writePageFooter(const OpenPage& open);

// Writes the hidden Login and Password fields that carry the visitor on: the
// request's Login, escaped, and the page token; no line end.
void writeCredentialFields();

// Writes the period's bounds as hidden From and To fields, for a form that
// carries the period along; nothing for a bound that is not set; no line end.
void writePeriodFields(const RequestPeriod& period);

// Writes the period choice: on a line of its own the From and To date fields,
// holding the period's bounds, and the presets (kPeriodPresets) as the Period choice.
void writePeriodChoice(const RequestPeriod& period);
