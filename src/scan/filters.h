// The field filters that shape each report's counts, the process-wide
// FilterState they share, the extension test of page and referer URLs, and the
// test of a text against a ';'-separated list of substrings. Filters follow the
// FieldFilter contract of scan/tally.h and never write into the page.
#pragma once

#include <cstdint>

constexpr int kExtensionMaskBytes = 512;                     // extensionMask, terminator included
constexpr int kExtensionMaskLimit = kExtensionMaskBytes - 1;

// One slot of the visitor set; a slot of another generation is free.
struct VisitorSlot {
    std::uint32_t address;
    std::uint32_t generation;
};

struct FilterState {
    char extensionMask[kExtensionMaskBytes];  // ".asp;.htm;.html"-style list; "*..." takes all
    bool detailed;                   // referers report: one table per file, own pages count
    std::uint32_t lastDateSum;       // character sum of the last date dateChangeGate accepted
    std::uint64_t byteTotal;         // bytes addBytes has summed (64-bit: a month passes 4 GB)
    VisitorSlot* visitorTable;       // client addresses seen since the date changed; null: absent
    std::uint32_t visitorCapacity;   // addresses the set takes between two changes of date
    std::uint32_t visitorSlots;      // slots of visitorTable: a power of two, over twice visitorCount
    std::uint32_t visitorGeneration; // the generation whose slots are in use
    std::uint32_t visitorCount;      // addresses recorded since the last change of date
    int siteUrlLength;               // length of siteUrl, taken at externalReferer's first call; -1 before
};

extern FilterState filterState;

// Puts FilterState back to its start values, releasing a visitor set (for tests).
void resetFilterState();

// Creates an empty visitor set that takes `capacity` addresses between two
// changes of date; false when the memory cannot be had (the set stays absent).
bool createVisitorTable(std::uint32_t capacity);

// Releases the visitor set; it is absent again.
void releaseVisitorTable();

// Bytes column of the brief report: adds the text's leading signed decimal
// number (0 without digits), read in 64 bits, to byteTotal (a negative number
// subtracts, wrapping), empties the text, accepts.
int addBytes(char* field);

// Accepts a text that begins with a decimal digit; the text is not changed.
int isDigitLead(char* field);

// Date column of the unique-visitor report: accepts a text with exactly two
// '-'. When its character sum (bytes taken as signed) differs from the last
// accepted one, a new day has begun and the visitor set is emptied.
int dateChangeGate(char* field);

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

// Client address of the unique-visitor report: reads a dotted IPv4 address and
// empties the text. Rejects a malformed or zero address, an address seen since
// the last change of date, and a new one once the set holds visitorCapacity
// addresses; otherwise records it and accepts. Without a set, rejects.
int newVisitorIp(char* field);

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
