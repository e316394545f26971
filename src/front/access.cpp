// Credential checks and access tokens over libsodium. A token is the URL-safe
// base64 (no padding) of a payload and its crypto_auth tag; the tag's key is
// derived from the key file's secret and the stored login and password of the
// level, so reading the settings file is not enough to make one, and changing
// the login or password invalidates every token made before.
#include "front/access.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "front/access_files.h"
#include "front/request.h"
#include "front/settings.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/process.h"

namespace {

constexpr unsigned char kTokenVersion = 2;
// Payload: version, purpose, level, issue time, login time and expiry (8 bytes
// each, most significant first), random bytes, then the login name. The random
// bytes tell apart two frame tokens made in the same second, since each is
// spent on its own.
constexpr int kNonceBytes = 8;
constexpr int kIssueTimeAt = 3;
constexpr int kLoginTimeAt = kIssueTimeAt + kTimeBytes;
constexpr int kExpiryAt = kLoginTimeAt + kTimeBytes;
constexpr int kNonceAt = kExpiryAt + kTimeBytes;
constexpr int kHeaderBytes = kNonceAt + kNonceBytes;
constexpr int kPayloadLimit = kHeaderBytes + kTokenLoginLimit;
constexpr int kTokenBytesLimit = kPayloadLimit + crypto_auth_BYTES;
constexpr int kTokenVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
static_assert(sodium_base64_ENCODED_LEN(kTokenBytesLimit, kTokenVariant) == kAccessTokenLimit + 1);
static_assert(kTokenLoginLimit == kCredentialLimit, "a token names any stored login");
static_assert(crypto_generichash_BYTES_MIN <= crypto_auth_KEYBYTES &&
              crypto_auth_KEYBYTES <= crypto_generichash_BYTES_MAX);
static_assert(kTokenKeyBytes >= crypto_generichash_KEYBYTES_MIN && kTokenKeyBytes <= crypto_generichash_KEYBYTES_MAX);
static_assert(kSpentTokenIdBytes <= crypto_auth_BYTES, "a spent token is known by the start of its tag");

static_assert(kPasswordHashBytes == crypto_pwhash_STRBYTES);

constexpr char kHashPrefix[] = "$argon2id$";  // how crypto_pwhash_str strings begin
constexpr char kKeyLabel[] = "access token key";
constexpr int kDigestBytes = 32;
constexpr int kAddressLimit = 63;  // characters of REMOTE_ADDR the failed-login line names
constexpr int kErrorTextBytes = 256;  // the system's text for an error, terminator included

// The key file's secret, process-wide; without it tokens are signed with a key
// derived from the stored pairs alone.
struct TokenKey {
    bool loaded;
    unsigned char bytes[kTokenKeyBytes];
};

TokenKey tokenKey;

const char* storedLogin(AccessLevel level) {
    return level == kAccessAdmin ? settings.AdminLogin : settings.GuestLogin;
}

const char* storedPassword(AccessLevel level) {
    return level == kAccessAdmin ? settings.AdminPassword : settings.GuestPassword;
}

bool storedPairEmpty(AccessLevel level) {
    return storedLogin(level)[0] == '\0' && storedPassword(level)[0] == '\0';
}

// Byte equality in time that depends on the lengths only: the texts are
// compared through fixed-size digests.
bool sameBytes(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    unsigned char aDigest[kDigestBytes];
    unsigned char bDigest[kDigestBytes];
    crypto_generichash(aDigest, sizeof aDigest, reinterpret_cast<const unsigned char*>(a), aLength, nullptr, 0);
    crypto_generichash(bDigest, sizeof bDigest, reinterpret_cast<const unsigned char*>(b), bLength, nullptr, 0);
    return sodium_memcmp(aDigest, bDigest, kDigestBytes) == 0;
}

bool sameText(const char* a, const char* b) { return sameBytes(a, std::strlen(a), b, std::strlen(b)); }

bool isPasswordHash(const char* stored) { return std::strncmp(stored, kHashPrefix, sizeof kHashPrefix - 1) == 0; }

bool passwordMatches(const char* typed, std::size_t typedLength, const char* stored) {
    if (isPasswordHash(stored))
        return crypto_pwhash_str_verify(stored, typed, typedLength) == 0;
    return sameBytes(typed, typedLength, stored, std::strlen(stored));
}

// Both halves are always compared, so the time taken does not tell which failed.
bool pairMatches(AccessLevel level, const char* login, const char* password, std::size_t passwordLength) {
    const bool loginSame = sameText(login, storedLogin(level));
    const bool passwordSame = passwordMatches(password, passwordLength, storedPassword(level));
    return loginSame && passwordSame;
}

// The tag key of a level: a digest of the level and its stored pair, keyed
// with the key file's secret when it is loaded.
void deriveTokenKey(AccessLevel level, unsigned char key[crypto_auth_KEYBYTES]) {
    const char* login = storedLogin(level);
    const char* password = storedPassword(level);
    const std::size_t loginLength = std::strlen(login);
    const unsigned char prefix[3] = {static_cast<unsigned char>(level), static_cast<unsigned char>(loginLength >> 8),
                                     static_cast<unsigned char>(loginLength)};
    crypto_generichash_state state;
    crypto_generichash_init(&state, tokenKey.loaded ? tokenKey.bytes : nullptr, tokenKey.loaded ? kTokenKeyBytes : 0,
                            crypto_auth_KEYBYTES);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kKeyLabel), sizeof kKeyLabel - 1);
    crypto_generichash_update(&state, prefix, sizeof prefix);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(login), loginLength);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password), std::strlen(password));
    crypto_generichash_final(&state, key, crypto_auth_KEYBYTES);
}

enum TokenVerdict {
    kNotAToken,      // not made by this program for the stored pair: maybe a typed password
    kTokenRefused,   // made by this program, but not good for this request
    kTokenAccepted,
};

struct TokenCheck {
    TokenVerdict verdict;
    AccessGrant grant;  // level none unless accepted
};

// Whether the times of an authentic token hold at `now`. They are checked
// whatever the signature says, so even a token made with a known key lives no
// longer than the program would let it.
bool tokenTimesHold(unsigned char purpose, const unsigned char* bytes, std::int64_t now) {
    const std::int64_t lifetime = purpose == kTokenFrame ? kFrameTokenSeconds : kPageTokenSeconds;
    const std::int64_t issue = getTime(bytes + kIssueTimeAt);
    const std::int64_t loginTime = getTime(bytes + kLoginTimeAt);
    const std::int64_t expiry = getTime(bytes + kExpiryAt);
    // Ordered so that no sum can overflow: issue is bounded above first.
    if (issue > now + kClockSkewSeconds || expiry > issue + lifetime) return false;
    if (loginTime > now + kClockSkewSeconds || loginTime <= now - kLoginSessionSeconds) return false;
    return now < expiry;
}

// What `token` proves for `login`; a frame token that is taken is spent.
TokenCheck checkAccessToken(const char* token, const char* login, bool framePage, std::int64_t now) {
    const TokenCheck notAToken = {kNotAToken, {kAccessNone, 0, kNoticeNone}};
    const TokenCheck refused = {kTokenRefused, {kAccessNone, 0, kNoticeNone}};
    unsigned char bytes[kTokenBytesLimit];
    std::size_t length = 0;
    if (sodium_base642bin(bytes, sizeof bytes, token, std::strlen(token), nullptr, &length, nullptr,
                          kTokenVariant) != 0 ||
        length < kHeaderBytes + crypto_auth_BYTES)
        return notAToken;
    const std::size_t payloadLength = length - crypto_auth_BYTES;
    // The level picks the key, so it is read before the tag is checked; a
    // changed level fails the tag.
    if (bytes[2] != kAccessGuest && bytes[2] != kAccessAdmin) return notAToken;
    const AccessLevel level = static_cast<AccessLevel>(bytes[2]);
    if (storedPairEmpty(level)) return notAToken;
    unsigned char key[crypto_auth_KEYBYTES];
    deriveTokenKey(level, key);
    const bool authentic = crypto_auth_verify(bytes + payloadLength, bytes, payloadLength, key) == 0;
    sodium_memzero(key, sizeof key);
    if (!authentic || bytes[0] != kTokenVersion) return notAToken;
    const unsigned char purpose = bytes[1];
    if (purpose != kTokenPage && !(purpose == kTokenFrame && framePage)) return refused;
    if (!tokenTimesHold(purpose, bytes, now)) return refused;
    const char* named = reinterpret_cast<const char*>(bytes + kHeaderBytes);
    const std::size_t namedLength = payloadLength - kHeaderBytes;
    const char* stored = storedLogin(level);
    const bool storedSame = sameBytes(named, namedLength, stored, std::strlen(stored));
    const bool requestSame = sameBytes(named, namedLength, login, std::strlen(login));
    if (!storedSame || !requestSame) return refused;
    if (purpose == kTokenFrame && !spendFrameToken(bytes + payloadLength, getTime(bytes + kExpiryAt), now))
        return refused;
    return {kTokenAccepted, {level, getTime(bytes + kLoginTimeAt), kNoticeNone}};
}

// Copies at most `limit` bytes of `text` into `out` (size bytes) for a log
// line: every byte outside printable ASCII, the double quote and the backslash
// as \xHH, so that no text can end the line or forge another; cut at a whole
// escape to fit.
void escapeForLog(const char* text, int limit, char* out, int size) {
    static const char kHexDigits[] = "0123456789abcdef";
    int used = 0;
    for (int i = 0; text[i] && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
        if (used + (plain ? 1 : 4) >= size) break;
        if (plain) {
            out[used++] = static_cast<char>(c);
        } else {
            out[used++] = '\\';
            out[used++] = 'x';
            out[used++] = kHexDigits[c >> 4];
            out[used++] = kHexDigits[c & 15];
        }
    }
    out[used] = '\0';
}

// One line on standard error, for the web server's error log and the tools
// that watch it; the password is never part of it.
void reportFailedLogin(const char* login) {
    char loginText[4 * kTokenLoginLimit + 1];
    escapeForLog(login, kTokenLoginLimit, loginText, sizeof loginText);
    const char* address = environmentValue("REMOTE_ADDR");
    char addressText[4 * kAddressLimit + 1];
    escapeForLog(address ? address : "unknown", kAddressLimit, addressText, sizeof addressText);
    char line[sizeof loginText + sizeof addressText + 64];
    std::snprintf(line, sizeof line, "quorvane: failed login for \"%s\" from %s\n", loginText, addressText);
    writeStandardError(line);
}

// One line on standard error when logins are refused because a password check
// slot file cannot be had, so that the site's owner learns why.
void reportUnavailableSlot(const PasswordSlot& slot) {
    char pathText[4 * kSlotPathBytes];
    escapeForLog(slot.unavailablePath, kSlotPathBytes, pathText, sizeof pathText);
    char reason[kErrorTextBytes];
    if (systemErrorText(slot.error, reason, sizeof reason) == 0) std::snprintf(reason, sizeof reason, "unknown error");
    char line[sizeof pathText + sizeof reason + 80];
    std::snprintf(line, sizeof line, "quorvane: password logins refused: cannot open or lock %s: %s\n", pathText,
                  reason);
    writeStandardError(line);
}

}  // namespace

// sodium_init is cheap once it has run, so every entry point that needs the
// cryptography asks again, and unit tests need not start anything. A request
// that checks no password and makes no token never starts it.
bool prepareAccess() { return sodium_init() >= 0; }

bool loadTokenKey() {
    tokenKey.loaded = false;
    if (storedPairEmpty(kAccessGuest) && storedPairEmpty(kAccessAdmin)) return true;
    // Random bytes only for a key file yet to be made: reading one needs no cryptography.
    const auto makeFreshKey = [](unsigned char fresh[kTokenKeyBytes]) {
        if (!prepareAccess()) return false;
        randombytes_buf(fresh, kTokenKeyBytes);
        return true;
    };
    tokenKey.loaded = loadTokenKeyFile(makeFreshKey, tokenKey.bytes);
    return tokenKey.loaded;
}

AccessGrant decideAccess(const char* login, const char* password, bool framePage, std::int64_t now) {
    const AccessGrant refused = {kAccessNone, 0, kNoticeNone};
    // Open guest access checks nothing, so it needs no cryptography.
    if (login[0] == '\0' && password[0] == '\0')
        return storedPairEmpty(kAccessGuest) ? AccessGrant{kAccessGuest, now, kNoticeNone} : refused;
    if (!prepareAccess()) return refused;
    const TokenCheck byToken = checkAccessToken(password, login, framePage, now);
    if (byToken.verdict != kNotAToken) return byToken.grant;
    std::size_t passwordLength = std::strlen(password);
    if (passwordLength > kPasswordLimit) passwordLength = kPasswordLimit;
    // Only hash checks are costly enough to queue for; plain pairs compare at once.
    const bool hashed = isPasswordHash(storedPassword(kAccessGuest)) || isPasswordHash(storedPassword(kAccessAdmin));
    const PasswordSlot slot = hashed ? takePasswordSlot() : PasswordSlot{true, kInvalidFile, false, 0, ""};
    if (!slot.granted) {
        if (slot.unavailable) reportUnavailableSlot(slot);
        return {kAccessNone, 0, kNoticeBusy};
    }
    AccessLevel level = kAccessNone;
    if (pairMatches(kAccessGuest, login, password, passwordLength))
        level = kAccessGuest;
    else if (pairMatches(kAccessAdmin, login, password, passwordLength))
        level = kAccessAdmin;
    releasePasswordSlot(slot);
    if (level != kAccessNone) return {level, now, kNoticeNone};
    reportFailedLogin(login);
    return {kAccessNone, 0, kNoticeWrongPassword};
}

int makeAccessToken(TokenPurpose purpose, AccessLevel level, const char* login, std::int64_t loginTime,
                    std::int64_t now, char* out, int size) {
    if (size > 0) out[0] = '\0';
    if (level == kAccessNone || storedPairEmpty(level) || !prepareAccess()) return 0;
    const std::int64_t lifetime = purpose == kTokenFrame ? kFrameTokenSeconds : kPageTokenSeconds;
    const std::int64_t sessionEnd = loginTime + kLoginSessionSeconds;
    const std::int64_t expiry = now + lifetime < sessionEnd ? now + lifetime : sessionEnd;
    if (expiry <= now) return 0;
    std::size_t loginLength = std::strlen(login);
    if (loginLength > kTokenLoginLimit) loginLength = kTokenLoginLimit;
    const std::size_t payloadLength = kHeaderBytes + loginLength;
    const std::size_t length = payloadLength + crypto_auth_BYTES;
    if (size < 0 || static_cast<std::size_t>(size) < sodium_base64_ENCODED_LEN(length, kTokenVariant)) return 0;

    unsigned char bytes[kTokenBytesLimit];
    bytes[0] = kTokenVersion;
    bytes[1] = static_cast<unsigned char>(purpose);
    bytes[2] = static_cast<unsigned char>(level);
    putTime(bytes + kIssueTimeAt, now);
    putTime(bytes + kLoginTimeAt, loginTime);
    putTime(bytes + kExpiryAt, expiry);
    randombytes_buf(bytes + kNonceAt, kNonceBytes);
    std::memcpy(bytes + kHeaderBytes, login, loginLength);
    unsigned char key[crypto_auth_KEYBYTES];
    deriveTokenKey(level, key);
    crypto_auth(bytes + payloadLength, bytes, payloadLength, key);
    sodium_memzero(key, sizeof key);
    sodium_bin2base64(out, static_cast<std::size_t>(size), bytes, length, kTokenVariant);
    return static_cast<int>(std::strlen(out));
}

int makeFrameToken(char* out, int size) {
    return makeAccessToken(kTokenFrame, request.accessLevel, request.Login, request.loginTime, wallClockSeconds(),
                           out, size);
}

bool hashPassword(const char* password, char (&hash)[kPasswordHashBytes]) {
    hash[0] = '\0';
    if (!prepareAccess()) return false;
    std::size_t length = std::strlen(password);
    if (length > kPasswordLimit) length = kPasswordLimit;
    if (crypto_pwhash_str(hash, password, length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
        return true;
    hash[0] = '\0';
    return false;
}

void wipeSecret(void* secret, std::size_t size) { sodium_memzero(secret, size); }

bool equalSecrets(const void* a, const void* b, std::size_t size) { return sodium_memcmp(a, b, size) == 0; }
