// The log file enumeration by mask and the block reader that splits an open (or inflated) file into lines.
#include "scan/logfiles.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/char_classes.h"
#include "platform/errors.h"

constexpr std::size_t kInflateInputBytes = 65536;  // compressed bytes taken from the file per read

struct LogInflate {
    z_stream stream;
    bool inMember;    // a member has begun and its trailer has not been read
    bool inputEnded;  // the file has no byte left before its size at the open
    bool ended;       // the data has ended, at the last member's end or at the damage
    std::uint64_t allowed;  // data bytes the file may still give (kGzipRatioLimit times its size)
    unsigned char input[kInflateInputBytes];
};

namespace {

constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};
constexpr int kGzipWindowBits = 16 + MAX_WBITS;  // the gzip wrapper only, the largest window
constexpr std::uint64_t kGzipLeastBytes = 18;    // header, an empty deflate block and the trailer
constexpr int kSizePathLimit = 4095;             // characters of a path whose file logTotalSize opens
const char kCutOffReason[] = "the file ends before its compressed data does";
const char kNoMemoryReason[] = "not enough memory to inflate it";

bool isGzipMagic(const unsigned char* bytes) { return bytes[0] == kGzipMagic[0] && bytes[1] == kGzipMagic[1]; }

void setDamage(LogLineReader& reader, const char* reason) {
    std::snprintf(reader.damage, sizeof reader.damage, "%s", reason);
}

void restartInflate(LogInflate& inflater, std::uint64_t fileSize) {
    inflateReset(&inflater.stream);
    inflater.stream.avail_in = 0;
    inflater.inMember = true;
    inflater.inputEnded = false;
    inflater.ended = false;
    inflater.allowed = fileSize * kGzipRatioLimit;
}

void startInflate(LogLineReader& reader) {
    reader.compressed = true;
    LogInflate* inflater = new (std::nothrow) LogInflate;
    if (!inflater) return;
    inflater->stream = z_stream{};
    if (inflateInit2(&inflater->stream, kGzipWindowBits) != Z_OK) {
        delete inflater;
        return;
    }
    restartInflate(*inflater, reader.end);
    reader.inflate = inflater;
}

void releaseInflate(LogLineReader& reader) {
    if (!reader.inflate) return;
    inflateEnd(&reader.inflate->stream);
    delete reader.inflate;
    reader.inflate = nullptr;
}

void emptyReader(LogLineReader& reader) {
    reader.length = 0;
    reader.position = 0;
    reader.lastBlock = false;
    reader.finished = false;
    reader.dataBytes = 0;
    reader.damage[0] = '\0';
    if (reader.inflate) restartInflate(*reader.inflate, reader.end);
}

// Inflates into the block until it is full or the data ends, member after
// member; returns the bytes made. Data that is damaged, that the file ends
// inside of, or that goes on past what the file may give, ends the data and
// leaves the reason in the reader.
long inflateBlock(LogLineReader& reader, FileHandle file) {
    LogInflate& inflater = *reader.inflate;
    z_stream& stream = inflater.stream;
    // Near the bound one byte more than allowed is asked for: it tells data
    // that ends right at the bound from data that goes on past it.
    const std::size_t room = inflater.allowed < kLogBlockBytes ? inflater.allowed + 1 : kLogBlockBytes;
    stream.next_out = reinterpret_cast<Bytef*>(reader.block);
    stream.avail_out = static_cast<uInt>(room);
    while (stream.avail_out > 0 && !inflater.ended) {
        if (stream.avail_in == 0 && !inflater.inputEnded) {
            const long got = readFileBefore(file, inflater.input, sizeof inflater.input, reader.end);
            if (got > 0) {
                stream.next_in = inflater.input;
                stream.avail_in = static_cast<uInt>(got);
            } else {
                inflater.inputEnded = true;
            }
        }
        if (stream.avail_in == 0) {
            inflater.ended = true;
            if (inflater.inMember) setDamage(reader, kCutOffReason);
            break;
        }
        // Bytes after a member's trailer begin the next member.
        if (!inflater.inMember) {
            inflateReset(&stream);
            inflater.inMember = true;
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            inflater.inMember = false;
        } else if (status != Z_OK) {
            inflater.ended = true;
            setDamage(reader, stream.msg ? stream.msg : zError(status));
        }
    }
    std::size_t made = room - stream.avail_out;
    if (made > inflater.allowed) {
        made = static_cast<std::size_t>(inflater.allowed);
        inflater.ended = true;
        std::snprintf(reader.damage, sizeof reader.damage, "its data inflates to more than %llu times the file's size",
                      static_cast<unsigned long long>(kGzipRatioLimit));
    }
    inflater.allowed -= made;
    return static_cast<long>(made);
}

// Fills the block with the file's next bytes, zero bytes still in; the bytes
// read, 0 at the end and -1 on failure.
long readBlock(LogLineReader& reader, FileHandle file) {
    if (file == kInvalidFile) return -1;
    if (reader.inflate) return inflateBlock(reader, file);
    if (reader.compressed) {
        setDamage(reader, kNoMemoryReason);
        return -1;
    }
    return readFileBefore(file, reader.block, kLogBlockBytes, reader.end);
}

// Removes the zero bytes of a block in place; returns the bytes kept.
std::size_t dropZeroBytes(char* block, std::size_t size) {
    char* zero = static_cast<char*>(std::memchr(block, 0, size));
    if (!zero) return size;
    char* out = zero;
    for (const char* in = zero; in < block + size; ++in)
        if (*in) *out++ = *in;
    return static_cast<std::size_t>(out - block);
}

// Reads blocks until one holds a byte; false at the end of the file. The file
// ends at the size it had when it was opened, so a log that grows while it is
// read cannot keep the reader going; a block shorter than the buffer is the
// last one as well (the file was cut meanwhile, or its end is near).
bool refillBlock(LogLineReader& reader, FileHandle file) {
    while (!reader.lastBlock) {
        const long got = readBlock(reader, file);
        if (got <= 0) break;
        const std::size_t size = static_cast<std::size_t>(got);
        reader.dataBytes += size;
        if (size < kLogBlockBytes) reader.lastBlock = true;
        reader.length = dropZeroBytes(reader.block, size);
        reader.position = 0;
        if (reader.length > 0) return true;
    }
    reader.lastBlock = true;
    reader.length = 0;
    reader.position = 0;
    return false;
}

// Length of a text, but at most `limit`.
std::size_t boundedLength(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

int deliverLine(const char* text, std::size_t length, LogLineSpan* line) {
    while (length > 0 && isLogSpace(text[length - 1])) --length;
    line->text = text;
    line->length = static_cast<int>(length);
    return line->length;
}

int deliverEnd(LogLineReader& reader, std::size_t gathered, LogLineSpan* line) {
    reader.finished = true;
    line->text = reader.line;
    line->length = static_cast<int>(gathered);
    return -1;
}

}  // namespace

int nextLogFile(LogFileSet* files, char* path, int size) {
    const char* mask = files->mask ? files->mask : "";
    const std::size_t maskLength = boundedLength(mask, static_cast<std::size_t>(size));
    std::memcpy(path, mask, maskLength);
    path[maskLength] = '\0';
    const int separator = lastPathSeparator(path);
    if (separator < 0) return 0;

    FoundFile found;
    if (!files->search) {
        files->search = findFirstFile(path, &found);
        files->folderError = files->search ? 0 : lastSystemError();
        if (files->folderError) path[separator > 0 ? separator : 1] = '\0';
        if (!files->search) return 0;
    } else if (!findNextFile(files->search, &found)) {
        closeLogFiles(files);
        return 0;
    }
    const std::size_t room = static_cast<std::size_t>(size - (separator + 1));
    const std::size_t nameLength = boundedLength(found.name, room);
    std::memcpy(path + separator + 1, found.name, nameLength);
    path[separator + 1 + nameLength] = '\0';
    return separator + 1 + static_cast<int>(nameLength);
}

void closeLogFiles(LogFileSet* files) {
    findClose(files->search);
    files->search = nullptr;
}

std::uint64_t gzipDataEstimate(std::uint64_t compressedSize, std::uint32_t trailerSize) {
    const std::uint64_t least = compressedSize * kGzipSizeFactor;
    const std::uint64_t most = compressedSize * kGzipRatioLimit;
    const std::uint64_t claimed = trailerSize > least ? trailerSize : least;
    return claimed < most ? claimed : most;
}

namespace {

// What a regular file of `size` bytes counts in the total; *compressed tells
// whether it begins as gzip data. A file that does not open counts its size.
std::uint64_t countedSize(const char* path, std::uint64_t size, bool* compressed) {
    *compressed = false;
    if (size < sizeof kGzipMagic) return size;
    const FileHandle file = openFileForReading(path);
    if (file == kInvalidFile) return size;
    unsigned char magic[sizeof kGzipMagic];
    if (readFileBefore(file, magic, sizeof magic, size) == sizeof magic && isGzipMagic(magic)) {
        *compressed = true;
        // The trailer ends with the last member's data size modulo 2^32, little-endian.
        unsigned char trailer[4] = {};
        if (size >= kGzipLeastBytes && seekFile(file, size - sizeof trailer))
            readFileBefore(file, trailer, sizeof trailer, size);
        const std::uint32_t trailerSize = trailer[0] | trailer[1] << 8 | trailer[2] << 16 |
                                          static_cast<std::uint32_t>(trailer[3]) << 24;
        size = gzipDataEstimate(size, trailerSize);
    }
    closeFile(file);
    return size;
}

}  // namespace

std::uint64_t logTotalSize(const char* mask, std::uint64_t* plainBytes) {
    if (plainBytes) *plainBytes = 0;
    if (!mask) return 0;
    FoundFile found;
    DirSearch* search = findFirstFile(mask, &found);
    if (!search) return 0;
    char path[kSizePathLimit + 1];
    const int separator = lastPathSeparator(mask);
    const int folderLength = separator < 0 || separator >= kSizePathLimit ? 0 : separator + 1;
    std::memcpy(path, mask, static_cast<std::size_t>(folderLength));
    std::uint64_t total = 0;
    do {
        std::snprintf(path + folderLength, sizeof path - static_cast<std::size_t>(folderLength), "%s", found.name);
        bool compressed = false;
        total += countedSize(path, found.size, &compressed);
        if (!compressed && plainBytes) *plainBytes += found.size;
    } while (findNextFile(search, &found));
    findClose(search);
    return total;
}

FileHandle openLogFile(LogLineReader* reader, const char* path, int* error) {
    releaseInflate(*reader);
    reader->compressed = false;
    rewindLogFile(reader, kInvalidFile);
    if (error) *error = 0;
    if (!path) return kInvalidFile;
    clearSystemError();
    const FileHandle file = openFileForReading(path);
    reader->end = file == kInvalidFile ? 0 : fileSize(file);
    if (file == kInvalidFile) {
        if (error) *error = lastSystemError();
        return file;
    }
    unsigned char magic[sizeof kGzipMagic];
    if (readFileBefore(file, magic, sizeof magic, reader->end) == sizeof magic && isGzipMagic(magic))
        startInflate(*reader);
    seekFile(file, 0);
    return file;
}

FileHandle openLogFileUnlessOwn(LogLineReader* reader, const char* path, const OwnFiles& own, int* error) {
    const FileHandle file = openLogFile(reader, path, error);
    if (file == kInvalidFile || !isOwnOpenFile(path, file, own)) return file;
    // Left as a file that did not open leaves it.
    closeLogFile(reader, file);
    rewindLogFile(reader, kInvalidFile);
    reader->compressed = false;
    reader->end = 0;
    if (error) *error = kOwnFileError;
    return kInvalidFile;
}

void closeLogFile(LogLineReader* reader, FileHandle file) {
    if (file != kInvalidFile) closeFile(file);
    releaseInflate(*reader);
}

void rewindLogFile(LogLineReader* reader, FileHandle file) {
    if (file != kInvalidFile) seekFile(file, 0);
    emptyReader(*reader);
}

std::uint64_t logDataSize(LogLineReader* reader, FileHandle file) {
    std::uint64_t size = reader->end;
    if (reader->compressed) {
        rewindLogFile(reader, file);
        while (refillBlock(*reader, file)) {
        }
        size = reader->dataBytes;
    }
    rewindLogFile(reader, file);
    return size;
}

void skipLogData(LogLineReader* readerPointer, FileHandle file, std::uint64_t offset) {
    LogLineReader& reader = *readerPointer;
    rewindLogFile(&reader, file);
    if (!reader.compressed) {
        if (file != kInvalidFile) seekFile(file, offset);
        return;
    }
    while (!reader.lastBlock) {
        const long got = readBlock(reader, file);
        if (got <= 0) break;
        const std::size_t size = static_cast<std::size_t>(got);
        if (size < kLogBlockBytes) reader.lastBlock = true;
        const std::uint64_t start = reader.dataBytes;
        reader.dataBytes += size;
        if (reader.dataBytes <= offset) continue;
        // The block holding the offset keeps what follows it, zero bytes dropped on both sides.
        const std::size_t into = static_cast<std::size_t>(offset - start);
        const std::size_t before = dropZeroBytes(reader.block, into);
        const std::size_t after = dropZeroBytes(reader.block + into, size - into);
        std::memmove(reader.block + before, reader.block + into, after);
        reader.length = before + after;
        reader.position = before;
        return;
    }
    reader.lastBlock = true;
    reader.length = 0;
    reader.position = 0;
}

int takeLogLine(LogLineReader* readerPointer, FileHandle file, int limit, LogLineSpan* line) {
    LogLineReader& reader = *readerPointer;
    if (reader.finished) return deliverEnd(reader, 0, line);
    const std::size_t wanted =
        static_cast<std::size_t>(limit < 1 ? 1 : (limit > kLogLineLimit ? kLogLineLimit : limit));
    std::size_t gathered = 0;  // characters of this line already copied into reader.line
    for (;;) {
        if (reader.position >= reader.length && !refillBlock(reader, file)) return deliverEnd(reader, gathered, line);
        const char* start = reader.block + reader.position;
        const std::size_t available = reader.length - reader.position;
        const std::size_t room = wanted - gathered;
        // One byte past the room tells a line of exactly `wanted` characters
        // from a longer one.
        const std::size_t look = available < room + 1 ? available : room + 1;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', look));
        if (end) {
            const std::size_t taken = static_cast<std::size_t>(end - start);
            reader.position += taken + 1;
            if (gathered == 0) return deliverLine(start, taken, line);
            std::memcpy(reader.line + gathered, start, taken);
            return deliverLine(reader.line, gathered + taken, line);
        }
        if (look > room) break;
        std::memcpy(reader.line + gathered, start, available);
        gathered += available;
        reader.position = reader.length;
    }

    // Longer than the limit: keep its start and skip the rest of the physical
    // line, so that the rest is not taken for a line of its own.
    const std::size_t room = wanted - gathered;
    std::memcpy(reader.line + gathered, reader.block + reader.position, room);
    reader.position += room;
    for (;;) {
        if (reader.position >= reader.length && !refillBlock(reader, file)) return deliverEnd(reader, wanted, line);
        const char* start = reader.block + reader.position;
        const char* end =
            static_cast<const char*>(std::memchr(start, '\n', reader.length - reader.position));
        if (end) {
            reader.position = static_cast<std::size_t>(end - reader.block) + 1;
            return deliverLine(reader.line, wanted, line);
        }
        reader.position = reader.length;
    }
}

int readLogLine(LogLineReader* reader, FileHandle file, char* line, int size) {
    if (size <= 1) {
        if (line && size == 1) line[0] = '\0';
        return 0;
    }
    LogLineSpan span;
    const int result = takeLogLine(reader, file, size - 1, &span);
    std::memcpy(line, span.text, static_cast<std::size_t>(span.length));
    line[span.length] = '\0';
    return result;
}
