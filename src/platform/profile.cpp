// Settings files: parsed once into a table of significant lines over the file's
// bytes, cached by path; writes lock the file, edit a fresh copy of its bytes and
// replace it (through its links) with a file made in the same folder.
#include "platform/profile.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes of a settings file that count. Only whole lines within them are read;
// the rest of a larger file is absent, and such a file is never rewritten, so a
// write cannot cut it.
constexpr std::size_t kProfileReadLimit = 1 << 20;
constexpr std::size_t kProfileReadChunkBytes = 16384;  // bytes of a settings file taken per read call
// Files kept parsed at once; the program itself reads one.
constexpr int kParsedProfileLimit = 4;

static_assert(kProfileReadLimit < UINT32_MAX / 2, "line offsets are 32-bit, with room for edits");

// How long a save waits for another save of the same file to finish.
constexpr int kSaveLockWaitMilliseconds = 3000;
constexpr int kSaveLockPollMilliseconds = 10;  // between two tries of the lock
// Symbolic links followed from the settings path to the file itself, as the
// system's own limit for a path.
constexpr int kLinkHopLimit = 40;
// A temporary file is the target's name, '.' and this many letters or digits
// (as mkstemp makes them).
constexpr std::size_t kTemporarySuffixLetters = 6;
constexpr int kTemporaryNameTries = 100;  // names tried before a save gives up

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
    std::string path;                // the native path it came from; empty: slot unused
    std::string text;                // the bytes that count, byte-order mark included
    std::vector<ProfileLine> lines;  // section headers and entries in file order
    bool crlf;                       // the first line end is CR LF, so added lines use it
    bool complete;                   // text is the whole file (or the file is missing)
};

enum class LoadResult { kLoaded, kMissing, kUnreadable };

// Process-wide cache of parsed files, reused round-robin.
struct ProfileCache {
    ParsedProfile slots[kParsedProfileLimit];  // parsed files by path
    int nextSlot;                              // the slot the next new file takes
};

ProfileCache profileCache;

// Saves make their new file unnamed (O_TMPFILE) where the system can, unless a
// test asks for the named temporary file of other systems.
bool namedTemporariesForced = false;

std::string nativePath(const char* path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void trim(const char*& begin, const char*& end) {
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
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
        while (first < contentEnd && isBlank(text[first])) ++first;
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

    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? LoadResult::kMissing : LoadResult::kUnreadable;
    std::string& text = profile.text;
    // Gathered chunk by chunk, so a read costs what the file holds.
    char chunk[kProfileReadChunkBytes];
    bool failed = false;
    while (text.size() <= kProfileReadLimit) {
        const std::size_t wanted = std::min(sizeof chunk, kProfileReadLimit + 1 - text.size());
        const ssize_t n = read(fd, chunk, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    if (failed) {
        text.clear();
        return LoadResult::kUnreadable;
    }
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

ParsedProfile* cachedProfile(const std::string& native) {
    for (ParsedProfile& slot : profileCache.slots)
        if (!slot.path.empty() && slot.path == native) return &slot;
    return nullptr;
}

ParsedProfile& freeSlot() {
    ParsedProfile& slot = profileCache.slots[profileCache.nextSlot];
    profileCache.nextSlot = (profileCache.nextSlot + 1) % kParsedProfileLimit;
    return slot;
}

// The parsed file, read on first use; a missing or unreadable one has no lines.
const ParsedProfile& profileFor(const char* path) {
    const std::string native = nativePath(path);
    if (ParsedProfile* cached = cachedProfile(native)) return *cached;
    ParsedProfile& slot = freeSlot();
    loadProfile(native, slot);
    return slot;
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

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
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

// The system's text for the error code, or for errno when code is 0.
ProfileWriteResult systemFailure(int code = 0) {
    ProfileWriteResult result{};
    systemErrorText(code ? code : errno, result.reason, sizeof result.reason);
    if (!result.reason[0]) std::snprintf(result.reason, sizeof result.reason, "%s", "unknown error");
    return result;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a save replaces: the path with every symbolic link along it
// followed, so that a linked settings file keeps its link. A dangling link
// leads to the path where the file will be made. False (errno set) for a
// loop or an unreadable link.
bool followLinks(const std::string& native, std::string& target) {
    target = native;
    for (int hop = 0; hop < kLinkHopLimit; ++hop) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 2);
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(link.data(), static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

// Takes the save lock of the settings file: an exclusive flock on the lock
// file beside it, made when missing. Returns the held file or -1 (with the
// result saying why: the system error, or busy after kSaveLockWaitMilliseconds).
int lockForSave(const std::string& native, ProfileWriteResult& result) {
    const std::string lockPath = native + kLockSuffix;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int createError = errno;
        fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            result = systemFailure(createError);
            return -1;
        }
    }
    for (int waited = 0;; waited += kSaveLockPollMilliseconds) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            result = systemFailure();
            break;
        }
        if (waited >= kSaveLockWaitMilliseconds) {
            result = failedResult(kBusyReason);
            break;
        }
        const timespec pause = {0, kSaveLockPollMilliseconds * 1000000L};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}

bool isTemporaryLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The name is `base` (the target's name and '.') and then
// kTemporarySuffixLetters letters or digits.
bool isTemporaryName(const char* name, const std::string& base) {
    if (std::strlen(name) != base.size() + kTemporarySuffixLetters) return false;
    if (base.compare(0, base.size(), name, base.size()) != 0) return false;
    return std::all_of(name + base.size(), name + base.size() + kTemporarySuffixLetters, isTemporaryLetter);
}

// Removes the temporary files that killed saves left beside the target: its
// name, '.' and kTemporarySuffixLetters letters or digits, a regular file of
// this user with one link. Runs under the save lock, and every save makes and
// removes its temporary names only while holding it, so none of them is in use.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string base = target.substr(target.rfind('/') + 1) + ".";
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (!isTemporaryName(name, base)) continue;
        struct stat status;
        if (fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid() && status.st_nlink == 1)
            unlinkat(dirfd(listing), name, 0);
    }
    closedir(listing);
}

// What the new file takes over from the one it replaces.
struct FileIdentity {
    bool existed;  // false: a new file, with the umask's bits and this user as owner
    mode_t mode;
    uid_t owner;
    gid_t group;
};

// False (errno set) for a file this process may not write: the folder would
// let a rename replace it, but its owner made it read-only.
bool identityOf(const std::string& target, FileIdentity& identity) {
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        identity = {true, status.st_mode & 07777, status.st_uid, status.st_gid};
        return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    }
    if (errno != ENOENT) return false;
    const mode_t mask = umask(0);
    umask(mask);
    identity = {false, 0666 & ~mask, 0, 0};
    return true;
}

// Fills the new file: the text, the old file's mode and (where this process
// may give it) owner, flushed to the disk.
bool fillFile(int fd, const std::string& text, const FileIdentity& identity) {
    if (!writeAll(fd, text)) return false;
    if (identity.existed) {
        struct stat status;
        // Only root may give a file away; anyone may keep a group they are in.
        // Where neither holds, the new file stays this user's and the save goes on.
        if (fstat(fd, &status) == 0 && (status.st_uid != identity.owner || status.st_gid != identity.group)) {
            const uid_t owner = geteuid() == 0 ? identity.owner : static_cast<uid_t>(-1);
            if (fchown(fd, owner, identity.group) != 0) errno = 0;
        }
    }
    return fchmod(fd, identity.mode) == 0 && fsync(fd) == 0;
}

// A fresh name for a temporary file beside the target.
std::string temporaryName(const std::string& target, int attempt) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                         (static_cast<std::uint64_t>(getpid()) << 20);
    seed ^= static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15u;  // each try lands elsewhere
    std::string name = target + ".";
    for (std::size_t i = 0; i < kTemporarySuffixLetters; ++i) {
        name += kLetters[seed % (sizeof kLetters - 1)];
        seed /= sizeof kLetters - 1;
    }
    return name;
}

// Gives the unnamed file a name beside the target: the bare descriptor where
// this process may link it, its /proc path otherwise.
bool linkUnnamed(int fd, const std::string& target, std::string& name) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        name = temporaryName(target, attempt);
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) continue;
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

enum class Unnamed { kReplaced, kFailed, kUnsupported };

// Makes the new file without a name (O_TMPFILE), so a save killed while
// writing it leaves nothing behind; it is named only for the instant between
// its link and the rename.
Unnamed replaceThroughUnnamedFile(const std::string& target, const std::string& text, const FileIdentity& identity) {
#ifdef O_TMPFILE
    if (namedTemporariesForced) return Unnamed::kUnsupported;
    const int fd = open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR ? Unnamed::kUnsupported : Unnamed::kFailed;
    std::string name;
    const bool filled = fillFile(fd, text, identity);
    const bool linked = filled && linkUnnamed(fd, target, name);
    const int error = errno;
    close(fd);
    // Without /proc an unprivileged process cannot name the file at all.
    if (filled && !linked && error == ENOENT) return Unnamed::kUnsupported;
    if (!linked) {
        errno = error;
        return Unnamed::kFailed;
    }
    if (rename(name.c_str(), target.c_str()) == 0) return Unnamed::kReplaced;
    const int renameError = errno;
    unlink(name.c_str());
    errno = renameError;
    return Unnamed::kFailed;
#else
    (void)target;
    (void)text;
    (void)identity;
    return Unnamed::kUnsupported;
#endif
}

// Writes the text to a named temporary file beside the target (target.XXXXXX),
// flushes it and renames it over the target; on failure it is removed.
bool replaceThroughNamedFile(const std::string& target, const std::string& text, const FileIdentity& identity) {
    std::string temporary = target + "." + std::string(kTemporarySuffixLetters, 'X');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool written = fillFile(fd, text, identity);
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
    if (written) error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

// Replaces the target with the text in one rename; false with errno set.
bool replaceFile(const std::string& target, const std::string& text) {
    FileIdentity identity;
    if (!identityOf(target, identity)) return false;
    switch (replaceThroughUnnamedFile(target, text, identity)) {
        case Unnamed::kReplaced: return true;
        case Unnamed::kFailed: return false;
        case Unnamed::kUnsupported: break;
    }
    return replaceThroughNamedFile(target, text, identity);
}

// The locked part of a save: read the target afresh, edit, replace.
ProfileWriteResult editLocked(const std::string& target, const ProfileWrite* writes, int count, ParsedProfile& edited) {
    const LoadResult loaded = loadProfile(target, edited);
    if (loaded == LoadResult::kUnreadable) return systemFailure();
    if (!edited.complete) return failedResult(kTooLargeReason);
    for (int i = 0; i < count; ++i) applyWrite(edited, writes[i]);
    removeStaleTemporaries(target);
    if (!replaceFile(target, edited.text)) return systemFailure();
    return savedResult();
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

ProfileWriteResult writeProfileStrings(const char* path, const ProfileWrite* writes, int count) {
    if (count <= 0) return savedResult();
    const std::string native = nativePath(path);
    ProfileWriteResult result = savedResult();
    ParsedProfile edited;
    std::string target;
    if (!followLinks(native, target)) {
        result = systemFailure();
    } else if (const int lock = lockForSave(native, result); lock >= 0) {
        result = editLocked(target, writes, count, edited);
        close(lock);
    }
    ParsedProfile* cached = cachedProfile(native);
    if (result.ok) {
        ParsedProfile& slot = cached ? *cached : freeSlot();
        slot = std::move(edited);
        slot.path = native;
    } else if (cached) {
        cached->path.clear();
    }
    return result;
}

ProfileWriteResult writeProfileString(const char* path, const char* section, const char* key, const char* value) {
    const ProfileWrite write = {section, key, value};
    return writeProfileStrings(path, &write, 1);
}

void forceNamedTemporaryFiles(bool force) { namedTemporariesForced = force; }

void forgetParsedProfiles() {
    for (ParsedProfile& slot : profileCache.slots) slot = ParsedProfile{};
    profileCache.nextSlot = 0;
}

bool hasProfileKey(const char* path, const char* section, const char* key) {
    return findEntry(profileFor(path), section, key) >= 0;
}
