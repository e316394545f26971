// The unique-visitor report's sets: for each date a report can still show,
// the distinct client addresses (IPv4 and IPv6, one visitor for both
// spellings) counted for it, kept in the scan's FilterState; the three filters
// that fill them (date, client, page); and what the scan on threads needs to
// give each range sets of its own and join them in range order.
#pragma once

#include <cstdint>

#include "scan/columns.h"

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

// '-' and makes it the date whose visitors newVisitorIp counts; the text is
// not changed. Dates equal in letter case are one date, as they are one row.
int visitorDate(char* field, FilterState* state);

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
