#include "scan/fields.h"

#include "front/settings.h"

namespace {

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of the field whose skipping ended at `at`: past white space and
// separators, up to the next of either.
FieldSpan fieldTextAt(const char* at, const char* end, char separator) {
    while (at < end && (isWhiteSpace(*at) || *at == separator)) ++at;
    const char* stop = at;
    while (stop < end && !isWhiteSpace(*stop) && *stop != separator) ++stop;
    return FieldSpan{at, static_cast<int>(stop - at)};
}

}  // namespace

int extractField(const char* line, int field, char* out, int limit) {
    if (!line[0]) return 0;
    const char separator = settings.cSeparator;
    const char* at = line;
    // Fields are counted by the separator alone: skip a run of separators,
    // then the run of everything else, once per field before the wanted one.
    for (int skipped = 0; skipped < field && *at; ++skipped) {
        while (*at && *at == separator) ++at;
        while (*at && *at != separator) ++at;
    }
    if (!*at) return 0;
    while (*at && (isWhiteSpace(*at) || *at == separator)) ++at;
    if (limit <= 0) {
        out[0] = '\0';
        return 0;
    }
    int copied = 0;
    while (copied < limit && at[copied] && !isWhiteSpace(at[copied]) && at[copied] != separator) {
        out[copied] = at[copied];
        ++copied;
    }
    out[copied] = '\0';
    return copied;
}

void locateFields(const char* line, int length, const int* fields, int count, FieldSpan* found) {
    const char separator = settings.cSeparator;
    const char* end = line + length;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        found[i] = FieldSpan{end, 0};
        if (fields[i] > last) last = fields[i];
    }
    const char* at = line;
    for (int field = 0; field <= last && at < end; ++field) {
        for (int i = 0; i < count; ++i)
            if (fields[i] == field) found[i] = fieldTextAt(at, end, separator);
        while (at < end && *at == separator) ++at;
        while (at < end && *at != separator) ++at;
    }
}
