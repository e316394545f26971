// The 16-byte vectors the scan's byte searches work with: load, fill, compare,
// combine, and one bit per lane out. SSE2 instructions where the target has
// them; elsewhere, or with QUORVANE_PORTABLE_LANES defined, plain loops that
// give the same bits on any machine.
#pragma once

#if defined(__SSE2__) && !defined(QUORVANE_PORTABLE_LANES)
#include <emmintrin.h>
#else
#include <cstring>
#endif

constexpr int kLaneBytes = 16;  // bytes one vector holds, and bits its mask has

#if defined(__SSE2__) && !defined(QUORVANE_PORTABLE_LANES)

using ByteLanes = __m128i;

// The kLaneBytes bytes from `at`, which need no alignment.
inline ByteLanes loadLanes(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// `value` in every lane.
inline ByteLanes fillLanes(char value) { return _mm_set1_epi8(value); }

// 0xFF in the lanes where a and b hold the same byte, 0 elsewhere.
inline ByteLanes matchLanes(ByteLanes a, ByteLanes b) { return _mm_cmpeq_epi8(a, b); }

// The lanes set in a or in b.
inline ByteLanes mergeLanes(ByteLanes a, ByteLanes b) { return _mm_or_si128(a, b); }

// The top bit of each lane, lane i at bit i: of a match, the lanes that matched.
inline unsigned laneBits(ByteLanes lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }

#else

// The same operations, one lane after another.
struct ByteLanes {
    unsigned char lane[kLaneBytes];
};

inline ByteLanes loadLanes(const char* at) {
    ByteLanes lanes;
    std::memcpy(lanes.lane, at, kLaneBytes);
    return lanes;
}

inline ByteLanes fillLanes(char value) {
    ByteLanes lanes;
    std::memset(lanes.lane, static_cast<unsigned char>(value), kLaneBytes);
    return lanes;
}

inline ByteLanes matchLanes(ByteLanes a, ByteLanes b) {
    ByteLanes match;
    for (int i = 0; i < kLaneBytes; ++i) match.lane[i] = a.lane[i] == b.lane[i] ? 0xFF : 0;
    return match;
}

inline ByteLanes mergeLanes(ByteLanes a, ByteLanes b) {
    ByteLanes merged;
    for (int i = 0; i < kLaneBytes; ++i) merged.lane[i] = a.lane[i] | b.lane[i];
    return merged;
}

inline unsigned laneBits(ByteLanes lanes) {
    unsigned bits = 0;
    for (int i = 0; i < kLaneBytes; ++i) bits |= static_cast<unsigned>(lanes.lane[i] >> 7) << i;
    return bits;
}

#endif
