// The token key file, the spent frame token ledger and the password check slots.
#include "front/access_files.h"

#include <cstdio>
#include <cstring>

#include "front/access.h"
#include "front/program.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/private_files.h"

namespace {

constexpr int kSuffixLimit = 6;  // ".slot1"
// sizeof settingsPath already counts the terminator, so the longest settings path still fits whole
// with a suffix of up to six characters; a longer suffix needs a larger kSuffixLimit.
constexpr int kCompanionPathBytes = sizeof(Program::settingsPath) + kSuffixLimit;
// A ledger record: the token's id, then its expiry, 8 bytes, most significant first.
constexpr int kSpentRecordBytes = kSpentTokenIdBytes + kTimeBytes;

const char* const kSlotSuffixes[] = {".slot1", ".slot2"};

void companionPath(const char* suffix, char (&out)[kCompanionPathBytes]) {
    std::snprintf(out, sizeof out, "%s%s", program.settingsPath, suffix);
}

}  // namespace

void putTime(unsigned char* at, std::int64_t value) {
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    // The first byte takes the top eight bits (shift 56) and the last the lowest (shift 0): 258 is
    // stored as six zero bytes, then 1 and 2.
    for (int i = 0; i < kTimeBytes; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * (kTimeBytes - 1 - i)));
}

std::int64_t getTime(const unsigned char* at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < kTimeBytes; ++i) bits = bits << 8 | at[i];
    return static_cast<std::int64_t>(bits);
}

bool loadTokenKeyFile(bool (*makeFresh)(unsigned char fresh[kTokenKeyBytes]), unsigned char key[kTokenKeyBytes]) {
    char path[kCompanionPathBytes];
    companionPath(".key", path);
    if (readSecretFile(path, key, kTokenKeyBytes)) return true;
    unsigned char fresh[kTokenKeyBytes];
    if (!makeFresh(fresh)) return false;
    // The key is what this call delivers, not a copy of fresh: another request may have made the
    // file since the read above failed, and both must sign with the same secret.
    const bool loaded = readOrMakeSecretFile(path, fresh, key, kTokenKeyBytes);
    wipeSecret(fresh, sizeof fresh);
    return loaded;
}

// The lock is held from the read to the rewrite, so of two requests bringing the same token only
// one can find it absent.
bool spendFrameToken(const unsigned char id[kSpentTokenIdBytes], std::int64_t expiry, std::int64_t now) {
    char path[kCompanionPathBytes];
    companionPath(".used", path);
    FileHandle ledger = kInvalidFile;
    LockOutcome lock = tryLockFile(path, &ledger);
    // Only a busy lock is tried again, at most 2000 / 20 = 100 times; one that is unavailable ends
    // the loop at once.
    for (int waited = 0; lock == kLockBusy && waited < kLedgerWaitMilliseconds; waited += kLockRetryMilliseconds) {
        sleepMilliseconds(kLockRetryMilliseconds);
        lock = tryLockFile(path, &ledger);
    }
    if (lock != kLockHeld) return false;

    static unsigned char records[(kSpentTokenLimit + 1) * kSpentRecordBytes];
    const long got = readFile(ledger, records, kSpentTokenLimit * kSpentRecordBytes);
    // A failed read skips the loop and the rewrite but still reaches unlockFile below.
    bool fresh = got >= 0;
    int kept = 0;
    // A torn last record (a write cut short) is dropped with the expired ones.
    for (long at = 0; fresh && at + kSpentRecordBytes <= got; at += kSpentRecordBytes) {
        const unsigned char* record = records + at;
        // Expiry equal to now counts as expired, just as tokenTimesHold refuses such a token, so
        // forgetting its record cannot make it usable again.
        if (getTime(record + kSpentTokenIdBytes) <= now) continue;
        if (equalSecrets(record, id, kSpentTokenIdBytes)) fresh = false;
        // Live records close up over expired ones: with A expired in A, B, C, B moves to place 0,
        // C to 1, and the new record goes to 2. A record may be moved onto itself, hence memmove.
        std::memmove(records + kept * kSpentRecordBytes, record, kSpentRecordBytes);
        ++kept;
    }
    if (fresh && kept < kSpentTokenLimit) {
        unsigned char* record = records + kept * kSpentRecordBytes;
        std::memcpy(record, id, kSpentTokenIdBytes);
        putTime(record + kSpentTokenIdBytes, expiry);
        ++kept;
        fresh = replaceFileContent(ledger, records, static_cast<std::size_t>(kept) * kSpentRecordBytes);
    } else {
        fresh = false;
    }
    unlockFile(ledger);
    return fresh;
}

PasswordSlot takePasswordSlot() {
    // A settings path whose links cannot be followed is named as it stands:
    // its slots still throttle the checks made through that name.
    char settingsFile[kLinkedSettingsPathLimit + 1];
    if (linkedFilePath(program.settingsPath, settingsFile, sizeof settingsFile) == 0)
        std::snprintf(settingsFile, sizeof settingsFile, "%s", program.settingsPath);
    char paths[2][kSlotPathBytes];
    for (int i = 0; i < 2; ++i) std::snprintf(paths[i], sizeof paths[i], "%s%s", settingsFile, kSlotSuffixes[i]);
    PasswordSlot slot = {false, kInvalidFile, false, 0, ""};
    for (int waited = 0;; waited += kLockRetryMilliseconds) {
        bool anyBusy = false;
        // Cleared on each pass, so the result tells of the last pass only.
        slot.unavailable = false;
        for (const auto& path : paths) {
            const LockOutcome outcome = tryLockFile(path, &slot.file);
            if (outcome == kLockHeld) return {true, slot.file, false, 0, ""};
            anyBusy = anyBusy || outcome == kLockBusy;
            if (outcome == kLockUnavailable && !slot.unavailable) {
                slot.unavailable = true;
                // Read straight after the failed try, before another system call can replace the
                // error.
                slot.error = lastSystemError();
                std::memcpy(slot.unavailablePath, path, sizeof path);
            }
        }
        // One busy file is enough to keep waiting, even if the other is unavailable. The limit is
        // tested after a try, so the last pause is followed by one more attempt.
        if (!anyBusy || waited >= kPasswordSlotWaitMilliseconds) break;
        sleepMilliseconds(kLockRetryMilliseconds);
    }
    if (!slot.unavailable) slot.unavailablePath[0] = '\0';
    return slot;
}

// For plain stored pairs decideAccess passes a slot it built itself, so unlockFile has to accept
// kInvalidFile.
void releasePasswordSlot(PasswordSlot slot) { unlockFile(slot.file); }
