// The field splitter: a plain copy for one field, and the walk that finds fields by 64-byte separator masks.
#include "scan/fields.h"

#include <cstdint>

#include "platform/char_classes.h"
#include "scan/byte_lanes.h"

namespace {

// The scan locates fields with bit masks of 64 bytes at a time, one bit per
// byte, from byte-lane compares. Skipping a run of separators and then a run
// of other bytes from a position always ends on the next "rising edge" after
// it: a separator whose previous byte is not one. So field k's skipping ends
// on the k-th rising edge of the line, counting a separator before its start
// and separators at and after its end.
constexpr int kChunkBytes = 64;
static_assert(kChunkBytes == 8 * sizeof(std::uint64_t) && kChunkBytes % kLaneBytes == 0,
              "a chunk's mask is one word, filled by whole lanes");

std::uint64_t equalBytes(const char* at, ByteLanes value) {
    std::uint64_t mask = 0;
    for (int part = 0; part < kChunkBytes / kLaneBytes; ++part) {
        const unsigned bits = laneBits(matchLanes(loadLanes(at + part * kLaneBytes), value));
        mask |= static_cast<std::uint64_t>(bits) << (part * kLaneBytes);
    }
    return mask;
}

// Set bits of a word; a portable sequence, since the target may lack the instruction.
int countSetBits(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((bits * 0x0101010101010101ull) >> 56);
}

// The position of the n-th (from 1) set bit of `bits`, which has at least n.
int nthSetBit(std::uint64_t bits, int n) {
    while (--n > 0) bits &= bits - 1;
    return __builtin_ctzll(bits);
}

// Bytes that end a field's text, white space or the separator, each in every lane.
struct StopBytes {
    ByteLanes separator, space, tab, carriageReturn, lineFeed;
};

FieldSpan fieldTextFrom(const char* line, int length, int at, char separator, const StopBytes& stops) {
    while (at < length && (isLogSpace(line[at]) || line[at] == separator)) ++at;
    int end = at;
    while (end < length) {
        const ByteLanes bytes = loadLanes(line + end);
        const ByteLanes stop = mergeLanes(
            mergeLanes(matchLanes(bytes, stops.separator), matchLanes(bytes, stops.space)),
            mergeLanes(mergeLanes(matchLanes(bytes, stops.tab), matchLanes(bytes, stops.carriageReturn)),
                       matchLanes(bytes, stops.lineFeed)));
        const unsigned bits = laneBits(stop);
        if (bits) {
            end += __builtin_ctz(bits);
            break;
        }
        end += kLaneBytes;
    }
    if (end > length) end = length;
    return FieldSpan{line + at, end - at};
}

}  // namespace

int extractField(const char* line, char separator, int field, char* out, int limit) {
    if (!line[0]) return 0;
    const char* at = line;
    // Fields are counted by the separator alone: skip a run of separators,
    // then the run of everything else, once per field before the wanted one.
    for (int skipped = 0; skipped < field && *at; ++skipped) {
        while (*at && *at == separator) ++at;
        while (*at && *at != separator) ++at;
    }
    if (!*at) return 0;
    while (*at && (isLogSpace(*at) || *at == separator)) ++at;
    if (limit <= 0) {
        out[0] = '\0';
        return 0;
    }
    int copied = 0;
    while (copied < limit && at[copied] && !isLogSpace(at[copied]) && at[copied] != separator) {
        out[copied] = at[copied];
        ++copied;
    }
    out[copied] = '\0';
    return copied;
}

void beginFieldWalk(const char* line, int length, char separator, FieldWalk* walk) {
    walk->line = line;
    walk->length = length;
    walk->separator = separator;
    walk->chunks = (length + kChunkBytes - 1) / kChunkBytes;
    walk->chunk = -1;
    walk->edges = 0;
    walk->carry = 1;
    walk->passed = 0;
    walk->position = 0;
}

FieldSpan walkToField(FieldWalk* walk, int field) {
    if (field < 0) field = 0;
    if (field < walk->passed) beginFieldWalk(walk->line, walk->length, walk->separator, walk);
    const char separator = walk->separator;
    while (field > walk->passed) {
        const int wanted = field - walk->passed;
        const int ahead = countSetBits(walk->edges);
        if (wanted <= ahead) {
            const int bit = nthSetBit(walk->edges, wanted);
            walk->position = walk->chunk * kChunkBytes + bit;
            walk->edges = bit == kChunkBytes - 1 ? 0 : walk->edges & (~0ull << (bit + 1));
            walk->passed = field;
            break;
        }
        walk->passed += ahead;
        if (walk->chunk + 1 >= walk->chunks) {
            // The line ends before the field: so does every later one.
            walk->edges = 0;
            walk->position = walk->length;
            walk->passed = field;
            break;
        }
        const int chunk = ++walk->chunk;
        std::uint64_t bits = equalBytes(walk->line + chunk * kChunkBytes, fillLanes(separator));
        const int inChunk = walk->length - chunk * kChunkBytes;
        if (inChunk < kChunkBytes) bits |= ~0ull << inChunk;
        walk->edges = bits & ~((bits << 1) | walk->carry);
        walk->carry = bits >> 63;
    }
    if (walk->position >= walk->length) return FieldSpan{walk->line + walk->length, 0};
    const StopBytes stops{fillLanes(separator), fillLanes(' '), fillLanes('\t'), fillLanes('\r'),
                          fillLanes('\n')};
    return fieldTextFrom(walk->line, walk->length, walk->position, separator, stops);
}
