// The log file enumeration by mask and the block reader that splits an open file into lines.
#include "scan/logfiles.h"

#include <cstring>

#include "platform/errors.h"

namespace {

void emptyReader(LogLineReader& reader) {
    reader.length = 0;
    reader.position = 0;
    reader.lastBlock = false;
    reader.finished = false;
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
        const long got = file == kInvalidFile ? -1 : readFileBefore(file, reader.block, kLogBlockBytes, reader.end);
        if (got <= 0) break;
        const std::size_t size = static_cast<std::size_t>(got);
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

bool isTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int deliverLine(const char* text, std::size_t length, LogLineSpan* line) {
    while (length > 0 && isTrailingSpace(text[length - 1])) --length;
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

std::uint64_t logTotalSize(const char* mask) {
    if (!mask) return 0;
    FoundFile found;
    DirSearch* search = findFirstFile(mask, &found);
    if (!search) return 0;
    std::uint64_t total = 0;
    do {
        total += found.size;
    } while (findNextFile(search, &found));
    findClose(search);
    return total;
}

FileHandle openLogFile(LogLineReader* reader, const char* path, int* error) {
    rewindLogFile(reader, kInvalidFile);
    if (error) *error = 0;
    if (!path) return kInvalidFile;
    clearSystemError();
    const FileHandle file = openFileForReading(path);
    reader->end = file == kInvalidFile ? 0 : fileSize(file);
    if (file == kInvalidFile && error) *error = lastSystemError();
    return file;
}

void rewindLogFile(LogLineReader* reader, FileHandle file) {
    if (file != kInvalidFile) seekFile(file, 0);
    emptyReader(*reader);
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
