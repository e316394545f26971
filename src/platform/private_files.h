// The program's own small files beside its settings file: a secret that is
// made once and from then on only read, and files held under an exclusive
// flock(2) lock, which stand for a slot or keep a short ledger. Every such file
// is made with mode 0600, and a symbolic link in the last component of its path
// is never followed.
#pragma once

#include <cstddef>

#include "platform/files.h"

// Reads the secret file at `path` into `out`: exactly `size` bytes. When there
// is no such file, first makes it holding `fresh` (size bytes) in one step, so
// that it appears whole or not at all; of two processes making it at once both
// read the one that came first. False (system error set) when the file can be
// neither read nor made, or is no regular file of exactly `size` bytes; an
// existing file is never changed. `out` is zeroed on failure.
bool readOrMakeSecretFile(const char* path, const unsigned char* fresh, unsigned char* out, std::size_t size);

// The same without making it: false (system error set) when there is no such
// file too, so that a caller makes the fresh secret only when it is needed.
bool readSecretFile(const char* path, unsigned char* out, std::size_t size);

enum LockOutcome {
    kLockHeld,         // the lock is this process's until unlockFile
    kLockBusy,         // another open of the file holds it
    kLockUnavailable,  // the file can be neither opened nor made (system error set)
};

// Opens the file at `path` for reading and writing, making it empty when it is
// missing, and tries once to lock it exclusively, without waiting. On kLockHeld
// *file is the open, locked file; otherwise *file is kInvalidFile.
LockOutcome tryLockFile(const char* path, FileHandle* file);

// Closes a file from tryLockFile, which releases its lock; kInvalidFile is ignored.
void unlockFile(FileHandle file);

// Makes `bytes` the whole content of a file from tryLockFile. False on failure;
// the file may then hold only part of them.
bool replaceFileContent(FileHandle file, const void* bytes, std::size_t size);
