// The field filters that shape each report's counts, over the FilterState
// record (scan/columns.h) they read their parameters from and keep their sums
// in. Filters follow the FieldFilter contract, take the scan's FilterState and
// never write into the page. The unique-visitor report's filters are in
// scan/visitors.h, the pattern and extension tests in scan/patterns.h.
#pragma once

#include "scan/columns.h"

// Releases what the filters made in the state and puts it back to its start
// values, parameters included.
void releaseFilterState(FilterState* state);

// Bytes column of the brief report: adds the text's leading signed decimal
// number (0 without digits), read in 64 bits, to byteTotal (a negative number
// subtracts, wrapping), empties the text, accepts.
int addBytes(char* field, FilterState* state);

// Accepts a text that begins with a decimal digit; the text is not changed.
int isDigitLead(char* field, FilterState* state);

// Date column of the unique-visitor report: accepts a text with exactly two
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

// URL of the referers-to-a-file-type report: pageUrlFilter, then in the plain
// form every accepted URL becomes "X".
int typeUrlFilter(char* field, FilterState* state);

// Referer of the referers-to-a-file-type report: rejects the empty text (no
// referer logged); cuts the text at '?'; the plain form rejects referers that
// begin with siteUrl (letter case ignored).
int externalReferer(char* field, FilterState* state);

// Referer of the referring-sites report: rewrites the text to the host it
// names, letter case lowered, and accepts it unless it is siteUrl's host (the
// site's own pages). The host is what follows "://" up to the first '/', '?'
// or '#', without a "user:password@" part and with its ":port"; a referer
// without "://" is read from its start the same way ("host/path" gives
// "host", "host:8080/path" "host:8080"). Rejects the empty text, "-" (no
// referer), an empty host and a scheme without one ("javascript:…").
int refererSite(char* field, FilterState* state);

// Status of the not-found report: accepts the text "404" alone; the text is
// not changed.
int isNotFoundStatus(char* field, FilterState* state);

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
