// The files beside the settings file that access relies on: the token key
// (settings path + ".key"), the ledger of spent frame tokens (+ ".used") and
// the two password check slots (+ ".slot1", + ".slot2"). They are named after
// the settings file, so they share its folder and its name; the slots after
// the file its symbolic links lead to, so that every name of one settings file
// shares them, while the key and the ledger, which hold what a name's tokens
// rely on, stay with the name.
#pragma once

#include <cstdint>

#include "platform/files.h"

constexpr int kTimeBytes = 8;  // a time in a token or the ledger: seconds, most significant byte first

// Writes `value` into at[0..kTimeBytes), most significant byte first.
void putTime(unsigned char* at, std::int64_t value);

// The time at at[0..kTimeBytes).
std::int64_t getTime(const unsigned char* at);

constexpr int kTokenKeyBytes = 32;                // the secret that tokens are signed with
constexpr int kSpentTokenIdBytes = 16;            // what the ledger keeps of a spent frame token
constexpr int kSpentTokenLimit = 1024;            // spent frame tokens the ledger holds until they expire
constexpr int kLedgerWaitMilliseconds = 2000;     // longest wait for the ledger's lock
constexpr int kPasswordSlotWaitMilliseconds = 3000;  // longest wait for a password check slot
constexpr int kLockRetryMilliseconds = 20;        // pause between two tries of a busy lock

// Reads the token key of program.settingsPath's key file into `key`; only when
// it cannot be read is `makeFresh` asked for a random key, and the file made
// with it when there is none. False when it can be neither read nor made (or
// holds no key of kTokenKeyBytes, or makeFresh fails); `key` is then zeroed.
bool loadTokenKeyFile(bool (*makeFresh)(unsigned char fresh[kTokenKeyBytes]), unsigned char key[kTokenKeyBytes]);

// Marks the frame token `id`, good until `expiry`, as spent at second `now`,
// and forgets the spent tokens that have expired. True when it was not spent
// before; false when it was, or when the ledger cannot be locked, read or
// written, or is full: a token that cannot be marked is never taken.
bool spendFrameToken(const unsigned char id[kSpentTokenIdBytes], std::int64_t expiry, std::int64_t now);

constexpr int kLinkedSettingsPathLimit = 4095;  // characters of the settings path with its links followed
constexpr int kSlotPathBytes = kLinkedSettingsPathLimit + 7;  // and ".slot1", terminator included

// One of the two places where a password may be checked at a time.
struct PasswordSlot {
    bool granted;                          // the check may run
    FileHandle file;                       // the locked slot file; kInvalidFile when not granted
    bool unavailable;                      // a slot file could be neither opened nor locked
    int error;                             // then the system error of that file
    char unavailablePath[kSlotPathBytes];  // and its path; empty otherwise
};

// Waits up to kPasswordSlotWaitMilliseconds for a free slot. Not granted when
// both stay taken, nor at once when neither slot file can be opened or locked
// (a folder in its place, a folder the program may not write): a check never
// runs unthrottled. Whenever it is not granted while a slot file could not be
// had, the first such file and its error are told.
PasswordSlot takePasswordSlot();

// Frees a slot from takePasswordSlot.
void releasePasswordSlot(PasswordSlot slot);
