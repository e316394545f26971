// The log files: the enumeration of the files that match a mask (LogFileSet)
// and the 256 KiB block reader that splits an open file into lines ended by LF
// (LogLineReader). Both are records the caller owns, one per enumeration and
// per reader, so any number may be in use at once. Zero bytes in a file are
// dropped, trailing white space is trimmed, and a last line without its LF is
// never delivered. A file that begins with the gzip magic bytes, whatever its
// name, is read inflated, every member of it in turn, up to a bound on its data
// relative to its size (zlib is called here only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "platform/own_files.h"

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

// One enumeration of the entries a mask matches (a path whose last component
// may hold '*' and '?'). Start it as {mask}; the mask text must outlive it.
struct LogFileSet {
    const char* mask;            // the mask as the settings give it; null reads as empty
    DirSearch* search = nullptr; // the open search; null before the first entry and after the last
    int folderError = 0;         // the system's error when the last search could not list the folder; else 0
};

// Writes the full path of the next entry of the set into `path` (which holds
// size + 1 bytes, size 1 or more) and returns its length; 0 when there is no
// further entry, after which the next call starts again from the first match.
// A mask without a directory separator gives 0 and leaves the copied mask in
// `path`. Entries come in name order, directories included. A search that
// cannot start because the folder is there but cannot be listed (no
// permission, a path through a file) gives 0 with its error in
// files->folderError and the mask's folder in `path` (the mask up to its last
// separator, the root's kept); a folder that is not there matches nothing, as
// an empty one does.
int nextLogFile(LogFileSet* files, char* path, int size);

// Ends the set's search, so the next nextLogFile starts from the first match;
// a set that is not searching is left as it is.
void closeLogFiles(LogFileSet* files);

// A compressed file gives at most kGzipRatioLimit bytes of data for each byte
// it holds at its open; data past that is taken for damage, not read, so what
// a file can cost to read grows with its size on disk. Deflate reaches about
// 1030:1 on data that repeats every 1 to 4 bytes (a run of zeros or of empty
// lines), but at most 413:1 on data that repeats every 17 bytes or more: each
// 258-byte copy then costs a length code, a distance code and 3 extra bits.
// Real and generated logs shrink 3 to 35 times, one 116-byte line a million
// times 295 times; only a file whose lines are mostly runs of one character
// (8000 of them in both the URL and the agent of every line: 518:1) passes it.
constexpr std::uint64_t kGzipRatioLimit = 500;

// A compressed file's data is not known before it is read through, so the
// total counts it as the larger of the size its last member's trailer gives
// (exact for a file of one member under 4 GiB, which gzip and logrotate write)
// and its compressed size times kGzipSizeFactor (for files of several members,
// whose trailer tells the last member only, and those whose size passed 4 GiB),
// but never more than kGzipRatioLimit allows it to give; a log whose data
// shrinks more than that and has several members may be counted short.
// Opening each file to tell it costs one small read.
constexpr std::uint64_t kGzipSizeFactor = 8;  // access logs shrink 8 to 20 times
static_assert(kGzipSizeFactor <= kGzipRatioLimit, "the estimate of a file's data stays within what it may give");

// The total size in bytes of every entry `mask` matches, found by a search of
// its own (no separator required); 0 when nothing matches or the mask is null.
// Only regular files (and links to them) count: they alone are read. A
// compressed file counts with the size its data is taken to have (above);
// `plainBytes`, unless null, receives the part of the plain files alone.
std::uint64_t logTotalSize(const char* mask, std::uint64_t* plainBytes = nullptr);

// The gzip size rule alone: what a compressed file of `compressedSize` bytes,
// whose trailer gives `trailerSize`, is taken to hold.
std::uint64_t gzipDataEstimate(std::uint64_t compressedSize, std::uint32_t trailerSize);

struct LogInflate;  // the inflate stream of a compressed file and its input (logfiles.cpp)

constexpr int kLogDamageBytes = 96;  // the reason a compressed file ends early, terminator included

// The reader of one open file at a time: a block of the file and a line
// gathered across blocks. Large (about 272 KiB): keep it on the heap, or on a
// stack with room for it. A compressed file is inflated into the block.
struct LogLineReader {
    alignas(4096) char block[kLogBlockBytes + kLogLineSlack];  // the current block, page-aligned for fast copies
    std::size_t length;    // bytes of the current block
    std::size_t position;  // next byte to take; == length when the block is used up
    bool lastBlock;        // the current block was the file's last: read no further
    bool finished;         // the end of the file has been reported
    std::uint64_t end;     // the size of the file at its open: nothing past it is read
    char line[kLogLineLimit + kLogLineSlack];  // a line gathered across blocks
    bool compressed;          // the open file is gzip data
    std::uint64_t dataBytes;  // bytes of data taken so far, zero bytes included (inflated ones when compressed)
    char damage[kLogDamageBytes];  // why a compressed file's data ended early; empty while it has not
    LogInflate* inflate = nullptr; // the stream while a compressed file is open; freed by closeLogFile
};

// Opens the file for reading, shared with writers, and empties the reader,
// which from now on reads no further than the size the file has now. Only a
// regular file (or a link to one) opens; anything else, or a file that cannot
// be opened, gives kInvalidFile and its error code (lastSystemError's, 0 when
// the system gave none) in *error; a valid file leaves 0 there. A null path
// gives kInvalidFile and 0. `error` may be null. A file whose first two bytes
// are 1f 8b is compressed: from here on the reader takes its lines from the
// inflated data. Close the file with closeLogFile.
FileHandle openLogFile(LogLineReader* reader, const char* path, int* error);

// openLogFile for a file whose lines a page shows: one of the program's own
// files (`own`) is closed again and gives kInvalidFile with kOwnFileError.
FileHandle openLogFileUnlessOwn(LogLineReader* reader, const char* path, const OwnFiles& own, int* error);

// Closes the file and frees what the reader held for it.
void closeLogFile(LogLineReader* reader, FileHandle file);

// Moves a valid file to its first byte; empties the reader in every case.
void rewindLogFile(LogLineReader* reader, FileHandle file);

// The bytes of data the open file gives, zero bytes included: its size at the
// open for a plain file; for a compressed one the data inflated, read through
// once. Rewinds the file either way.
std::uint64_t logDataSize(LogLineReader* reader, FileHandle file);

// Rewinds the file and moves `offset` bytes into its data: a seek in a plain
// file, a reading forward in a compressed one.
void skipLogData(LogLineReader* reader, FileHandle file, std::uint64_t offset);

// Takes the next line, at most `limit` characters (1 to kLogLineLimit): returns
// its length after trailing spaces, tabs and CRs are trimmed. The rest of a
// physical line longer than `limit` is skipped. Returns -1 at the end of the
// file; `line` then holds the unfinished last line, untrimmed (length 0 when
// there was none), and every further call returns -1 with an empty line until
// the reader is emptied. A short or failed block read ends the file, and so
// does the size the file had at openLogFile. A compressed file whose data is
// damaged or cut off, or goes on past kGzipRatioLimit times the file's size,
// ends where its sound data does, or at that bound; `damage` then says why.
int takeLogLine(LogLineReader* reader, FileHandle file, int limit, LogLineSpan* line);

// The same, copied into `line` (size bytes, terminator included): at most
// size - 1 characters. A size of 1 or less stores an empty text and returns 0.
int readLogLine(LogLineReader* reader, FileHandle file, char* line, int size);
