// The access decision for plain and hashed stored passwords, and the access
// tokens: what they prove, for whom, for how long, and what breaks them. Each
// case has a settings path of its own in a fresh folder, where the key file
// and the spent frame tokens are kept.
#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "front/access.h"
#include "front/program.h"
#include "front/settings.h"

namespace {

// Times counted from this second are passed to the calls in place of the real clock, so a limit
// can be checked one second to either side.
constexpr std::int64_t kLogin = 1700000000;  // wall-clock second of the password login

// A hash string as quorvane-passwd makes it, at the cheapest cost so the tests
// stay quick; the verifying side reads the cost from the string.
std::string hashOf(const std::string& password) {
    char hash[crypto_pwhash_STRBYTES];
    // Hashing fails when its memory cannot be had. The empty string returned then lacks the
    // "$argon2id$" prefix that the hashed-password test asserts first.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
        return "";
    return hash;
}

// A file that cannot be opened reads as an empty string, not as an error, so a caller that depends
// on the contents has to check the size.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The access functions work on the globals settings and program, so the fixture copies both,
// points them at a folder of its own and puts them back afterwards. A test usually sets the stored
// pairs, makes a token with token and presents it through levelFor in the password's place.
class AccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(prepareAccess());
        saved = settings;
        savedProgram = program;
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quorvane-access-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The key file is named after the settings path, here stats.cfg.key, so the path is set
        // before loadTokenKey. The pairs come before it too: with none set, the call would only
        // drop the key already held.
        useSettingsPath(folder + "/stats.cfg");
        setPairs("visitor", "secret", "boss", "Top$ecret");
        ASSERT_TRUE(loadTokenKey());
    }
    void TearDown() override {
        // Order matters: the pairs are emptied before loadTokenKey and the saved settings return
        // after it. Restored earlier, they could bring back a pair, and the call would load a key
        // again.
        setPairs("", "", "", "");
        loadTokenKey();  // with no pair to sign for, it only drops this case's key
        settings = saved;
        program = savedProgram;
        std::system(("rm -rf " + folder).c_str());
    }

    static void useSettingsPath(const std::string& path) {
        std::snprintf(program.settingsPath, sizeof program.settingsPath, "%s", path.c_str());
    }

    // All four fields are written on each call, so a test that changes one value repeats the
    // others. The token key file is not loaded again: tokens are made and judged by the pairs as
    // they stand at the time of the call.
    static void setPairs(const std::string& guestLogin, const std::string& guestPassword,
                         const std::string& adminLogin, const std::string& adminPassword) {
        std::snprintf(settings.GuestLogin, sizeof settings.GuestLogin, "%s", guestLogin.c_str());
        std::snprintf(settings.GuestPassword, sizeof settings.GuestPassword, "%s", guestPassword.c_str());
        std::snprintf(settings.AdminLogin, sizeof settings.AdminLogin, "%s", adminLogin.c_str());
        std::snprintf(settings.AdminPassword, sizeof settings.AdminPassword, "%s", adminPassword.c_str());
    }

    // The defaults stand for an ordinary page asked for in the very second of the login. Tests of
    // expiry or of the frame page pass their own values.
    static AccessLevel levelFor(const std::string& login, const std::string& password, bool framePage = false,
                                std::int64_t now = kLogin) {
        return decideAccess(login.c_str(), password.c_str(), framePage, now).level;
    }

    // Returns an empty string when makeAccessToken makes no token. now is the time of issue and
    // loginTime the start of the session; passing only now gives a token made later in the same
    // session.
    static std::string token(TokenPurpose purpose, AccessLevel level, const std::string& login,
                             std::int64_t now = kLogin, std::int64_t loginTime = kLogin) {
        // One more than the limit leaves room for the terminating zero.
        char out[kAccessTokenLimit + 1];
        makeAccessToken(purpose, level, login.c_str(), loginTime, now, out, sizeof out);
        return out;
    }

    Settings saved;
    Program savedProgram;
    std::string folder;
};

struct CredentialCase {
    const char* name;
    std::string login;
    std::string password;
    AccessLevel expected;
};

// Credentials are judged as on an ordinary page at kLogin. The trace puts the row's name into a
// failure message, which would otherwise show only the two levels.
void expectLevels(const CredentialCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(decideAccess(cases[i].login.c_str(), cases[i].password.c_str(), false, kLogin).level,
                  cases[i].expected);
    }
}

// The pairs are those from SetUp. Most refused rows are one small step from a stored pair, such as
// a changed letter case, a missing last letter or the other pair's password, so a comparison that
// ignores case, trims or stops early fails here.
TEST_F(AccessTest, PlainStoredPasswordsCompareExactly) {
    const CredentialCase cases[] = {
        {"guest pair", "visitor", "secret", kAccessGuest},
        {"admin pair", "boss", "Top$ecret", kAccessAdmin},
        {"empty credentials, guest pair set", "", "", kAccessNone},
        {"login case counts", "Visitor", "secret", kAccessNone},
        {"password case counts", "visitor", "Secret", kAccessNone},
        {"trailing space counts", "visitor", "secret ", kAccessNone},
        {"password prefix", "visitor", "secre", kAccessNone},
        {"guest login, admin password", "visitor", "Top$ecret", kAccessNone},
        {"admin login, guest password", "boss", "secret", kAccessNone},
        {"login only", "boss", "", kAccessNone},
    };
    expectLevels(cases, std::size(cases));
}

TEST_F(AccessTest, EmptyPairsFollowTheEmptyCredentialsRule) {
    // With both pairs empty, empty credentials match either one, and the expected answer is guest,
    // not admin. Anything typed in either field is refused.
    setPairs("", "", "", "");
    const CredentialCase open[] = {
        {"empty credentials: open guest access", "", "", kAccessGuest},
        {"a typed login is not guest", "someone", "", kAccessNone},
        {"a typed password is not guest", "", "x", kAccessNone},
    };
    expectLevels(open, std::size(open));

    // When both pairs match, the lower level is expected, so a guest pair set equal to the admin's
    // does not hand out admin rights.
    setPairs("same", "pair", "same", "pair");
    const CredentialCase both[] = {{"a pair equal to both is guest", "same", "pair", kAccessGuest}};
    expectLevels(both, std::size(both));

    // Only a wholly empty admin pair admits nobody. With a login set and the password empty, that
    // login and an empty password give admin, whereas the same input is refused while a password
    // is stored.
    setPairs("visitor", "secret", "boss", "");
    const CredentialCase noPassword[] = {{"admin with an empty stored password", "boss", "", kAccessAdmin}};
    expectLevels(noPassword, std::size(noPassword));
}

TEST_F(AccessTest, OnlyTheFirst255CharactersOfATypedPasswordCount) {
    // The stored password fills the limit of 255 characters. Typed with "extra" it has 260, is cut
    // to 255 and matches; substr(1) leaves 254 and does not.
    const std::string stored(kPasswordLimit, 'p');
    setPairs("visitor", stored, "", "");
    const CredentialCase cases[] = {
        {"exactly the stored password", "visitor", stored, kAccessGuest},
        {"longer, same first 255", "visitor", stored + "extra", kAccessGuest},
        {"one short", "visitor", stored.substr(1), kAccessNone},
    };
    expectLevels(cases, std::size(cases));
}

TEST_F(AccessTest, HashedStoredPasswordsVerifyTheTypedPassword) {
    const std::string guestHash = hashOf("secret");
    const std::string adminHash = hashOf("Top$ecret&100%");
    // rfind with position 0 asks whether the string starts with the prefix. Without it the stored
    // value would be compared as plain text, and the rows below would test the wrong path.
    ASSERT_EQ(guestHash.rfind("$argon2id$", 0), 0u);
    setPairs("visitor", guestHash, "boss", adminHash);
    // Typing the hash string itself has to fail: a plain comparison with the stored text would
    // accept it.
    const CredentialCase cases[] = {
        {"guest password", "visitor", "secret", kAccessGuest},
        {"admin password", "boss", "Top$ecret&100%", kAccessAdmin},
        {"wrong password", "boss", "Top$ecret", kAccessNone},
        {"password case counts", "visitor", "SECRET", kAccessNone},
        {"the hash string itself is no password", "boss", adminHash, kAccessNone},
        {"right password, wrong login", "Boss", "Top$ecret&100%", kAccessNone},
        {"guest password with the admin login", "boss", "secret", kAccessNone},
    };
    expectLevels(cases, std::size(cases));

    // A damaged hash string matches nothing, not even itself typed in.
    setPairs("visitor", "$argon2id$damaged", "", "");
    const CredentialCase damaged[] = {{"damaged hash", "visitor", "$argon2id$damaged", kAccessNone}};
    expectLevels(damaged, std::size(damaged));
}

// Flips one bit of the decoded token at `index` (negative: from the end).
std::string withFlippedByte(const std::string& token, int index) {
    // The decoded layout, as forgeToken builds it, is version at 0, purpose at 1, level at 2,
    // issue at 3, login time at 11, expiry at 19, nonce at 27, login from 35, and the tag in the
    // last crypto_auth_BYTES bytes.
    unsigned char bytes[512];
    std::size_t length = 0;
    if (sodium_base642bin(bytes, sizeof bytes, token.c_str(), token.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return "";
    // Index -1 is the last tag byte, and -crypto_auth_BYTES - 1 the last letter of the login, just
    // before the tag. Index 26 is the lowest expiry byte: for an expiry of 1700001800 it is 8 and
    // becomes 9, one second more.
    const std::size_t at = index < 0 ? length - static_cast<std::size_t>(-index) : static_cast<std::size_t>(index);
    bytes[at] ^= index == 2 ? 3 : 1;  // at 2, the level byte: guest 1 becomes admin 2
    char out[1024];
    sodium_bin2base64(out, sizeof out, bytes, length, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

TEST_F(AccessTest, TokensProveTheirLevelForTheirLoginAndTime) {
    const std::string admin = token(kTokenPage, kAccessAdmin, "boss");
    const std::string guest = token(kTokenPage, kAccessGuest, "visitor");
    const std::string frame = token(kTokenFrame, kAccessAdmin, "boss");
    // Made 7 h 50 min into the session: it ends with the session, not 30 min later.
    const std::string late = token(kTokenPage, kAccessAdmin, "boss", kLogin + 7 * 3600 + 50 * 60);
    // The password field carries the token, since decideAccess takes both through the same
    // argument. For the late token, 7 h 50 min is 28200 s; 1800 more would make 30000, past the
    // session's 28800, so its expiry is cut to the session's end.
    struct Case {
        const char* name;
        std::string login;
        std::string password;
        bool framePage;
        std::int64_t now;
        AccessLevel expected;
    } cases[] = {
        {"admin page token", "boss", admin, false, kLogin + 60, kAccessAdmin},
        {"guest page token", "visitor", guest, false, kLogin + 60, kAccessGuest},
        {"last second of its 30 minutes", "boss", admin, false, kLogin + kPageTokenSeconds - 1, kAccessAdmin},
        {"expired", "boss", admin, false, kLogin + kPageTokenSeconds, kAccessNone},
        {"late token before the session ends", "boss", late, false, kLogin + kLoginSessionSeconds - 1, kAccessAdmin},
        {"late token after the session ends", "boss", late, false, kLogin + kLoginSessionSeconds, kAccessNone},
        {"page token on the frame page", "boss", admin, true, kLogin + 60, kAccessAdmin},
        {"frame token on the frame page", "boss", frame, true, kLogin + 60, kAccessAdmin},
        {"frame token after 120 s", "boss", frame, true, kLogin + kFrameTokenSeconds, kAccessNone},
        {"frame token used as a page token", "boss", frame, false, kLogin + 60, kAccessNone},
        {"flipped tag byte", "boss", withFlippedByte(admin, -1), false, kLogin + 60, kAccessNone},
        {"flipped login byte", "boss", withFlippedByte(admin, -crypto_auth_BYTES - 1), false, kLogin + 60, kAccessNone},
        {"flipped expiry byte", "boss", withFlippedByte(admin, 26), false, kLogin + 60, kAccessNone},
        {"flipped level", "visitor", withFlippedByte(guest, 2), false, kLogin + 60, kAccessNone},
        {"guest token presented for admin", "boss", guest, false, kLogin + 60, kAccessNone},
        {"token for another login", "visitor", admin, false, kLogin + 60, kAccessNone},
        {"token without its login", "", admin, false, kLogin + 60, kAccessNone},
        {"cut short", "boss", admin.substr(0, admin.size() - 1), false, kLogin + 60, kAccessNone},
        {"padding added", "boss", admin + "=", false, kLogin + 60, kAccessNone},
        {"not base64", "boss", "!!" + admin, false, kLogin + 60, kAccessNone},
        {"too short to be a token", "boss", admin.substr(0, 40), false, kLogin + 60, kAccessNone},
        {"longer than any token", "boss", std::string(kAccessTokenLimit + 4, 'A'), false, kLogin + 60, kAccessNone},
    };
    // An empty token would be refused just like a damaged one, so the rows that expect no access
    // would hold for the wrong reason.
    ASSERT_FALSE(admin.empty());
    ASSERT_FALSE(late.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessGrant grant = decideAccess(c.login.c_str(), c.password.c_str(), c.framePage, c.now);
        EXPECT_EQ(grant.level, c.expected);
        if (c.expected != kAccessNone) {
            // The grant reports the time of the password login, not of the token's issue, even for
            // the late token made 28200 s afterwards. Tokens made from it therefore cannot stretch
            // the session.
            EXPECT_EQ(grant.loginTime, kLogin);
        }
    }
}

// The times a forged token states.
struct TokenTimes {
    // The order of the fields is the order in which forgeToken writes them into the payload, and
    // the order of the braced values in the tables.
    std::int64_t issue;
    std::int64_t login;
    std::int64_t expiry;
};

// A token made the way an attacker who knows the design would make it, with
// the stored pair that the key is derived from and, when they have read it,
// the key file's secret.
std::string forgeToken(int version, int purpose, AccessLevel level, const std::string& login,
                       const std::string& storedLogin, const std::string& storedPassword, TokenTimes times,
                       const std::string& fileKey = "") {
    // The derivation is written out here a second time on purpose: a keyed hash over label, level,
    // login length, login and password. It has to change together with the program's own, or the
    // first row of the forgery test is refused. An empty fileKey makes the hash unkeyed.
    unsigned char key[crypto_auth_KEYBYTES];
    // The two length bytes, 0 and 4 for "boss", mark where the login ends. Without them "ab" with
    // "c" would hash like "a" with "bc". The level byte gives guest and admin different keys even
    // when their pairs are equal.
    const unsigned char prefix[3] = {static_cast<unsigned char>(level), static_cast<unsigned char>(storedLogin.size() >> 8),
                                     static_cast<unsigned char>(storedLogin.size())};
    const std::string label = "access token key";
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(fileKey.data()), fileKey.size(), sizeof key);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(label.data()), label.size());
    crypto_generichash_update(&state, prefix, sizeof prefix);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(storedLogin.data()), storedLogin.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(storedPassword.data()),
                              storedPassword.size());
    crypto_generichash_final(&state, key, sizeof key);

    std::string payload = {static_cast<char>(version), static_cast<char>(purpose), static_cast<char>(level)};
    // Each time takes eight bytes, highest first. The cast to unsigned comes before the shift, so
    // that negative times such as INT64_MIN shift in a well-defined way.
    for (const std::int64_t time : {times.issue, times.login, times.expiry})
        for (int shift = 56; shift >= 0; shift -= 8) payload += static_cast<char>(static_cast<std::uint64_t>(time) >> shift);
    // Eight constant bytes stand where a made token has its nonce, so equal arguments give equal
    // forgeries. The login needs no length of its own, because the tag after it has a known size.
    payload += "nonce-01";
    payload += login;
    unsigned char tag[crypto_auth_BYTES];
    // The tag covers everything before it, so it is computed first and appended afterwards. It is
    // appended with its length because it may hold zero bytes.
    crypto_auth(tag, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), key);
    payload.append(reinterpret_cast<const char*>(tag), sizeof tag);
    char out[1024];
    sodium_bin2base64(out, sizeof out, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

// Ten minutes lie within a page token's 1800 s but beyond a frame token's 120 s, so these times
// suit page tokens only.
const TokenTimes kFreshTimes = {kLogin, kLogin, kLogin + 600};

TEST_F(AccessTest, ForgedTokensProveNothingWithoutTheKeyFile) {
    const std::string fileKey = readBytes(folder + "/stats.cfg.key");
    // SetUp made this file through loadTokenKey. If it read as empty, the rows meant to know the
    // secret would be forged without a key.
    ASSERT_EQ(fileKey.size(), 32u);
    struct Case {
        const char* name;
        std::string adminLogin, adminPassword;  // the admin pair in the settings
        std::string token;
        std::string login;
        AccessLevel expected;
    } cases[] = {
        // The first row shows the forgery is faithful, so the refusals below count.
        {"knowing the key file and the admin pair", "boss", "Top$ecret",
         forgeToken(2, kTokenPage, kAccessAdmin, "boss", "boss", "Top$ecret", kFreshTimes, fileKey), "boss",
         kAccessAdmin},
        {"knowing the admin pair only", "boss", "Top$ecret",
         forgeToken(2, kTokenPage, kAccessAdmin, "boss", "boss", "Top$ecret", kFreshTimes), "boss", kAccessNone},
        {"knowing the key file only", "boss", "Top$ecret",
         forgeToken(2, kTokenPage, kAccessAdmin, "boss", "", "", kFreshTimes, fileKey), "boss", kAccessNone},
        {"empty admin pair admits no token", "", "",
         forgeToken(2, kTokenPage, kAccessAdmin, "", "", "", kFreshTimes, fileKey), "", kAccessNone},
        {"open guest access admits no token", "boss", "Top$ecret",
         forgeToken(2, kTokenPage, kAccessGuest, "", "", "", kFreshTimes, fileKey), "", kAccessNone},
        {"another format version", "boss", "Top$ecret",
         forgeToken(1, kTokenPage, kAccessAdmin, "boss", "boss", "Top$ecret", kFreshTimes, fileKey), "boss",
         kAccessNone},
        {"an unknown purpose", "boss", "Top$ecret",
         forgeToken(2, 3, kAccessAdmin, "boss", "boss", "Top$ecret", kFreshTimes, fileKey), "boss", kAccessNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pair is set per row and the guest pair is always empty. The open-guest row thus
        // presents a token with no login where empty credentials would be let in, and it is still
        // refused.
        setPairs("", "", c.adminLogin, c.adminPassword);
        EXPECT_EQ(levelFor(c.login, c.token, false, kLogin + 1), c.expected);
    }
}

TEST_F(AccessTest, TokenLifetimesHoldWhateverTheSignature) {
    const std::string fileKey = readBytes(folder + "/stats.cfg.key");
    const std::int64_t now = kLogin + 3600;  // an hour into the session
    // Forged with the right key and pair, these tokens can fail on their times alone. Rows sit on
    // both sides of a limit: from now - 10 to now + 110 is 120 s and passes, to now + 111 is 121 s
    // and fails, though neither has expired.
    struct Case {
        const char* name;
        int purpose;
        TokenTimes times;
        AccessLevel expected;
    } cases[] = {
        {"page token of 30 minutes", kTokenPage, {now - 60, kLogin, now - 60 + 1800}, kAccessAdmin},
        {"page token of 30 minutes and a second", kTokenPage, {now - 60, kLogin, now - 60 + 1801}, kAccessNone},
        {"page token of a year", kTokenPage, {now, kLogin, now + 365 * 86400}, kAccessNone},
        {"frame token of 120 s", kTokenFrame, {now - 10, kLogin, now + 110}, kAccessAdmin},
        {"frame token of 121 s", kTokenFrame, {now - 10, kLogin, now + 111}, kAccessNone},
        {"issued a minute ahead of the clock", kTokenPage, {now + 60, kLogin, now + 600}, kAccessAdmin},
        {"issued more than a minute ahead", kTokenPage, {now + 61, kLogin, now + 600}, kAccessNone},
        {"issued far ahead, then 30 minutes", kTokenPage, {now + 86400, kLogin, now + 86400 + 1800}, kAccessNone},
        {"login 8 hours ago less a second", kTokenPage, {now - 60, now - 8 * 3600 + 1, now + 600}, kAccessAdmin},
        {"login 8 hours ago", kTokenPage, {now - 60, now - 8 * 3600, now + 600}, kAccessNone},
        {"login a week ago", kTokenPage, {now - 60, now - 7 * 86400, now + 600}, kAccessNone},
        {"login a minute ahead of the clock", kTokenPage, {now - 60, now + 60, now + 600}, kAccessAdmin},
        {"login more than a minute ahead", kTokenPage, {now - 60, now + 61, now + 600}, kAccessNone},
        {"times at the ends of the range", kTokenPage, {INT64_MIN, INT64_MAX, INT64_MAX}, kAccessNone},
        {"issue at the start of time", kTokenPage, {INT64_MIN, kLogin, now + 600}, kAccessNone},
    };
    // In the last two rows the expiry less the issue time does not fit in 64 bits, and a wrapped
    // difference could pass for a short lifetime. The session is measured against the clock: a
    // login 28799 s ago passes although the token's expiry lies beyond the session's end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string token = forgeToken(2, c.purpose, kAccessAdmin, "boss", "boss", "Top$ecret", c.times, fileKey);
        // Frame tokens are presented on the frame page, since anywhere else their purpose alone
        // would have them refused.
        EXPECT_EQ(levelFor("boss", token, c.purpose == kTokenFrame, now), c.expected);
    }
}

TEST_F(AccessTest, FrameTokensAreGoodForOneUse) {
    const std::string first = token(kTokenFrame, kAccessAdmin, "boss");
    const std::string second = token(kTokenFrame, kAccessAdmin, "boss");  // in the same second
    const std::string page = token(kTokenPage, kAccessAdmin, "boss");
    // Level, login and times are the same, so only the nonce can make the two differ. If they were
    // equal, using the first would also spend the second.
    ASSERT_NE(first, second);
    // The rows share one ledger and depend on their order: each repeat is refused because of an
    // earlier row. Page tokens are not spent, even on the frame page.
    struct Case {
        const char* name;
        std::string token;
        std::int64_t now;
        AccessLevel expected;
    } uses[] = {
        {"first use", first, kLogin + 5, kAccessAdmin},
        {"the same token again", first, kLogin + 6, kAccessNone},
        {"another frame token", second, kLogin + 7, kAccessAdmin},
        {"the first once more", first, kLogin + 8, kAccessNone},
        {"a page token on the frame page", page, kLogin + 9, kAccessAdmin},
        {"the page token again", page, kLogin + 10, kAccessAdmin},
    };
    for (const Case& c : uses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(levelFor("boss", c.token, true, c.now), c.expected);
    }
    const std::string ledger = folder + "/stats.cfg.used";
    struct stat status;
    ASSERT_EQ(::stat(ledger.c_str(), &status), 0);
    // The mask drops the file type bits; what remains must be reading and writing for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Spent tokens are forgotten once they have expired: after a third, the
    // ledger holds as much as it did with the first alone.
    const std::size_t one = readBytes(ledger).size() / 2;
    // The first two tokens expired at kLogin + 120. Using the third at kLogin + 301 therefore has
    // to drop both records and add one.
    const std::string third = token(kTokenFrame, kAccessAdmin, "boss", kLogin + 300);
    EXPECT_EQ(levelFor("boss", third, true, kLogin + 301), kAccessAdmin);
    EXPECT_EQ(readBytes(ledger).size(), one);

    // A ledger that cannot be written takes no frame token.
    const std::string fourth = token(kTokenFrame, kAccessAdmin, "boss", kLogin + 302);
    // The ledger file has to go before mkdir can take its name. A folder there blocks writing even
    // for root, whom permission bits would not stop. The token itself is good, so the refusal
    // comes from the failure to record its use.
    ASSERT_EQ(::unlink(ledger.c_str()), 0);
    ASSERT_EQ(::mkdir(ledger.c_str(), 0700), 0);
    EXPECT_EQ(levelFor("boss", fourth, true, kLogin + 303), kAccessNone);
}

TEST_F(AccessTest, WithoutTheKeyFileTokensFallBackToThePairs) {
    // The key file's place is taken by a folder: it can be neither read nor made.
    useSettingsPath(folder + "/other.cfg");
    ASSERT_EQ(::mkdir((folder + "/other.cfg.key").c_str(), 0700), 0);
    EXPECT_FALSE(loadTokenKey());
    // loadTokenKey has reported failure, yet tokens are still made and accepted, signed with a key
    // derived from the stored pair alone.
    const std::string made = token(kTokenPage, kAccessAdmin, "boss");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(levelFor("boss", made, false, kLogin + 1), kAccessAdmin);
    // The forgery passes no file key and is accepted, which shows that nothing but the pair goes
    // into the fallback key.
    EXPECT_EQ(levelFor("boss", forgeToken(2, kTokenPage, kAccessAdmin, "boss", "boss", "Top$ecret", kFreshTimes),
                       false, kLogin + 1),
              kAccessAdmin);
    // Changing the password ends earlier tokens in the fallback too, as the pair is still part of
    // the key.
    setPairs("visitor", "secret", "boss", "N3w");
    EXPECT_EQ(levelFor("boss", made, false, kLogin + 1), kAccessNone);
}

TEST_F(AccessTest, TokensCarryOnlyUrlSafeCharacters) {
    // Bytes outside ASCII at the greatest login length check the encoding and the size together.
    // The result has to fill kAccessTokenLimit exactly, so a change to the payload's layout means
    // changing that limit as well.
    const std::string longLogin(kTokenLoginLimit, '\xE0');
    setPairs("visitor", "secret", longLogin, "Top$ecret");
    const std::string longest = token(kTokenPage, kAccessAdmin, longLogin);
    EXPECT_EQ(longest.size(), static_cast<std::size_t>(kAccessTokenLimit));
    // The list is the 64 URL-safe characters; plus, slash and the padding sign are not among them.
    EXPECT_EQ(longest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(levelFor(longLogin, longest, false, kLogin + 1), kAccessAdmin);
}

TEST_F(AccessTest, ChangedCredentialsEndEveryEarlierToken) {
    const std::string admin = token(kTokenPage, kAccessAdmin, "boss");
    const std::string guest = token(kTokenPage, kAccessGuest, "visitor");
    // No key is reloaded here. The new password alone changes the key derived for admin tokens,
    // while the guest key comes from its own pair and stays the same.
    setPairs("visitor", "secret", "boss", "N3w");
    EXPECT_EQ(levelFor("boss", admin, false, kLogin + 1), kAccessNone);
    EXPECT_EQ(levelFor("visitor", guest, false, kLogin + 1), kAccessGuest);  // the guest pair is unchanged
    // The key comes from the stored text, not from what the user types, so replacing a plain
    // password with its hash ends the guest's tokens although the login still takes "secret".
    setPairs("visitor", hashOf("secret"), "boss", "N3w");
    EXPECT_EQ(levelFor("visitor", guest, false, kLogin + 1), kAccessNone);  // same password, now hashed
    // The stored password is again the one the token was made under, so the changed login has to
    // be enough to end it.
    setPairs("guest2", "secret", "boss", "N3w");
    EXPECT_EQ(levelFor("visitor", guest, false, kLogin + 1), kAccessNone);
}

TEST_F(AccessTest, NoTokenIsMadeWhenThereIsNothingToProve) {
    struct Case {
        const char* name;
        AccessLevel level;
        std::int64_t loginTime;
        // The size told to the function, which may be smaller than the real array: 20 is too
        // little for a token while out itself keeps its full room.
        int size;
    } cases[] = {
        {"level none", kAccessNone, kLogin, kAccessTokenLimit + 1},
        {"session over", kAccessAdmin, kLogin - kLoginSessionSeconds, kAccessTokenLimit + 1},
        {"buffer too small", kAccessAdmin, kLogin, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "x" shows that a refusal also clears the buffer; had it begun empty, a
        // function that left it alone would pass.
        char out[kAccessTokenLimit + 1] = "x";
        EXPECT_EQ(makeAccessToken(kTokenPage, c.level, "boss", c.loginTime, kLogin, out, c.size), 0);
        EXPECT_STREQ(out, "");
    }

    // Open guest access has no secret to sign with, and an empty admin pair
    // admits nobody: neither makes tokens, nor accepts any made before.
    const std::string guest = token(kTokenPage, kAccessGuest, "visitor");
    const std::string admin = token(kTokenPage, kAccessAdmin, "boss");
    setPairs("", "", "", "");
    EXPECT_EQ(token(kTokenPage, kAccessGuest, ""), "");
    EXPECT_EQ(token(kTokenPage, kAccessAdmin, ""), "");
    EXPECT_EQ(levelFor("visitor", guest, false, kLogin + 1), kAccessNone);
    EXPECT_EQ(levelFor("boss", admin, false, kLogin + 1), kAccessNone);
}

}  // namespace
