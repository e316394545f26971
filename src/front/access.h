// Who the visitor is: a request's Login and Password checked against the guest
// and admin pairs of the settings, and the access tokens that pages carry in
// their Password field instead of the password. Stored passwords are password
// hash strings or plain text; logins and plain passwords compare in constant time.
#pragma once

#include <cstdint>

enum AccessLevel { kAccessNone = 0, kAccessGuest = 1, kAccessAdmin = 2 };

// What a token is good for: any page, or only the top frame of the deletion
// frameset, whose address carries it.
enum TokenPurpose { kTokenPage = 1, kTokenFrame = 2 };

constexpr int kPasswordLimit = 255;                           // characters of a typed password that count
constexpr int kTokenLoginLimit = 255;                         // longest login a token names
constexpr int kAccessTokenLimit = 408;                        // characters of a token naming the longest login
constexpr std::int64_t kPageTokenSeconds = 30 * 60;           // a page token's lifetime
constexpr std::int64_t kFrameTokenSeconds = 120;              // a frame token's lifetime
constexpr std::int64_t kLoginSessionSeconds = 8 * 60 * 60;    // no token outlives its password login by more
static_assert(kFrameTokenSeconds < kPageTokenSeconds && kPageTokenSeconds < kLoginSessionSeconds);

struct AccessGrant {
    AccessLevel level;
    std::int64_t loginTime;  // wall-clock seconds of the password login behind the grant
};

// Starts the cryptography that password hashes and tokens use; false when it
// cannot start (no random source), and then no token is issued or accepted
// and every visitor has access level none.
bool prepareAccess();

// The access for a request's Login and Password at wall-clock second `now`.
// Both empty: guest when the guest pair is empty, else none. Otherwise a valid
// token for this Login (a frame token only when `framePage`) gives the level it
// names and its login time; anything else is taken as a typed password (its
// first kPasswordLimit characters), tried against the guest pair and then the
// admin pair, and gives the login time `now`.
AccessGrant decideAccess(const char* login, const char* password, bool framePage, std::int64_t now);

// Writes into `out` (size bytes) a token that proves `level` for `login` from
// `now` on, for kPageTokenSeconds or kFrameTokenSeconds, but never beyond
// kLoginSessionSeconds after `loginTime`. Returns its length, or 0 (out empty)
// when there is none to make: level none, that level's stored pair empty (open
// guest access), the session over, or `out` too small.
int makeAccessToken(TokenPurpose purpose, AccessLevel level, const char* login, std::int64_t loginTime,
                     std::int64_t now, char* out, int size);

// A frame token for the current request's visitor, for the address of the
// deletion frameset's top frame; 0 (out empty) as makeAccessToken.
int makeFrameToken(char* out, int size);
