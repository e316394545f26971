// Settings files: parsed once into a table of significant lines over the file's
// bytes, the last one read kept; writes lock the file, edit a fresh copy of its bytes and
// replace it (through its links) with a file made in the same folder.
#include "platform/profile.h"

#include "platform/char_classes.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/os_files.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes of a settings file that count. Only whole lines within them are read;
// the rest of a larger file is absent, and such a file is never rewritten, so a
// write cannot cut it.
constexpr std::size_t kProfileReadLimit = 1 << 20;
static_assert(kProfileReadLimit < UINT32_MAX / 2, "line offsets are 32-bit, with room for edits");

// How long a save waits for another save of the same file to finish.
constexpr int kSaveLockWaitMilliseconds = 3000;
constexpr int kSaveLockPollMilliseconds = 10;  // between two tries of the lock

constexpr char kLockSuffix[] = ".lock";
constexpr char kBusyReason[] = "the settings file is busy";
constexpr char kTooLargeReason[] = "the settings file is too large to rewrite";

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkBytes = sizeof kByteOrderMark - 1;

enum class LineKind : unsigned char {
    kSection,  // "[name]"
    kEntry,    // holds '=': key and value
    kText,     // anything else that is neither blank nor a comment
};

// One line that matters; blank and comment lines are not kept.
struct ProfileLine {
    std::uint32_t begin;       // first byte of the line
    std::uint32_t contentEnd;  // one past its last byte before the line end
    std::uint32_t next;        // start of the following line (the text's size for the last)
    LineKind kind;
};

struct ParsedProfile {
    std::string path;                // the native path it came from; empty: none
    std::string text;                // the bytes that count, byte-order mark included
    std::vector<ProfileLine> lines;  // section headers and entries in file order
    bool crlf;                       // the first line end is CR LF, so added lines use it
    bool complete;                   // text is the whole file (or the file is missing)
};

enum class LoadResult { kLoaded, kMissing, kUnreadable };

// The settings file of the request, kept parsed: a request reads one, and
// reading another path replaces it.
ParsedProfile parsedProfile;

// Saves make their new file unnamed (O_TMPFILE) where the system can, unless a
// test asks for the named temporary file of other systems.
bool namedTemporariesForced = false;

void trim(const char*& begin, const char*& end) {
    while (begin < end && isInLineSpace(*begin)) ++begin;
    while (end > begin && isInLineSpace(end[-1])) --end;
}

// The range, trimmed, equals the name, trimmed, without regard to case.
bool sameName(const char* begin, const char* end, const char* name) {
    const char* nameEnd = name + std::strlen(name);
    trim(begin, end);
    trim(name, nameEnd);
    if (end - begin != nameEnd - name) return false;
    for (; begin < end; ++begin, ++name)
        if (foldByte(static_cast<unsigned char>(*begin)) != foldByte(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

void parseLines(ParsedProfile& profile) {
    const std::string& text = profile.text;
    profile.lines.clear();
    const std::size_t firstLineEnd = text.find('\n');
    profile.crlf = firstLineEnd != std::string::npos && firstLineEnd > 0 && text[firstLineEnd - 1] == '\r';

    std::size_t at = text.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? kByteOrderMarkBytes : 0;
    while (at < text.size()) {
        const std::size_t lineEnd = text.find('\n', at);
        std::size_t next = text.size();
        std::size_t contentEnd = text.size();
        if (lineEnd != std::string::npos) {
            next = lineEnd + 1;
            contentEnd = lineEnd > at && text[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
        }
        std::size_t first = at;
        while (first < contentEnd && isInLineSpace(text[first])) ++first;
        if (first < contentEnd && text[first] != ';' && text[first] != '#') {
            LineKind kind = LineKind::kText;
            if (text[first] == '[')
                kind = LineKind::kSection;
            else if (std::memchr(text.data() + first, '=', contentEnd - first))
                kind = LineKind::kEntry;
            profile.lines.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(contentEnd),
                                     static_cast<std::uint32_t>(next), kind});
        }
        at = next;
    }
}

// Reads the first kProfileReadLimit bytes of the file, cut after their last
// line end when the file is longer.
LoadResult loadProfile(const std::string& native, ParsedProfile& profile) {
    profile.path = native;
    profile.text.clear();
    profile.lines.clear();
    profile.crlf = false;
    profile.complete = true;

    const HeadRead read = readFileHead(native, kProfileReadLimit + 1, profile.text);
    if (read == HeadRead::kMissing) return LoadResult::kMissing;
    if (read == HeadRead::kFailed) return LoadResult::kUnreadable;
    std::string& text = profile.text;
    const std::size_t got = text.size();
    if (got > kProfileReadLimit) {
        const std::size_t lastLineEnd = text.rfind('\n', kProfileReadLimit - 1);
        text.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
        profile.complete = false;
    }
    text.shrink_to_fit();
    parseLines(profile);
    return LoadResult::kLoaded;
}

// The parsed file, read unless it is the one kept; a missing or unreadable one has no lines.
const ParsedProfile& profileFor(const char* path) {
    const std::string native = nativePath(path);
    if (parsedProfile.path.empty() || parsedProfile.path != native) loadProfile(native, parsedProfile);
    return parsedProfile;
}

const char* lineBegin(const ParsedProfile& profile, const ProfileLine& line) {
    return profile.text.data() + line.begin;
}

const char* lineEnd(const ParsedProfile& profile, const ProfileLine& line) {
    return profile.text.data() + line.contentEnd;
}

bool isSectionNamed(const ParsedProfile& profile, const ProfileLine& line, const char* section) {
    if (line.kind != LineKind::kSection) return false;
    const char* begin = lineBegin(profile, line);
    const char* end = lineEnd(profile, line);
    while (*begin != '[') ++begin;
    ++begin;
    if (const void* closing = std::memchr(begin, ']', static_cast<std::size_t>(end - begin)))
        end = static_cast<const char*>(closing);
    return sameName(begin, end, section);
}

const char* equalsSign(const ParsedProfile& profile, const ProfileLine& line) {
    const char* begin = lineBegin(profile, line);
    return static_cast<const char*>(std::memchr(begin, '=', line.contentEnd - line.begin));
}

// The first entry of `key` in any section named `section`, in file order; -1 if none.
int findEntry(const ParsedProfile& profile, const char* section, const char* key) {
    bool inSection = false;
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        const ProfileLine& line = profile.lines[i];
        if (line.kind == LineKind::kSection)
            inSection = isSectionNamed(profile, line, section);
        else if (inSection && line.kind == LineKind::kEntry &&
                 sameName(lineBegin(profile, line), equalsSign(profile, line), key))
            return static_cast<int>(i);
    }
    return -1;
}

// The entry's value, trimmed.
void entryValue(const ParsedProfile& profile, const ProfileLine& line, const char*& begin, const char*& end) {
    begin = equalsSign(profile, line) + 1;
    end = lineEnd(profile, line);
    trim(begin, end);
}

// The decimal integer at the start of a trimmed value (one sign, wrapping as a
// 32-bit number); the default when it is empty.
int numberIn(const char* at, const char* end, int fallback) {
    if (at == end) return fallback;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    std::uint32_t number = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) number = number * 10u + static_cast<std::uint32_t>(*at - '0');
    if (negative) number = 0u - number;
    return static_cast<int>(number);
}

// Text written into the file, with CR and LF turned into spaces so that it
// stays on its line.
std::string flattened(const char* text) {
    std::string flat(text);
    std::replace(flat.begin(), flat.end(), '\r', ' ');
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    return flat;
}

void applyWrite(ParsedProfile& profile, const ProfileWrite& write) {
    std::string& text = profile.text;
    const char* lineBreak = profile.crlf ? "\r\n" : "\n";
    const std::string value = flattened(write.value);

    const int found = findEntry(profile, write.section, write.key);
    if (found >= 0) {
        const ProfileLine& line = profile.lines[found];
        const std::size_t valueAt = static_cast<std::size_t>(equalsSign(profile, line) - text.data()) + 1;
        text.replace(valueAt, line.contentEnd - valueAt, value);
        parseLines(profile);
        return;
    }

    const std::string entry = flattened(write.key) + "=" + value + lineBreak;
    int header = -1;
    for (std::size_t i = 0; i < profile.lines.size() && header < 0; ++i)
        if (isSectionNamed(profile, profile.lines[i], write.section)) header = static_cast<int>(i);
    if (header >= 0) {
        std::size_t last = static_cast<std::size_t>(header);
        while (last + 1 < profile.lines.size() && profile.lines[last + 1].kind != LineKind::kSection) ++last;
        const ProfileLine& after = profile.lines[last];
        std::size_t insertAt = after.next;
        if (after.next == text.size() && (text.empty() || text.back() != '\n')) {
            text += lineBreak;
            insertAt = text.size();
        }
        text.insert(insertAt, entry);
    } else {
        const bool onlyMark = text.size() == kByteOrderMarkBytes && text == kByteOrderMark;
        if (!text.empty() && !onlyMark && text.back() != '\n') text += lineBreak;
        // Appended piece by piece: a literal + std::string here sets off a false
        // -Wrestrict in GCC 12's optimised builds.
        text += '[';
        text += flattened(write.section);
        text += ']';
        text += lineBreak;
        text += entry;
    }
    parseLines(profile);
}

ProfileWriteResult savedResult() {
    ProfileWriteResult result{};
    result.ok = true;
    return result;
}

ProfileWriteResult failedResult(const char* reason) {
    ProfileWriteResult result{};
    std::snprintf(result.reason, sizeof result.reason, "%s", reason);
    return result;
}

// The system's text for the error code, or for the last system error when code is 0.
ProfileWriteResult systemFailure(int code = 0) {
    ProfileWriteResult result{};
    systemErrorText(code ? code : lastSystemError(), result.reason, sizeof result.reason);
    if (!result.reason[0]) std::snprintf(result.reason, sizeof result.reason, "%s", "unknown error");
    return result;
}

// Takes the save lock of the settings file: an exclusive lock on the lock
// file beside the file its links lead to and named after it, made when
// missing, so that saves through two names of one file exclude each other.
// Returns the held file or kInvalidFile (with the result saying why: the
// system error, or busy after kSaveLockWaitMilliseconds).
FileHandle lockForSave(const std::string& target, ProfileWriteResult& result) {
    const FileHandle lock = openSaveLock(target + kLockSuffix);
    if (lock == kInvalidFile) {
        result = systemFailure();
        return kInvalidFile;
    }
    for (int waited = 0;; waited += kSaveLockPollMilliseconds) {
        const LockOutcome outcome = tryLockSave(lock);
        if (outcome == kLockHeld) return lock;
        if (outcome == kLockUnavailable) {
            result = systemFailure();
            break;
        }
        if (waited >= kSaveLockWaitMilliseconds) {
            result = failedResult(kBusyReason);
            break;
        }
        sleepMilliseconds(kSaveLockPollMilliseconds);
    }
    closeFile(lock);
    return kInvalidFile;
}

// The locked part of a save: read the target afresh, let the plan choose the
// writes from that reading, edit, replace.
ProfileWriteResult editLocked(const std::string& native, const std::string& target, const ProfileWritePlan& plan,
                              ParsedProfile& edited) {
    const LoadResult loaded = loadProfile(target, edited);
    if (loaded == LoadResult::kUnreadable) return systemFailure();
    parsedProfile = edited;
    parsedProfile.path = native;
    std::vector<ProfileWrite> writes(static_cast<std::size_t>(std::max(plan.room, 0)));
    ProfileWriteResult refused{};
    const int count = plan.choose(plan.context, writes.data(), plan.room, refused.reason);
    if (count < 0) return refused;
    if (count == 0) return savedResult();
    if (!edited.complete) return failedResult(kTooLargeReason);
    for (int i = 0; i < count; ++i) applyWrite(edited, writes[static_cast<std::size_t>(i)]);
    removeStaleTemporaries(target);
    if (!replaceFileAtomically(target, edited.text, namedTemporariesForced)) return systemFailure();
    return savedResult();
}

// The writes of writeProfileStrings, chosen whatever the file holds.
struct FixedWrites {
    const ProfileWrite* writes;
    int count;
};

int chooseFixedWrites(void* context, ProfileWrite* writes, int, char*) {
    const FixedWrites& fixed = *static_cast<const FixedWrites*>(context);
    std::copy(fixed.writes, fixed.writes + fixed.count, writes);
    return fixed.count;
}

}  // namespace

int readProfileString(const char* path, const char* section, const char* key, const char* fallback, char* out,
                      int limit) {
    const ParsedProfile& profile = profileFor(path);
    const char* begin = fallback;
    const char* end = fallback + std::strlen(fallback);
    const int found = findEntry(profile, section, key);
    if (found >= 0) entryValue(profile, profile.lines[found], begin, end);
    const std::size_t room = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    const std::size_t length = std::min(static_cast<std::size_t>(end - begin), room);
    std::memcpy(out, begin, length);
    out[length] = '\0';
    return static_cast<int>(length);
}

int readProfileInt(const char* path, const char* section, const char* key, int fallback) {
    const ParsedProfile& profile = profileFor(path);
    const int found = findEntry(profile, section, key);
    if (found < 0) return fallback;
    const char* at;
    const char* end;
    entryValue(profile, profile.lines[found], at, end);
    return numberIn(at, end, fallback);
}

int profileNumber(const char* value, int fallback) {
    const char* at = value;
    const char* end = value + std::strlen(value);
    trim(at, end);
    return numberIn(at, end, fallback);
}

int readProfileSection(const char* path, const char* section, char* out, int room) {
    if (room <= 0) return 0;
    const ParsedProfile& profile = profileFor(path);
    const std::size_t space = static_cast<std::size_t>(room);
    std::size_t used = 0;
    bool inSection = false;
    for (const ProfileLine& line : profile.lines) {
        if (line.kind == LineKind::kSection) {
            inSection = isSectionNamed(profile, line, section);
            continue;
        }
        if (!inSection) continue;
        const char* keyBegin = lineBegin(profile, line);
        const char* keyEnd = lineEnd(profile, line);
        const char* valueBegin = keyEnd;
        const char* valueEnd = keyEnd;
        if (line.kind == LineKind::kEntry) {
            keyEnd = equalsSign(profile, line);
            entryValue(profile, line, valueBegin, valueEnd);
        }
        trim(keyBegin, keyEnd);
        const std::size_t keyLength = static_cast<std::size_t>(keyEnd - keyBegin);
        const std::size_t valueLength = static_cast<std::size_t>(valueEnd - valueBegin);
        const std::size_t length = keyLength + (line.kind == LineKind::kEntry ? 1 + valueLength : 0);
        if (used + length + 2 > space) break;  // its zero byte and the list's final one
        std::memcpy(out + used, keyBegin, keyLength);
        if (line.kind == LineKind::kEntry) {
            out[used + keyLength] = '=';
            std::memcpy(out + used + keyLength + 1, valueBegin, valueLength);
        }
        out[used + length] = '\0';
        used += length + 1;
    }
    out[used] = '\0';
    return static_cast<int>(used);
}

ProfileWriteResult writePlannedProfileStrings(const char* path, const ProfileWritePlan& plan) {
    const std::string native = nativePath(path);
    ProfileWriteResult result = savedResult();
    ParsedProfile edited;
    std::string target;
    if (!followLinks(native, target)) {
        result = systemFailure();
    } else if (const FileHandle lock = lockForSave(target, result); lock != kInvalidFile) {
        result = editLocked(native, target, plan, edited);
        closeFile(lock);
    }
    if (result.ok) {
        parsedProfile = std::move(edited);
        parsedProfile.path = native;
    } else if (parsedProfile.path == native) {
        parsedProfile.path.clear();
    }
    return result;
}

ProfileWriteResult writeProfileStrings(const char* path, const ProfileWrite* writes, int count) {
    if (count <= 0) return savedResult();
    FixedWrites fixed{writes, count};
    return writePlannedProfileStrings(path, ProfileWritePlan{chooseFixedWrites, &fixed, count});
}

ProfileWriteResult writeProfileString(const char* path, const char* section, const char* key, const char* value) {
    const ProfileWrite write = {section, key, value};
    return writeProfileStrings(path, &write, 1);
}

void forceNamedTemporaryFiles(bool force) { namedTemporariesForced = force; }

void forgetParsedProfiles() { parsedProfile = ParsedProfile{}; }

bool hasProfileByteOrderMark(const char* path) {
    return profileFor(path).text.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0;
}

bool hasProfileKey(const char* path, const char* section, const char* key) {
    return findEntry(profileFor(path), section, key) >= 0;
}
