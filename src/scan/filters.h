// The field filters that shape each report's counts, the process-wide
// FilterState they share, the extension test of page and referer URLs, and the
// test of a text against a ';'-separated list of substrings. Filters follow the
// FieldFilter contract of scan/tally.h and never write into the page.
#pragma once

#include <cstdint>

#include "scan/tally.h"

constexpr int kExtensionMaskBytes = 512;                     // extensionMask, terminator included
constexpr int kExtensionMaskLimit = kExtensionMaskBytes - 1;

// A client address in 128 bits; an IPv4 address is held in its IPv6-mapped
// form (::ffff:a.b.c.d), so both spellings are one visitor. All zero marks a
// free slot: the unspecified address is never counted.
struct VisitorAddress {
    std::uint64_t high;
    std::uint64_t low;
};

// The visitors of one date whose row the report can still show.
struct VisitorDate {
    char date[kKeyBytes];     // the date text folded, cut as a row key is cut
    std::uint32_t length;     // its characters
    VisitorAddress* slots;    // open addressing, at most half full; null before the first address
    std::uint32_t slotCount;  // a power of two
    std::uint32_t count;      // addresses counted for the date
};

constexpr int kDateUnheld = -1;     // currentDateEntry: the date holds no entry yet
constexpr int kDateNotShown = -2;   // currentDateEntry: all the held dates sort after it; never shown

struct FilterState {
    char extensionMask[kExtensionMaskBytes] = {};  // ".asp;.htm;.html"-style list; "*..." takes all
    bool detailed = false;              // referers report: one table per file, own pages count
    std::uint64_t byteTotal = 0;        // bytes addBytes has summed (64-bit: a month passes 4 GB)
    // The unique-visitor report counts each date's addresses wherever its
    // lines stand, and keeps them only for the dates it can show: the
    // visitorDatesHeld greatest date texts (in row order) met so far. A date
    // that falls out of them has that many greater rows, so it is never shown.
    VisitorDate* visitorDates = nullptr;  // visitorDatesHeld entries; null: absent
    int visitorDatesHeld = 0;             // the dates a report shows
    int visitorDateCount = 0;             // entries in use
    std::uint32_t visitorCapacity = 0;    // addresses counted for one date at most
    char currentDate[kKeyBytes] = {};     // the date of the line in hand, folded and cut
    std::uint32_t currentDateLength = 0;
    int currentDateEntry = kDateUnheld;   // its entry in visitorDates, or kDateUnheld / kDateNotShown
    bool visitorPageAhead = false;        // a URL column follows the address: visitedPage records it
    bool visitorPending = false;          // newVisitorIp left pendingVisitor for visitedPage
    VisitorAddress pendingVisitor = {};   // the address of the line in hand, not yet counted
    int siteUrlLength = -1;             // length of siteUrl, taken at externalReferer's first call; -1 before
};

extern FilterState filterState;

// Puts FilterState back to its start values, releasing a visitor set (for tests).
void resetFilterState();

// Creates empty visitor sets for up to `datesHeld` dates of at most
// `capacity` addresses each; false when the memory cannot be had (the sets
// stay absent).
bool createVisitorTable(std::uint32_t capacity, int datesHeld);

// Releases the visitor sets; they are absent again.
void releaseVisitorTable();

// Bytes column of the brief report: adds the text's leading signed decimal
// number (0 without digits), read in 64 bits, to byteTotal (a negative number
// subtracts, wrapping), empties the text, accepts.
int addBytes(char* field);

// Accepts a text that begins with a decimal digit; the text is not changed.
int isDigitLead(char* field);

// Date column of the unique-visitor report: accepts a text with exactly two
// '-' and makes it the date whose visitors newVisitorIp counts; the text is
// not changed. Dates equal in letter case are one date, as they are one row.
int visitorDate(char* field);

// Time column of the hourly report: cuts the text after its leading digits (at
// most 4) and accepts when there were exactly 2.
int hourOfTime(char* field);

// Top referers: cuts the text at '?'; accepts everything under a "*" mask,
// otherwise what matchesExtensionMask accepts.
int refererFilter(char* field);

// Requested URL: cuts the text at '?'; rejects what matches an IgnoreUrl entry;
// accepts everything under a "*" mask; rejects "-"; otherwise as
// matchesExtensionMask.
int pageUrlFilter(char* field);

// Client address of the unique-visitor report: reads a dotted IPv4 address or
// an IPv6 address (optionally in "[...]"), and empties the text. Rejects a
// malformed or zero address, an address already counted for visitorDate's
// date, every address once that date has visitorCapacity addresses, and every
// address of a date that is never shown. Otherwise, with visitorPageAhead the
// address waits for visitedPage and the line is accepted; without, it is
// counted (accepted) unless the date turns out never to be shown. Without the
// sets, rejects.
int newVisitorIp(char* field);

// URL column of the unique-visitor report: pageUrlFilter, then the text is
// emptied, so the row's key2 stays empty. For a page, the address newVisitorIp
// left is counted as newVisitorIp would count it; a line without one (no
// address column) is accepted as it is.
int visitedPage(char* field);

// URL of the referers-to-a-file-type report: pageUrlFilter, then in the plain
// form every accepted URL becomes "X".
int typeUrlFilter(char* field);

// Referer of the referers-to-a-file-type report: cuts the text at '?'; the
// plain form rejects referers that begin with siteUrl (letter case ignored).
int externalReferer(char* field);

// Whether a URL (already cut at '?') has an extension that extensionMask names:
// some entry ends with the text from the URL's last '.' on, letter case
// ignored. A URL that ends with '/' or has no '.' counts as a page: it is
// accepted when the mask contains ".htm".
bool matchesExtensionMask(const char* text);

// The position in `text` of the first entry of the ';'-separated `list` (empty
// entries skipped) that occurs in it, letter case ignored, as containsNoCase
// finds it; null when none does or either text is null or empty. The first
// entry in list order wins, wherever another entry occurs.
const char* matchesAnyPattern(const char* text, const char* list);
