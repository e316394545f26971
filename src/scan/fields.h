// Splits a log line into fields by the configured separator (settings.cSeparator):
// a run of separators is one boundary, and a field's text also ends at white
// space (space, tab, CR, LF). Field numbers start at 0.
#pragma once

constexpr int kFieldBufferBytes = 2048;              // one field, terminator included
constexpr int kFieldLimit = kFieldBufferBytes - 1;   // longest field text copied

// Copies field `field` of the zero-terminated `line` into `out` (limit + 1
// bytes), at most `limit` characters, and returns the number copied. Returns 0
// when the line has no such field: an empty line or one that ends before the
// field leaves `out` untouched; a field of only white space and separators, or
// a limit of 0 or less, stores the empty text. Fields are counted over the
// whole line, however long.
int extractField(const char* line, int field, char* out, int limit);

// A field's text inside a line, uncut; length 0 when the line has no such field.
struct FieldSpan {
    const char* text;
    int length;
};

constexpr int kLocatedFieldsMax = 3;      // fields one call finds at most
constexpr int kLocatedLineLimit = 16383;  // longest line it takes, in characters
constexpr int kLocatedLineSlack = 64;     // bytes past the line's end it may read

// Finds in one pass over `line` (`length` characters, at most
// kLocatedLineLimit, no zero byte among them) the texts that extractField
// gives for the field numbers fields[0..count), given in any order, each 0 or
// more; count is 1 to kLocatedFieldsMax. Reads, but never uses, up to
// kLocatedLineSlack bytes past the line's end, which must be readable.
void locateFields(const char* line, int length, const int* fields, int count, FieldSpan* found);
