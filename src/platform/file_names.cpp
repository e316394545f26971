// Path and file-name rules and the walk of a directory search, which every backend shares.
#include "platform/files.h"
#include "platform/os_files.h"

#include <algorithm>
#include <cstring>
#include <string>

int lastPathSeparator(const char* path) {
    int found = -1;
    for (int i = 0; path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\') found = i;
    return found;
}

// Scans once and remembers only the latest '*'. On a mismatch that star takes one more character
// and matching resumes after it. With "*ab" and "aab", the star first takes nothing, 'b' fails on
// the second 'a', then the star takes one 'a' and "ab" matches.
bool matchesWildcard(const char* pattern, const char* name) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

namespace {

bool isTemporaryLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isTemporaryName(const char* name, const std::string& base) {
    // The exact length must be settled first: the prefix comparison and the letter scan below both
    // rely on it to stay inside `name`.
    if (std::strlen(name) != base.size() + kTemporarySuffixLetters) return false;
    if (base.compare(0, base.size(), name, base.size()) != 0) return false;
    return std::all_of(name + base.size(), name + base.size() + kTemporarySuffixLetters, isTemporaryLetter);
}

bool findNextFile(DirSearch* search, FoundFile* found) {
    if (!search || search->next >= search->names.size()) return false;
    // Points into the search's own list, so the name dies with findClose.
    found->name = search->names[search->next].c_str();
    found->size = search->sizes[search->next];
    ++search->next;
    return true;
}

void findClose(DirSearch* search) { delete search; }

std::string temporaryNameFrom(const std::string& target, std::uint64_t seed, int attempt) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Attempt 0 keeps the seed; the odd multiplier gives each other attempt a different one.
    seed ^= static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15u;
    std::string name = target + ".";
    for (std::size_t i = 0; i < kTemporarySuffixLetters; ++i) {
        // Takes the seed's base-62 digits, lowest first: a seed of 63 yields 'b', 'b', then 'a'
        // for the rest.
        name += kLetters[seed % (sizeof kLetters - 1)];
        seed /= sizeof kLetters - 1;
    }
    return name;
}

int linkedFilePath(const char* path, char* out, int size) {
    if (size > 0) out[0] = '\0';
    std::string target;
    if (!followLinks(nativePath(path), target)) return 0;
    // A path that does not fit is refused whole, since a cut one would name another file.
    if (size <= 0 || target.size() >= static_cast<std::size_t>(size)) return 0;
    std::memcpy(out, target.c_str(), target.size() + 1);
    return static_cast<int>(target.size());
}
