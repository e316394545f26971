// The field filters that shape each report's counts, the FilterState record
// they read their parameters from and keep their sums and visitor sets in, the
// extension test of page and referer URLs, and the test of a text against a
// ';'-separated list of substrings. Filters follow the FieldFilter contract of
// scan/tally.h, take the scan's FilterState and never write into the page.
#pragma once

#include <cstdint>

#include "scan/tally.h"

constexpr int kExtensionMaskBytes = 512;                     // extensionMask, terminator included
constexpr int kExtensionMaskLimit = kExtensionMaskBytes - 1;

struct VisitorSets;   // the unique-visitor report's addresses per date, inside filters.cpp
struct PreparedList;  // the ignore list made ready for the chunked search, inside filters.cpp
struct PreparedMask;  // the extension mask with its entry ends found, inside filters.cpp

// One scan's filter parameters, sums and working sets. The caller owns it:
// start from FilterState{}, set the parameters, and end with
// releaseFilterState. Each scan that runs at the same time needs its own.
struct FilterState {
    // Parameters, set before the scan.
    char extensionMask[kExtensionMaskBytes] = {};  // ".asp;.htm;.html"-style list; "*..." takes all
    const char* ignoreList = "";        // IgnoreUrl: URLs with one of these ';'-separated texts are not counted
    const char* siteUrl = "";           // the site's address: referers from it are the site's own
    const char* robotList = "";         // Robots: ';'-separated markers of robot user agents
    bool detailed = false;              // referers report: one table per file, own pages count
    bool visitorPageAhead = false;      // a URL column follows the address: visitedPage counts it
    // Results.
    std::uint64_t byteTotal = 0;        // bytes addBytes has summed (64-bit: a month passes 4 GB)
    // Working state, made and released by the filters' own functions.
    VisitorSets* visitors = nullptr;    // createVisitorTable; null: absent
    PreparedList* prepared = nullptr;   // the ignore list prepared at its first test; null before
    PreparedMask* preparedMask = nullptr;  // extensionMask prepared at its first test; null before
    int siteUrlLength = -1;             // length of siteUrl, taken at externalReferer's first call; -1 before
};

// Releases what the filters made in the state and puts it back to its start
// values, parameters included.
void releaseFilterState(FilterState* state);

// Creates empty visitor sets for up to `datesHeld` dates of at most
// `capacity` addresses each, releasing earlier ones; false when the memory
// cannot be had (the sets stay absent). The unique-visitor report counts each
// date's addresses wherever its lines stand, and keeps them only for the dates
// it can show: the `datesHeld` greatest date texts (in row order) met so far. A
// date that falls out of them has that many greater rows, so it is never shown.
bool createVisitorTable(FilterState* state, std::uint32_t capacity, int datesHeld);

// Releases the visitor sets; they are absent again.
void releaseVisitorTable(FilterState* state);

// The scan on threads gives each range of the logs a state of its own and
// merges them after: makeSiblingState makes `sibling` a state with the
// parameters of `state`, no sums, and empty visitor sets of the same size when
// `state` has sets; false when their memory cannot be had. Its ignore-list
// search is prepared apart, so the two may be used on two threads at once.
bool makeSiblingState(const FilterState& state, FilterState* sibling);

// Adds the visitors that `from` holds for `date` (a row's key1 text) to those
// of `into`, as if the lines behind them came after into's: the address sets
// are joined up to the capacity, and a date new to `into` takes an entry as a
// new date of a line would. 0 when `from` holds no such date or `into` never
// shows it; 1 when `into` held it already; 2 when it took a new entry.
int mergeVisitorDate(FilterState* into, const FilterState& from, const char* date);

// The addresses counted for `date` (a row's key1 text), or -1 when the sets
// do not hold it or are absent.
long visitorCountOf(const FilterState& state, const char* date);

// How many times a date that the sets did not hold was offered an entry: at
// least the distinct dates of the lines counted (0 without sets).
std::uint64_t visitorDateHolds(const FilterState& state);

// The addresses counted over all dates, those that fell out with their dates
// included: the lines the sets let count (0 without sets).
std::uint64_t visitorsCounted(const FilterState& state);

// Empties the visitor sets, keeping their size; false when the memory cannot
// be had (the sets are then absent). Nothing happens without sets.
bool emptyVisitorTable(FilterState* state);

// Bytes column of the brief report: adds the text's leading signed decimal
// number (0 without digits), read in 64 bits, to byteTotal (a negative number
// subtracts, wrapping), empties the text, accepts.
int addBytes(char* field, FilterState* state);

// Accepts a text that begins with a decimal digit; the text is not changed.
int isDigitLead(char* field, FilterState* state);

// Date column of the unique-visitor report: accepts a text with exactly two
// '-' and makes it the date whose visitors newVisitorIp counts; the text is
// not changed. Dates equal in letter case are one date, as they are one row.
int visitorDate(char* field, FilterState* state);

// Time column of the hourly report: cuts the text after its leading digits (at
// most 4) and accepts when there were exactly 2.
int hourOfTime(char* field, FilterState* state);

// Top referers: cuts the text at '?'; accepts everything under a "*" mask,
// otherwise what matchesExtensionMask accepts.
int refererFilter(char* field, FilterState* state);

// Requested URL: rejects the empty text (no URL logged); cuts the text at '?';
// rejects what matches an ignoreList entry; accepts everything under a "*"
// mask; rejects "-"; otherwise as matchesExtensionMask.
int pageUrlFilter(char* field, FilterState* state);

// Client address of the unique-visitor report: reads a dotted IPv4 address or
// an IPv6 address (optionally in "[...]"), and empties the text. Rejects a
// malformed or zero address, an address already counted for visitorDate's
// date, every address once that date has the capacity createVisitorTable gave, and every
// address of a date that is never shown. Otherwise, with visitorPageAhead the
// address waits for visitedPage and the line is accepted; without, it is
// counted (accepted) unless the date turns out never to be shown. Without the
// sets, rejects.
int newVisitorIp(char* field, FilterState* state);

// URL column of the unique-visitor report: pageUrlFilter, then the text is
// emptied, so the row's key2 stays empty. For a page, the address newVisitorIp
// left is counted as newVisitorIp would count it; a line without one (no
// address column) is accepted as it is.
int visitedPage(char* field, FilterState* state);

// URL of the referers-to-a-file-type report: pageUrlFilter, then in the plain
// form every accepted URL becomes "X".
int typeUrlFilter(char* field, FilterState* state);

// Referer of the referers-to-a-file-type report: rejects the empty text (no
// referer logged); cuts the text at '?'; the plain form rejects referers that
// begin with siteUrl (letter case ignored).
int externalReferer(char* field, FilterState* state);

// Whether a URL (already cut at '?') has an extension that `mask` names: some
// entry ends with the text from the URL's last '.' on, letter case ignored. A
// URL that ends with '/' or has no '.' counts as a page: it is accepted when
// the mask contains ".htm". The mask is read up to kExtensionMaskLimit characters.
bool matchesExtensionMask(const char* text, const char* mask);

// User agent of the robots report: accepts a text that matches an entry of
// robotList (matchesAnyPattern); the text is not changed.
int robotAgent(char* field, FilterState* state);

// User agent of the browsers report: rewrites the text to its family,
// agentFamilyOf with robotList, and accepts.
int agentFamily(char* field, FilterState* state);

// The family of a user agent, by the first rule of a fixed list that it
// matches (letter case ignored): "curl", "Wget", then "Robot" for an agent
// matching an entry of `robots`, then "Edge", "Opera", "Chrome", "Safari",
// "Firefox", "Internet Explorer"; "Other" when no rule matches, the empty
// agent included. Browsers name their rivals in their agents, so the rules
// go from the agents that name most to those that name least.
const char* agentFamilyOf(const char* agent, const char* robots);

// The position in `text` of the first entry of the ';'-separated `list` (empty
// entries skipped) that occurs in it, letter case ignored, as containsNoCase
// finds it; null when none does or either text is null or empty. The first
// entry in list order wins, wherever another entry occurs.
const char* matchesAnyPattern(const char* text, const char* list);
