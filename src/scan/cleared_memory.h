// Zeroed blocks for the scan's open-addressing tables, whose slots are read
// before they are written.
#pragma once

#include <cstdlib>
#include <cstring>

// A block of `bytes` zero bytes from malloc, cleared by writing; null when the
// memory cannot be had. Fresh pages that a thread reads first are mapped to
// the shared zero page, and the write that follows costs every thread of the
// process a flush of its address cache; written first, they cost none. The
// empty asm keeps the compiler from turning malloc and memset into calloc.
inline void* allocateClearedBlock(std::size_t bytes) {
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    asm volatile("" : : "r"(block) : "memory");
    std::memset(block, 0, bytes);
    return block;
}
