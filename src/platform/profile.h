// INI-style settings files: sections "[name]" of "key=value" entries.
//
// Reading: section and key names match case-insensitively (compareNoCase) with
// white space around them ignored; a value is the text after the first '=' with
// white space at both ends removed, taken as it stands; a line whose first
// non-blank character is ';' or '#' is a comment; for a repeated key the first
// one counts, searched through every section of that name in file order; a
// header is '[' and the name up to the first ']'; a UTF-8 byte-order mark at the
// start is ignored; CR LF and LF line ends are both read. Only the whole lines
// within the first MiB of a file count; a larger file is never rewritten. A
// missing or unreadable file reads as empty. The file last read stays parsed
// until it is written or another path is read (a request reads one).
//
// Writing keeps every other line byte for byte, replaces the first matching
// key's value in place, adds a missing key after the last entry of its section
// and a missing section at the end, keeps the file's line-end style (LF for a new
// file) and replaces the file atomically (a new file in the same folder, flushed,
// renamed over it, permission bits kept, and owner and group where the process
// may give them): a reader at the same moment sees the old file or the new one.
// A file the process may not write is never replaced. A CR or LF inside a
// written value (or name) becomes a space, so a value can never add keys or
// sections. Paths may use '\' or '/' between folders.
//
// Saves of one file exclude each other: each holds an exclusive flock on the
// lock file target + ".lock" (made when missing, mode 0600, never removed)
// from reading the file to replacing it, so no save can lose another's keys; a
// save that does not get the lock within 3 seconds fails. The target is the
// path with its symbolic links followed: the link stays and the file it leads
// to is replaced, and saves through two names of one file take one lock. The
// new file is made unnamed (O_TMPFILE) where the file system can, and named
// for an instant only between its link and the rename; elsewhere it is
// target + ".XXXXXX" from mkstemp. A save killed midway can thus leave such a
// file (holding the password hashes); the next save removes every
// target + ".XXXXXX" regular file of this user with one link before it
// replaces the file.
#pragma once

// Reads a text value: the default when the file, section or key is missing;
// the value (also when empty) otherwise, cut to `limit` characters. `out` holds
// limit + 1 bytes. Returns the length stored.
int readProfileString(const char* path, const char* section, const char* key,
                      const char* fallback, char* out, int limit);

// Whether the file has the key in the section (with any value, empty included).
bool hasProfileKey(const char* path, const char* section, const char* key);

// Whether the file begins with the UTF-8 byte-order mark; false for a missing
// or unreadable one.
bool hasProfileByteOrderMark(const char* path);

// Reads a signed 32-bit number: the default when the key is missing or its value
// empty; otherwise the decimal integer at the start of the value (optional sign;
// no digits gives 0; overflow wraps as a 32-bit number would).
int readProfileInt(const char* path, const char* section, const char* key, int fallback);

// The number a value (white space at its ends ignored) reads as by the rule of
// readProfileInt: the default when it is empty.
int profileNumber(const char* value, int fallback);

// Reads a whole section: its entries as key, '=' and value with the white space
// around both removed, each ended by a zero byte, in file order (a repeated
// section merged), followed by one more zero byte; from the first entry that
// does not fit into `room` bytes (terminators included) on, entries are left
// out. Returns the number of bytes before the final zero byte (0 for a missing
// or empty section). Lines without '=' are returned trimmed.
int readProfileSection(const char* path, const char* section, char* out, int room);

// One key to write.
struct ProfileWrite {
    const char* section;
    const char* key;
    const char* value;
};

constexpr int kProfileReasonBytes = 128;  // room for why a write failed, terminator included

// The outcome of a write.
struct ProfileWriteResult {
    bool ok;                           // the file now holds the writes
    char reason[kProfileReasonBytes];  // when not ok: the system's error text, "the settings
                                       // file is busy" (lock not had in time) or "the settings
                                       // file is too large to rewrite"; empty when ok
};

// Applies the writes in order as one atomic rewrite of the file, creating the
// file when it is missing; a later write to the same key wins. Not ok when the
// file could not be locked, read or replaced; the old file is then unchanged.
// No writes (count 0) is ok and touches nothing.
ProfileWriteResult writeProfileStrings(const char* path, const ProfileWrite* writes, int count);

// One key, as above.
ProfileWriteResult writeProfileString(const char* path, const char* section, const char* key,
                                      const char* value);

// A save whose writes depend on what the file holds: `choose` is called once
// the save lock is held and the file has been read afresh, and every read above
// of the same path then sees that reading. It puts at most `room` writes into
// `writes` (the texts they point at must outlive the call) and returns how many;
// or returns -1, with the reason in `reason` (kProfileReasonBytes, terminated),
// to make no change.
struct ProfileWritePlan {
    int (*choose)(void* context, ProfileWrite* writes, int room, char* reason);
    void* context;
    int room;
};

// As writeProfileStrings, with the writes the plan chooses under the lock. Not
// ok, with the plan's reason, when it refuses; ok and the file untouched when
// it chooses none.
ProfileWriteResult writePlannedProfileStrings(const char* path, const ProfileWritePlan& plan);

// Makes saves use the named temporary file even where unnamed ones exist, as on
// file systems without O_TMPFILE (for tests).
void forceNamedTemporaryFiles(bool force);

// Forgets the parsed file, so the next read parses anew (for tests).
void forgetParsedProfiles();
