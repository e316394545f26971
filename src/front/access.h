// Who the visitor is: a request's Login and Password checked against the guest
// and admin pairs of the settings, and the access tokens that pages carry in
// their Password field instead of the password. Stored passwords are password
// hash strings or plain text; logins and plain passwords compare in constant time.
// Tokens are signed with the secret of the key file beside the settings file,
// mixed with the stored pair; at most two typed passwords are checked at once
// per settings file, none when the slots that count them cannot be had, and
// each one that fails is written to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

enum AccessLevel { kAccessNone = 0, kAccessGuest = 1, kAccessAdmin = 2 };

// What a token is good for: any page, or only the top frame of the deletion
// frameset, whose address carries it.
enum TokenPurpose { kTokenPage = 1, kTokenFrame = 2 };

constexpr int kPasswordLimit = 255;                           // characters of a typed password that count
constexpr int kTokenLoginLimit = 255;                         // longest login a token names
constexpr int kAccessTokenLimit = 430;                        // characters of a token naming the longest login
constexpr std::int64_t kPageTokenSeconds = 30 * 60;           // a page token's lifetime
constexpr std::int64_t kFrameTokenSeconds = 120;              // a frame token's lifetime
constexpr std::int64_t kLoginSessionSeconds = 8 * 60 * 60;    // no token outlives its password login by more
constexpr std::int64_t kClockSkewSeconds = 60;                // how far a token's times may lie ahead of the clock
static_assert(kFrameTokenSeconds < kPageTokenSeconds && kPageTokenSeconds < kLoginSessionSeconds);

// What the visitor is told on the login block about a refused request.
enum AccessNotice {
    kNoticeNone = 0,
    kNoticeWrongPassword,  // a typed password matched neither pair
    kNoticeBusy,           // no password check slot came free in time; nothing was checked
};

struct AccessGrant {
    AccessLevel level;
    std::int64_t loginTime;  // wall-clock seconds of the password login behind the grant
    AccessNotice notice;     // kNoticeNone whenever level is not none
};

// Starts the cryptography that password hashes and tokens use; false when it
// cannot start (no random source), and then no token is issued or accepted
// and every visitor but an open guest has access level none. Each function
// below that needs it starts it itself, on the first request that does.
bool prepareAccess();

// Reads the token key from the key file beside program.settingsPath, making the
// file on first need; needs the loaded settings. Nothing is read or made while
// both stored pairs are empty, since no token is made then. False when the key
// can be neither read nor made: tokens are then signed with a key derived from
// the stored pairs alone, as the program did before it kept a key file. Until
// this is called, tokens are signed that way too.
bool loadTokenKey();

// The access for a request's Login and Password at wall-clock second `now`.
// Both empty: guest when the guest pair is empty, else none. Otherwise a valid
// token for this Login (a frame token only when `framePage`) gives the level it
// names and its login time. A token signed by this program but refused (run
// out, too long-lived, for another page, a frame token spent before) gives none
// without a notice. Anything else is taken as a typed password (its first
// kPasswordLimit characters): once a password check slot is had, it is tried
// against the guest pair and then the admin pair, and gives the login time
// `now`; no slot gives none with kNoticeBusy (and, when a slot file could not
// be had, one line on standard error naming it and why), and a password that
// matches neither gives none with kNoticeWrongPassword and one line on
// standard error naming the login and REMOTE_ADDR. A frame token, once taken,
// is spent.
AccessGrant decideAccess(const char* login, const char* password, bool framePage, std::int64_t now);

// Writes into `out` (size bytes) a token that proves `level` for `login` from
// `now` on, for kPageTokenSeconds or kFrameTokenSeconds, but never beyond
// kLoginSessionSeconds after `loginTime`; a frame token is good for one use. Returns its length, or 0 (out empty)
// when there is none to make: level none, that level's stored pair empty (open
// guest access), the session over, or `out` too small.
int makeAccessToken(TokenPurpose purpose, AccessLevel level, const char* login, std::int64_t loginTime,
                     std::int64_t now, char* out, int size);

// A frame token for the current request's visitor, for the address of the
// deletion frameset's top frame; 0 (out empty) as makeAccessToken.
int makeFrameToken(char* out, int size);

constexpr int kPasswordHashBytes = 128;  // a password hash string, terminator included

// Writes into `hash` (kPasswordHashBytes) the password hash string of the
// first kPasswordLimit characters of `password`, the ones a login compares.
// False when it cannot be made (no memory for the hashing); `hash` is then empty.
bool hashPassword(const char* password, char (&hash)[kPasswordHashBytes]);

// Overwrites `size` bytes at `secret` with zeros; the compiler keeps the writes
// even when nothing reads the bytes afterwards.
void wipeSecret(void* secret, std::size_t size);

// Whether the `size` bytes at `a` and `b` are equal, in a time that does not
// depend on where they differ.
bool equalSecrets(const void* a, const void* b, std::size_t size);
