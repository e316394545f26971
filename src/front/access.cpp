// Credential checks and access tokens over libsodium. A token is the URL-safe
// base64 (no padding) of a payload and its crypto_auth tag; the tag's key is
// derived from the stored login and password of the level, so changing either
// invalidates every token made before.
#include "front/access.h"

#include <sodium.h>

#include <cstring>

#include "front/request.h"
#include "front/settings.h"
#include "platform/clock.h"

namespace {

constexpr unsigned char kTokenVersion = 1;
// Payload: version, purpose, level, login time and expiry (8 bytes each, most
// significant first), then the login name.
constexpr int kTimeBytes = 8;
constexpr int kHeaderBytes = 3 + 2 * kTimeBytes;
constexpr int kLoginTimeAt = 3;
constexpr int kExpiryAt = kLoginTimeAt + kTimeBytes;
constexpr int kPayloadLimit = kHeaderBytes + kTokenLoginLimit;
constexpr int kTokenBytesLimit = kPayloadLimit + crypto_auth_BYTES;
constexpr int kTokenVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
static_assert(sodium_base64_ENCODED_LEN(kTokenBytesLimit, kTokenVariant) == kAccessTokenLimit + 1);
static_assert(kTokenLoginLimit == kCredentialLimit, "a token names any stored login");
static_assert(crypto_generichash_BYTES_MIN <= crypto_auth_KEYBYTES &&
              crypto_auth_KEYBYTES <= crypto_generichash_BYTES_MAX);

constexpr char kHashPrefix[] = "$argon2id$";  // how crypto_pwhash_str strings begin
constexpr char kKeyLabel[] = "access token key";
constexpr int kDigestBytes = 32;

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

bool passwordMatches(const char* typed, std::size_t typedLength, const char* stored) {
    if (std::strncmp(stored, kHashPrefix, sizeof kHashPrefix - 1) == 0)
        return crypto_pwhash_str_verify(stored, typed, typedLength) == 0;
    return sameBytes(typed, typedLength, stored, std::strlen(stored));
}

// Both halves are always compared, so the time taken does not tell which failed.
bool pairMatches(AccessLevel level, const char* login, const char* password, std::size_t passwordLength) {
    const bool loginSame = sameText(login, storedLogin(level));
    const bool passwordSame = passwordMatches(password, passwordLength, storedPassword(level));
    return loginSame && passwordSame;
}

// The tag key of a level: a digest of the level and its stored pair.
void deriveTokenKey(AccessLevel level, unsigned char key[crypto_auth_KEYBYTES]) {
    const char* login = storedLogin(level);
    const char* password = storedPassword(level);
    const std::size_t loginLength = std::strlen(login);
    const unsigned char prefix[3] = {static_cast<unsigned char>(level), static_cast<unsigned char>(loginLength >> 8),
                                     static_cast<unsigned char>(loginLength)};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_auth_KEYBYTES);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(kKeyLabel), sizeof kKeyLabel - 1);
    crypto_generichash_update(&state, prefix, sizeof prefix);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(login), loginLength);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password), std::strlen(password));
    crypto_generichash_final(&state, key, crypto_auth_KEYBYTES);
}

void putTime(unsigned char* at, std::int64_t value) {
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < kTimeBytes; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * (kTimeBytes - 1 - i)));
}

std::int64_t getTime(const unsigned char* at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < kTimeBytes; ++i) bits = bits << 8 | at[i];
    return static_cast<std::int64_t>(bits);
}

// The level and login time that `token` proves for `login`, or level none.
AccessGrant checkAccessToken(const char* token, const char* login, bool framePage, std::int64_t now) {
    const AccessGrant refused = {kAccessNone, 0};
    unsigned char bytes[kTokenBytesLimit];
    std::size_t length = 0;
    if (sodium_base642bin(bytes, sizeof bytes, token, std::strlen(token), nullptr, &length, nullptr,
                          kTokenVariant) != 0 ||
        length < kHeaderBytes + crypto_auth_BYTES)
        return refused;
    const std::size_t payloadLength = length - crypto_auth_BYTES;
    // The level picks the key, so it is read before the tag is checked; a
    // changed level fails the tag.
    if (bytes[2] != kAccessGuest && bytes[2] != kAccessAdmin) return refused;
    const AccessLevel level = static_cast<AccessLevel>(bytes[2]);
    if (storedPairEmpty(level)) return refused;
    unsigned char key[crypto_auth_KEYBYTES];
    deriveTokenKey(level, key);
    const bool authentic = crypto_auth_verify(bytes + payloadLength, bytes, payloadLength, key) == 0;
    sodium_memzero(key, sizeof key);
    if (!authentic || bytes[0] != kTokenVersion) return refused;
    const unsigned char purpose = bytes[1];
    if (purpose != kTokenPage && !(purpose == kTokenFrame && framePage)) return refused;
    const std::int64_t loginTime = getTime(bytes + kLoginTimeAt);
    const std::int64_t expiry = getTime(bytes + kExpiryAt);
    if (now >= expiry) return refused;  // makeAccessToken never dates it beyond the session
    const char* named = reinterpret_cast<const char*>(bytes + kHeaderBytes);
    const std::size_t namedLength = payloadLength - kHeaderBytes;
    const char* stored = storedLogin(level);
    const bool storedSame = sameBytes(named, namedLength, stored, std::strlen(stored));
    const bool requestSame = sameBytes(named, namedLength, login, std::strlen(login));
    if (!storedSame || !requestSame) return refused;
    return {level, loginTime};
}

}  // namespace

// sodium_init is cheap once it has run, so every entry point asks again and
// unit tests need not start anything.
bool prepareAccess() { return sodium_init() >= 0; }

AccessGrant decideAccess(const char* login, const char* password, bool framePage, std::int64_t now) {
    const AccessGrant refused = {kAccessNone, 0};
    if (!prepareAccess()) return refused;
    if (login[0] == '\0' && password[0] == '\0')
        return storedPairEmpty(kAccessGuest) ? AccessGrant{kAccessGuest, now} : refused;
    const AccessGrant byToken = checkAccessToken(password, login, framePage, now);
    if (byToken.level != kAccessNone) return byToken;
    std::size_t passwordLength = std::strlen(password);
    if (passwordLength > kPasswordLimit) passwordLength = kPasswordLimit;
    if (pairMatches(kAccessGuest, login, password, passwordLength)) return {kAccessGuest, now};
    if (pairMatches(kAccessAdmin, login, password, passwordLength)) return {kAccessAdmin, now};
    return refused;
}

int makeAccessToken(TokenPurpose purpose, AccessLevel level, const char* login, std::int64_t loginTime,
                    std::int64_t now, char* out, int size) {
    if (size > 0) out[0] = '\0';
    if (level == kAccessNone || !prepareAccess() || storedPairEmpty(level)) return 0;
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
    putTime(bytes + kLoginTimeAt, loginTime);
    putTime(bytes + kExpiryAt, expiry);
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
