// Splits a log line into fields by the separator the caller gives: a run of
// separators is one boundary, and a field's text also ends at white space
// (space, tab, CR, LF). Field numbers start at 0.
#pragma once

#include <cstdint>

constexpr int kFieldBufferBytes = 2048;              // one field, terminator included
constexpr int kFieldLimit = kFieldBufferBytes - 1;   // longest field text copied

// Copies field `field` of the zero-terminated `line` into `out` (limit + 1
// bytes), at most `limit` characters, and returns the number copied. Returns 0
// when the line has no such field: an empty line or one that ends before the
// field leaves `out` untouched; a field of only white space and separators, or
// a limit of 0 or less, stores the empty text. Fields are counted over the
// whole line, however long.
int extractField(const char* line, char separator, int field, char* out, int limit);

// A field's text inside a line, uncut; length 0 when the line has no such field.
struct FieldSpan {
    const char* text;
    int length;
};

constexpr int kWalkLineLimit = 16383;  // longest line a walk takes, in characters
constexpr int kWalkLineSlack = 64;     // bytes past the line's end a walk may read

// A walk over one line that finds fields as the scan asks for them, going no
// further into the line than the furthest field asked for.
struct FieldWalk {
    const char* line;
    int length;
    char separator;
    int chunks;           // 64-byte chunks that cover the line
    int chunk;            // the chunk of `edges`; -1 before the first
    std::uint64_t edges;  // field starts in that chunk not yet passed, one bit each
    std::uint64_t carry;  // 1 when the byte before the next chunk is a separator
    int passed;           // the walk stands at the start of this field
    int position;         // where that field's skipping ended
};

// Starts a walk over `line` (`length` characters, at most kWalkLineLimit, no
// zero byte among them), split by `separator`. The walk reads, but
// never uses, up to kWalkLineSlack bytes past the line's end, which must be
// readable.
void beginFieldWalk(const char* line, int length, char separator, FieldWalk* walk);

// The text that extractField gives for field `field` (0 or more), uncut;
// length 0 when the line has no such field. Fields may be asked for in any
// order; asking for one before the last starts the walk again.
FieldSpan walkToField(FieldWalk* walk, int field);
