// The log files: the one enumeration of the files that match the LOG:File mask
// (LogFileSet) and the one 256 KiB block reader that splits an open file into
// lines ended by LF (LogLineReader). Zero bytes in a file are dropped, trailing
// white space is trimmed, and a last line without its LF is never delivered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

constexpr std::size_t kLogBlockBytes = 262144;  // one read call fills at most this much
constexpr int kLogLineLimit = 16383;            // longest line the reader delivers, in characters

// Where the next line lies: inside the block buffer, or in the reader's own line
// buffer when it spans two blocks. Valid until the next call on the reader; not
// zero-terminated, and at least kLogLineSlack readable bytes follow `text`.
struct LogLineSpan {
    const char* text;
    int length;
};
constexpr int kLogLineSlack = 64;  // bytes past a span's end that may be read (not its text)

// Writes the full path of the next file that matches the mask into `path`
// (which holds size + 1 bytes) and returns its length; 0 when there is no
// further file, after which the next call starts again from the first match.
// A mask without a directory separator gives 0 and leaves the copied mask in
// `path`. A null `path` or a size below 1 closes the enumeration (the reset)
// and returns 0. Entries come in name order, directories included.
int nextLogFile(char* path, int size);

// The total size in bytes of every entry the whole mask matches, found by a
// search of its own (no separator required); 0 when nothing matches. Only
// regular files (and links to them) count: they alone are read.
std::uint64_t logTotalSize();

// Opens the file for reading, shared with writers, and empties the reader,
// which from now on reads no further than the size the file has now. Only a
// regular file (or a link to one) opens; anything else, or a file that cannot
// be opened, gets the open error in the page, and kInvalidFile is returned. A
// null path gives kInvalidFile without a message.
FileHandle openLogFile(const char* path);

// Moves a valid file to its first byte; empties the reader in every case.
void rewindLogFile(FileHandle file);

// Takes the next line, at most `limit` characters (1 to kLogLineLimit): returns
// its length after trailing spaces, tabs and CRs are trimmed. The rest of a
// physical line longer than `limit` is skipped. Returns -1 at the end of the
// file; `line` then holds the unfinished last line, untrimmed (length 0 when
// there was none), and every further call returns -1 with an empty line until
// the reader is emptied. A short or failed block read ends the file, and so
// does the size the file had at openLogFile.
int takeLogLine(FileHandle file, int limit, LogLineSpan* line);

// The same, copied into `line` (size bytes, terminator included): at most
// size - 1 characters. A size of 1 or less stores an empty text and returns 0.
int readLogLine(FileHandle file, char* line, int size);
