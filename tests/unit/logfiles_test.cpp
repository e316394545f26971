// The log file set and the line reader: enumeration by mask, total size, the
// open errors, and lines across blocks, CR LF, zero bytes and over-long lines,
// plain and compressed.
#include "scan/logfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../gzip_bytes.h"
#include "platform/errors.h"
#include "scan_support.h"

namespace {

using scan_support::TempFolder;

LogLineReader reader;  // the reader of every test here

struct Line {
    int result;
    std::string text;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << "{" << line.result << ", \"" << line.text.substr(0, 40)
               << (line.text.size() > 40 ? "...\" (" + std::to_string(line.text.size()) + ")" : "\"")
               << "}";
}

// Every readLogLine result of a file, through the first -1 and one call after it.
std::vector<Line> readAllLines(const std::string& path, int size) {
    std::vector<Line> lines;
    const FileHandle file = openLogFile(&reader, path.c_str(), nullptr);
    EXPECT_NE(file, kInvalidFile);
    rewindLogFile(&reader, file);
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\x7f');
    for (int guard = 0; guard < 100000; ++guard) {
        const int result = readLogLine(&reader, file, buffer.data(), size);
        lines.push_back({result, buffer.data()});
        if (result == -1) break;
    }
    const int after = readLogLine(&reader, file, buffer.data(), size);
    lines.push_back({after, buffer.data()});
    closeLogFile(&reader, file);
    return lines;
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(LogLineReader, SplitsLinesAsTheCasesSay) {
    const std::string longLine = repeat('a', 16382) + "bcd";  // 16,385 characters
    const std::string exactLine = repeat('e', 16382);
    struct Case {
        const char* name;
        std::string bytes;
        int size;
        std::vector<Line> expected;  // the last two are the -1 and the call after it
    };
    const Case cases[] = {
        {"empty file", "", 16383, {{-1, ""}, {-1, ""}}},
        {"one line without LF is not delivered", "2000-01-05 x", 16383,
         {{-1, "2000-01-05 x"}, {-1, ""}}},
        {"CR LF and an empty line", "x\r\n\r\ny\r\n", 16383,
         {{1, "x"}, {0, ""}, {1, "y"}, {-1, ""}, {-1, ""}}},
        {"trailing white space goes, leading stays", "  a \t\r\n\t b\t\n", 16383,
         {{3, "  a"}, {3, "\t b"}, {-1, ""}, {-1, ""}}},
        {"unfinished last line keeps its white space", "a\nb \r", 16383,
         {{1, "a"}, {-1, "b \r"}, {-1, ""}}},
        {"zero bytes inside a line are dropped", std::string("ab\0\0cd\nef\n", 10), 16383,
         {{4, "abcd"}, {2, "ef"}, {-1, ""}, {-1, ""}}},
        {"a run of zero bytes after a crash does not end the file",
         "l1\n" + std::string(3000, '\0') + "#Software\nl2\n", 16383,
         {{2, "l1"}, {9, "#Software"}, {2, "l2"}, {-1, ""}, {-1, ""}}},
        {"the rest of an over-long line is skipped", longLine + "\nnext\n", 16383,
         {{16382, repeat('a', 16382)}, {4, "next"}, {-1, ""}, {-1, ""}}},
        {"a line of exactly the limit keeps its LF", exactLine + "\nz\n", 16383,
         {{16382, exactLine}, {1, "z"}, {-1, ""}, {-1, ""}}},
        {"an over-long last line without LF is not delivered", longLine, 16383,
         {{-1, repeat('a', 16382)}, {-1, ""}}},
        {"the cut happens before trimming", "abc  \ndef\n", 5,
         {{3, "abc"}, {3, "def"}, {-1, ""}, {-1, ""}}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("case.log", c.bytes);
        EXPECT_EQ(readAllLines(path, c.size), c.expected);
    }
}

// The lines a reader with `limit` characters must deliver, worked out on the
// whole file at once: zero bytes gone, split at LF, each cut and trimmed; the
// text after the last LF is the unfinished line.
std::vector<Line> expectedLines(const std::string& bytes, std::size_t limit) {
    std::string text;
    for (char c : bytes)
        if (c) text += c;
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, std::min(end - start, limit));
        while (!line.empty() && std::strchr(" \t\r\n", line.back())) line.pop_back();
        lines.push_back({static_cast<int>(line.size()), line});
    }
    lines.push_back({-1, text.substr(start, std::min(text.size() - start, limit))});
    lines.push_back({-1, ""});
    return lines;
}

// Lines of every length around the limit, with zero bytes and CRs, `size`
// bytes in all, the last of them an LF.
std::string randomLines(std::mt19937& random, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
        const int kind = static_cast<int>(random() % 10);
        const std::size_t length = kind == 0 ? 16000 + random() % 800 : random() % 300;
        for (std::size_t i = 0; i < length; ++i) {
            const int r = static_cast<int>(random() % 64);
            bytes += r == 0 ? '\0' : r == 1 ? '\r' : r == 2 ? ' ' : static_cast<char>('a' + r % 26);
        }
        bytes += '\n';
    }
    bytes.resize(size);
    bytes.back() = '\n';
    return bytes;
}

TEST(LogLineReader, LosesNoByteAtBlockBoundaries) {
    // Files whose lengths sit on and next to block multiples.
    std::mt19937 random(7);
    TempFolder folder;
    const std::size_t sizes[] = {kLogBlockBytes - 1, kLogBlockBytes, kLogBlockBytes + 1,
                                 2 * kLogBlockBytes + 1, 3 * kLogBlockBytes + 517};
    for (std::size_t size : sizes) {
        for (int limit : {16382, 100}) {
            SCOPED_TRACE("file of " + std::to_string(size) + " bytes, limit " + std::to_string(limit));
            const std::string bytes = randomLines(random, size);  // a last byte alone in its block must be read
            const std::string path = folder.write("blocks.log", bytes);
            EXPECT_EQ(readAllLines(path, limit + 1), expectedLines(bytes, static_cast<std::size_t>(limit)));
        }
    }
}

TEST(LogLineReader, ReadsFromWhereTheFileStandsUntilRewound) {
    TempFolder folder;
    const std::string path = folder.write("seek.log", "first line\nsecond\n");
    const FileHandle file = openLogFile(&reader, path.c_str(), nullptr);
    ASSERT_NE(file, kInvalidFile);
    char line[64];
    ASSERT_TRUE(seekFile(file, 6));
    EXPECT_EQ(readLogLine(&reader, file, line, sizeof line), 4);
    EXPECT_STREQ(line, "line");
    EXPECT_EQ(readLogLine(&reader, file, line, sizeof line), 6);
    EXPECT_EQ(readLogLine(&reader, file, line, sizeof line), -1);
    rewindLogFile(&reader, file);
    EXPECT_EQ(readLogLine(&reader, file, line, 1), 0);  // no room: the empty text, nothing taken
    EXPECT_STREQ(line, "");
    EXPECT_EQ(readLogLine(&reader, file, line, sizeof line), 10);
    EXPECT_STREQ(line, "first line");
    closeFile(file);
}

TEST(LogLineReader, ReadsNoFurtherThanTheSizeAtOpen) {
    // What a writer appends after the open is not read, however the file is
    // split into blocks: here after the first line of a one-block file, and
    // after the first block of a file of two.
    const std::size_t lineCount = kLogBlockBytes / 100 + 10;  // lines of 100 bytes: past one block
    std::string twoBlocks;
    for (std::size_t i = 0; i < lineCount; ++i) twoBlocks += repeat('x', 99) + "\n";
    struct Case {
        const char* name;
        std::string atOpen;
        std::string appended;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one block", "a\nb\n", "c\nd\n", {"a", "b"}},
        {"two blocks", twoBlocks, repeat('y', 20000) + "\ntail\n",
         std::vector<std::string>(lineCount, repeat('x', 99))},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("growing.log", c.atOpen);
        const FileHandle file = openLogFile(&reader, path.c_str(), nullptr);
        ASSERT_NE(file, kInvalidFile);
        rewindLogFile(&reader, file);
        char line[16384];
        std::vector<std::string> lines;
        ASSERT_GT(readLogLine(&reader, file, line, sizeof line), 0);
        lines.push_back(line);
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << c.appended;
        }
        while (readLogLine(&reader, file, line, sizeof line) >= 0) lines.push_back(line);
        closeFile(file);
        EXPECT_EQ(lines, c.expected);
    }
}

const char kCutOff[] = "the file ends before its compressed data does";

TEST(LogLineReader, CompressedFilesGiveTheLinesOfTheirSoundData) {
    // Stored members (level 0) put each data byte at a known place: the damage
    // and the cuts fall where the cases say. The file is named .log: the
    // magic bytes alone make it compressed.
    const std::string stored = gzipMember("one\ntwo\nthree\n", 0);
    std::string flipped = stored;
    flipped[kStoredDataAt + 4] = 'T';
    std::string badLengths = gzipMember("two\n", 0);
    badLengths[11] = static_cast<char>(badLengths[11] ^ 0xff);
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Line> expected;
        std::string damage;
    };
    const Case cases[] = {
        {"members join into one text, an empty one among them", gzipMember("a\nb") + gzipMember("") + gzipMember("c\n"),
         {{1, "a"}, {2, "bc"}, {-1, ""}, {-1, ""}}, ""},
        {"cut inside the data: the unfinished line is not delivered", stored.substr(0, kStoredDataAt + 6),
         {{3, "one"}, {-1, "tw"}, {-1, ""}}, kCutOff},
        {"cut inside the trailer: every line, and the cut told", stored.substr(0, stored.size() - 4),
         {{3, "one"}, {3, "two"}, {5, "three"}, {-1, ""}, {-1, ""}}, kCutOff},
        {"nothing but the magic bytes", "\x1f\x8b", {{-1, ""}, {-1, ""}}, kCutOff},
        {"a flipped data byte fails the check after its lines", flipped,
         {{3, "one"}, {3, "Two"}, {5, "three"}, {-1, ""}, {-1, ""}}, "incorrect data check"},
        {"a damaged second member ends the data after the first", gzipMember("one\n", 0) + badLengths,
         {{3, "one"}, {-1, ""}, {-1, ""}}, "invalid stored block lengths"},
        {"1f alone is a plain byte", "\x1f" "a\n", {{2, "\x1f" "a"}, {-1, ""}, {-1, ""}}, ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("case.log", c.bytes);
        EXPECT_EQ(readAllLines(path, 16383), c.expected);
        EXPECT_EQ(reader.damage, c.damage);
    }
}

// A member of "one", zero bytes and "two" whose data is 500 times its own
// size and `over` bytes more. Runs of zero bytes shrink about 1000 times, so
// the member grows by a byte for every 1000 or so of data while 500 times its
// size grows by 500: some size z gives exactly 500 z + over bytes.
std::string memberAtTheBound(std::size_t over) {
    for (std::size_t z = 1; z < 1000; ++z) {
        const std::string member = gzipMember("one\n" + repeat('\0', 500 * z + over - 8) + "two\n");
        if (member.size() == z) return member;
    }
    ADD_FAILURE() << "no member size gives the bound";
    return {};
}

TEST(LogLineReader, CompressedDataEndsPastFiveHundredTimesTheFileSize) {
    const char kTooLarge[] = "its data inflates to more than 500 times the file's size";
    // 8 MiB of zero bytes shrink to about 8 KiB, whose bound is 4 MiB: inside the data.
    const std::string bomb = gzipMember("one\n" + repeat('\0', 8 << 20) + "two\n");
    // The bound is on the file: lines stored as they are let the zero bytes through.
    std::string stored;
    for (int n = 0; n < 300; ++n) stored += "line " + std::to_string(n) + " of a stored member\n";
    const std::string zeros = gzipMember(repeat('\0', 4 << 20) + "last\n");
    std::vector<Line> storedLines;
    for (int n = 0; n < 300; ++n) {
        const std::string line = "line " + std::to_string(n) + " of a stored member";
        storedLines.push_back({static_cast<int>(line.size()), line});
    }
    storedLines.insert(storedLines.end(), {{4, "last"}, {-1, ""}, {-1, ""}});
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Line> expected;
        std::string damage;
    };
    const Case cases[] = {
        {"past the bound: the lines before it count", bomb, {{3, "one"}, {-1, ""}, {-1, ""}}, kTooLarge},
        {"data of exactly the bound is whole", memberAtTheBound(0), {{3, "one"}, {3, "two"}, {-1, ""}, {-1, ""}}, ""},
        {"one byte past the bound loses the last LF", memberAtTheBound(1), {{3, "one"}, {-1, "two"}, {-1, ""}},
         kTooLarge},
        {"a member past the bound in a file within it", gzipMember(stored, 0) + zeros, storedLines, ""},
        {"members within the bound each, past it together",
         gzipMember("one\n" + repeat('\0', 1 << 20)) + gzipMember(repeat('\0', 1 << 20)) +
             gzipMember(repeat('\0', 1 << 20) + "two\n"),
         {{3, "one"}, {-1, ""}, {-1, ""}}, kTooLarge},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("access.log.1.gz", c.bytes);
        EXPECT_EQ(readAllLines(path, 16383), c.expected);
        EXPECT_EQ(reader.damage, c.damage);
        if (!c.damage.empty()) {
            EXPECT_EQ(reader.dataBytes, 500 * c.bytes.size());
        }
    }
    // And the reading through to the size, and into the data, stop there too.
    const std::string path = folder.write("access.log.1.gz", bomb);
    const FileHandle file = openLogFile(&reader, path.c_str(), nullptr);
    EXPECT_EQ(logDataSize(&reader, file), 500 * bomb.size());
    skipLogData(&reader, file, 500 * bomb.size() - 3);
    LogLineSpan line;
    EXPECT_EQ(takeLogLine(&reader, file, 16383, &line), -1);
    EXPECT_EQ(reader.damage, std::string(kTooLarge));
    closeLogFile(&reader, file);
}

TEST(LogLineReader, ReadsARepetitiveLogWhole) {
    // A robot asking for one address all day writes one line over and over:
    // deflate shrinks such a log about 300 times, its most for lines this long.
    const std::string text =
        "192.0.2.7 - - [01/Nov/2026:10:00:00 +0000] \"GET /wp-login.php HTTP/1.1\" 404 196 \"-\" \"Mozilla/5.0 (bot)\"";
    std::string log;
    for (int n = 0; n < 90000; ++n) log += text + "\n";
    const std::string bytes = gzipMember(log);
    ASSERT_GT(log.size(), 250 * bytes.size());
    TempFolder folder;
    std::vector<Line> expected(90000, Line{static_cast<int>(text.size()), text});
    expected.insert(expected.end(), {{-1, ""}, {-1, ""}});
    EXPECT_EQ(readAllLines(folder.write("access.log.1.gz", bytes), 16383), expected);
    EXPECT_EQ(reader.damage, std::string());
    EXPECT_EQ(reader.dataBytes, log.size());
}

TEST(LogLineReader, CompressedFilesLoseNoByteAtBlockOrMemberBoundaries) {
    std::mt19937 random(11);
    const std::string data = randomLines(random, 3 * kLogBlockBytes + 517);
    // One member, and members that end inside blocks, on a block's end and next to it.
    std::string members;
    std::size_t start = 0;
    for (std::size_t end : {std::size_t{100000}, kLogBlockBytes, kLogBlockBytes + 1, 2 * kLogBlockBytes + 7,
                            data.size()}) {
        members += gzipMember(data.substr(start, end - start), static_cast<int>(start % 10));
        start = end;
    }
    TempFolder folder;
    for (const std::string& bytes : {gzipMember(data), members}) {
        SCOPED_TRACE(bytes.size());
        const std::string path = folder.write("access.log.2.gz", bytes);
        EXPECT_EQ(readAllLines(path, 16383), expectedLines(data, 16382));
        EXPECT_EQ(reader.damage, std::string());
        EXPECT_TRUE(reader.compressed);
        EXPECT_EQ(reader.dataBytes, data.size());
    }
}

TEST(LogLineReader, SkipsIntoCompressedDataAsIntoAPlainFile) {
    // The sample line's reader: the data size, then a start at an offset of the
    // data, zero bytes counted, whether the file is plain or compressed.
    std::mt19937 random(5);
    const std::string data = randomLines(random, 2 * kLogBlockBytes + 100);
    TempFolder folder;
    const std::string files[] = {folder.write("plain.log", data),
                                 folder.write("data.gz", gzipMember(data.substr(0, 300000)) +
                                                             gzipMember(data.substr(300000)))};
    const std::size_t offsets[] = {0, 1, kLogBlockBytes - 1, kLogBlockBytes, kLogBlockBytes + 5, data.size() - 1,
                                   data.size()};
    for (const std::string& path : files) {
        for (std::size_t offset : offsets) {
            SCOPED_TRACE(path + " from " + std::to_string(offset));
            const FileHandle file = openLogFile(&reader, path.c_str(), nullptr);
            ASSERT_NE(file, kInvalidFile);
            EXPECT_EQ(logDataSize(&reader, file), data.size());
            skipLogData(&reader, file, offset);
            std::vector<Line> lines;
            char line[16384];
            int result;
            do {
                result = readLogLine(&reader, file, line, sizeof line);
                lines.push_back({result, line});
            } while (result >= 0);
            lines.push_back({readLogLine(&reader, file, line, sizeof line), line});
            closeLogFile(&reader, file);
            EXPECT_EQ(lines, expectedLines(data.substr(offset), 16383));
        }
    }
}

TEST(LogFileSet, CompressedFilesCountAsTheDataTheyAreTakenToHold) {
    // One member: its trailer's size, far above 8 times the compressed size.
    // Several: the last member's size is small, so 8 times the compressed size.
    // A run of one byte claims more than 500 times its size: it counts that much.
    TempFolder folder;
    folder.write("access.log", "abc\n");
    folder.write("access.log.1", "abcd\n");
    std::string lines;
    for (int n = 0; n < 4000; ++n) lines += "192.0.2.7 GET /index.htm 200\n";
    const std::string one = gzipMember(lines);
    folder.write("access.log.2.gz", one);
    ASSERT_LT(one.size() * 8, lines.size());
    ASSERT_GT(one.size() * 500, lines.size());
    const std::string multi = gzipMember(repeat('y', 100000) + "\n") + gzipMember("z\n", 0);
    folder.write("access.log.3", multi);
    ASSERT_LT(multi.size() * 8, 100001u);
    const std::string run = gzipMember(repeat('x', 1000000));
    folder.write("access.log.4", run);
    ASSERT_LT(run.size() * 500, 1000000u);
    std::uint64_t plain = 0;
    EXPECT_EQ(logTotalSize((folder.path + "/access.log*").c_str(), &plain),
              4 + 5 + lines.size() + 8 * multi.size() + 500 * run.size());
    EXPECT_EQ(plain, 9u);
}

// A folder that is there but cannot be listed gives its error and its own
// path; one that is not there, or holds no match, gives nothing at all.
TEST(LogFileSet, AFolderThatCannotBeListedGivesItsError) {
    TempFolder folder;
    folder.write("a.log", "a\n");
    const std::string locked = folder.file("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);
    struct Case {
        std::string mask;
        int error;
        std::string path;  // what `path` holds after the 0
    } cases[] = {
        {folder.path + "/a.log/*.log", ENOTDIR, folder.path + "/a.log"},
        {folder.path + "/none/*.log", 0, folder.path + "/none/*.log"},
        {folder.path + "/*.txt", 0, folder.path + "/*.txt"},
        {locked + "/*.log", EACCES, locked},  // last: root lists it all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        if (c.error == EACCES && ::geteuid() == 0) GTEST_SKIP() << "root lists a folder without permissions";
        LogFileSet files{c.mask.c_str()};
        char path[2048];
        EXPECT_EQ(nextLogFile(&files, path, 2047), 0);
        EXPECT_EQ(files.folderError, c.error);
        EXPECT_EQ(path, c.path);
    }
    ::chmod(locked.c_str(), 0700);  // so that the folder can be removed
}

TEST(LogFileSet, EnumeratesTheMaskInNameOrderAndStartsAgain) {
    TempFolder folder;
    folder.write("b.log", "bb");
    folder.write("a.log", "a");
    folder.write("c.log", "ccc");
    folder.write("d.txt", "dddd");
    const std::string mask = folder.path + "\\*.log";
    LogFileSet files{mask.c_str()};
    char path[2048];
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        const int length = nextLogFile(&files, path, 2047);
        got.push_back(length ? path : "");
        EXPECT_EQ(length, static_cast<int>(std::strlen(path)) * (length ? 1 : 0));
    }
    const std::string prefix = folder.path + "\\";
    EXPECT_EQ(got, (std::vector<std::string>{prefix + "a.log", prefix + "b.log", prefix + "c.log", "",
                                             prefix + "a.log"}));
    EXPECT_EQ(logTotalSize(mask.c_str()), 6u);

    // Closing ends the search: the next call is the first match again.
    ASSERT_GT(nextLogFile(&files, path, 2047), 0);
    EXPECT_EQ(path, prefix + "b.log");
    closeLogFiles(&files);
    ASSERT_GT(nextLogFile(&files, path, 2047), 0);
    EXPECT_EQ(path, prefix + "a.log");
    closeLogFiles(&files);

    // Two sets of one mask each go their own way.
    LogFileSet other{mask.c_str()};
    ASSERT_GT(nextLogFile(&files, path, 2047), 0);
    ASSERT_GT(nextLogFile(&files, path, 2047), 0);
    EXPECT_EQ(path, prefix + "b.log");
    ASSERT_GT(nextLogFile(&other, path, 2047), 0);
    EXPECT_EQ(path, prefix + "a.log");
    ASSERT_GT(nextLogFile(&files, path, 2047), 0);
    EXPECT_EQ(path, prefix + "c.log");
    closeLogFiles(&files);
    closeLogFiles(&other);

    // A small buffer cuts the name to the room left after the separator.
    const std::string shortMask = prefix + "a*";
    LogFileSet cut{shortMask.c_str()};
    const int room = static_cast<int>(prefix.size()) + 3;
    EXPECT_EQ(nextLogFile(&cut, path, room), room);
    EXPECT_EQ(path, prefix + "a.l");
    closeLogFiles(&cut);
}

TEST(LogFileSet, MasksThatGiveNoFiles) {
    TempFolder folder;
    folder.write("a.log", "12345");
    char path[2048];

    const std::string none = folder.path + "/*.none";
    for (const char* mask : {none.c_str(), "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(mask ? mask : "null");
        LogFileSet files{mask};
        EXPECT_EQ(nextLogFile(&files, path, 2047), 0);
        EXPECT_EQ(logTotalSize(mask), 0u);
    }

    // Without a separator there is no enumeration, but the size is summed
    // relative to the working folder and the mask is left in the buffer.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    LogFileSet relative{"*.log"};
    EXPECT_EQ(nextLogFile(&relative, path, 2047), 0);
    EXPECT_STREQ(path, "*.log");
    EXPECT_EQ(logTotalSize("*.log"), 5u);
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
}

TEST(LogFileSet, TotalSizeIsNotCappedAtFourGibibytes) {
    TempFolder folder;
    folder.write("big.log", "");
    const std::uint64_t big = (5ull << 30) + 3;  // sparse: costs no disk
    ASSERT_EQ(truncate(folder.file("big.log").c_str(), static_cast<off_t>(big)), 0);
    folder.write("small.log", "abc");
    EXPECT_EQ(logTotalSize((folder.path + "/*.log").c_str()), big + 3);
}

TEST(LogFileSet, DirectoriesAreEntriesThatFailToOpenWithTheirError) {
    TempFolder folder;
    folder.write("x.log", "x");
    const std::string mask = folder.path + "\\*";
    LogFileSet files{mask.c_str()};
    char path[2048];
    std::vector<std::string> names;
    while (nextLogFile(&files, path, 2047) > 0) names.push_back(path + folder.path.size() + 1);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "x.log"}));

    const std::string dot = folder.path + "\\.";
    int error = -1;
    EXPECT_EQ(openLogFile(&reader, dot.c_str(), &error), kInvalidFile);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(openLogFile(&reader, nullptr, &error), kInvalidFile);
    EXPECT_EQ(error, 0);
}

TEST(LogFileSet, OnlyRegularFilesOpenAndCountTowardsTheSize) {
    // Entries that would block a read or never end: a FIFO with a writer that
    // never writes, a device behind a link, a folder. Each fails at the open,
    // with a reason, and adds nothing to the total size; a link to a log is
    // the log.
    TempFolder folder;
    folder.write("a.log", "12345");
    ASSERT_EQ(symlink(folder.file("a.log").c_str(), folder.file("b.log").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.file("fifo.log").c_str(), 0600), 0);
    const int writer = open(folder.file("fifo.log").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(symlink("/dev/zero", folder.file("zero.log").c_str()), 0);
    ASSERT_EQ(mkdir(folder.file("dir.log").c_str(), 0700), 0);
    EXPECT_EQ(logTotalSize((folder.path + "/*.log").c_str()), 10u);

    struct Case {
        const char* name;
        int error;  // 0: it opens
    } cases[] = {
        {"a.log", 0},
        {"b.log", 0},
        {"fifo.log", kNotRegularFileError},
        {"zero.log", kNotRegularFileError},
        {"dir.log", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        int error = -1;
        const FileHandle file = openLogFile(&reader, path.c_str(), &error);
        EXPECT_EQ(file != kInvalidFile, c.error == 0);
        EXPECT_EQ(error, c.error);
        closeFile(file);
    }
    close(writer);
}

}  // namespace
