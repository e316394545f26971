// Settings file reads and writes against real files in a temporary folder.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test its own temporary folder and a settings file path in it. The file does not exist
// until a test calls put or saves through the writer. Parsed files are kept in memory across
// calls, so the fixture forgets them both before and after a test.
class Profile : public testing::Test {
protected:
    void SetUp() override {
        forgetParsedProfiles();
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quorvane-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/quorvane.cfg";
    }

    void TearDown() override {
        forgetParsedProfiles();
        // A test may leave the folder at 0555, and without write permission on the folder its
        // entries could not be unlinked.
        chmod(dir.c_str(), 0700);
        for (const std::string& name : folderEntries()) {
            const std::string entry = dir + "/" + name;
            // unlink fails on a directory, which one test creates in place of the settings file;
            // rmdir then removes it as long as it is empty.
            if (unlink(entry.c_str()) != 0) rmdir(entry.c_str());
        }
        rmdir(dir.c_str());
    }

    // Replaces the whole file directly on disk without telling the profile reader, so an already
    // parsed copy stays in use until forgetParsedProfiles or a save. The temporary stream closes
    // at the end of the statement, so the bytes are in the file before the next call.
    void put(const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    // Reads the bytes on disk and bypasses the parsed copy, so it shows what a save really wrote.
    // A missing file gives an empty text.
    std::string contents() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Lists the folder without its two dot entries. The names are sorted because readdir promises
    // no order and the tests compare whole lists.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        if (DIR* folder = opendir(dir.c_str())) {
            while (dirent* entry = readdir(folder))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(folder);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // limit counts characters without the terminator, hence the extra byte in the buffer. The
    // buffer starts full of 0x7F, so the returned length matches strlen only if the reader put its
    // zero byte exactly there.
    std::string readText(const char* section, const char* key, const char* fallback = "<default>",
                         int limit = 255) {
        std::vector<char> out(static_cast<std::size_t>(limit) + 1, '\x7F');
        const int length = readProfileString(path.c_str(), section, key, fallback, out.data(), limit);
        EXPECT_EQ(length, static_cast<int>(std::strlen(out.data())));
        return out.data();
    }

    std::string dir;
    std::string path;
};

// What a folder holds after saves: the file and its save lock.
const std::vector<std::string> kSettingsAndLock = {"quorvane.cfg", "quorvane.cfg.lock"};

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
// which matches none of the modes the tests expect.
mode_t permissions(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(Profile, ReadsTextValues) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"[LOG]\nFile=a.log\n", "LOG", "File", "a.log"},
        {"[LOG]\nFile=a.log\n", "LOG", "nDate", "<default>"},
        {"[LOG]\nFile=a.log\n", "HTML", "File", "<default>"},
        {"[LOG]\nFile=\n", "LOG", "File", ""},                     // present and empty is not the default
        {"[LOG]\nFile=   \n", "LOG", "File", ""},
        {"[log]\nFILE=x\n", "LOG", "File", "x"},                   // names ignore case
        {"[\xD0\xE0\xE7\xE4\xE5\xEB]\nk=v\n", "\xF0\xC0\xC7\xC4\xC5\xCB", "K", "v"},
        {"  [ LOG ]  ; note\n   File   =   a b  \n", "LOG", "File", "a b"},
        {"[LOG]\nFile=a=b\n", "LOG", "File", "a=b"},               // the first '=' splits
        {"[LOG]\nFile=\"a b\"\n", "LOG", "File", "\"a b\""},       // quotes kept
        {"[LOG]\n;File=c\nFile=d\n", "LOG", "File", "d"},          // comments are no entries
        {"[LOG]\n  # File=c\n", "LOG", "File", "<default>"},
        {"[LOG]\nFile\n", "LOG", "File", "<default>"},             // no '=': no key
        {"File=top\n[LOG]\n", "LOG", "File", "<default>"},         // before any section
        {"[LOG]\nFile=1\nfile=2\n", "LOG", "File", "1"},           // the first one counts
        {"[a]\nx=1\n[b]\ny=2\n[A]\ny=3\nx=4\n", "a", "y", "3"},    // a repeated section merges
        {"[a]\nx=1\n[b]\ny=2\n[A]\ny=3\nx=4\n", "a", "x", "1"},
        {"[a]\nx=1\n[b]\ny=2\n[A]\ny=3\nx=4\n", "b", "y", "2"},
        {"\xEF\xBB\xBF[LOG]\nFile=bom\n", "LOG", "File", "bom"},    // byte-order mark ignored
        {"[LOG]\r\nFile=crlf\r\nnDate=1\r\n", "LOG", "File", "crlf"},
        {"[LOG]\r\nFile=last", "LOG", "File", "last"},
        {"[LOG]\nFile=a\rb\n", "LOG", "File", "a\rb"},             // a lone CR is no line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " -> " << c.section << ":" << c.key);
        // All cases share one path, so without this the first case's parsed file would answer for
        // the later ones.
        forgetParsedProfiles();
        put(c.file);
        EXPECT_EQ(readText(c.section, c.key), c.expected);
    }
}

TEST_F(Profile, MissingOrUnreadableFileGivesDefaults) {
    EXPECT_EQ(readText("LOG", "File", "dflt"), "dflt");
    EXPECT_EQ(readProfileInt(path.c_str(), "LOG", "nUrl", 6), 6);
    // Filled with x so that a zero in the first byte can only come from the call, which has to
    // leave an empty list and not an untouched buffer.
    char section[8] = "xxxxxxx";
    EXPECT_EQ(readProfileSection(path.c_str(), "LOG", section, sizeof section), 0);
    EXPECT_EQ(section[0], '\0');

    // Nothing remembered from the reads above may answer for the folder that now takes the file's
    // place.
    forgetParsedProfiles();
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a folder where the file should be
    EXPECT_EQ(readText("LOG", "File", "dflt"), "dflt");
    EXPECT_FALSE(writeProfileString(path.c_str(), "LOG", "File", "x").ok);
}

TEST_F(Profile, CutsValuesToTheLimit) {
    put("[LOG]\nFile=abcdef\n");
    EXPECT_EQ(readText("LOG", "File", "", 3), "abc");
    EXPECT_EQ(readText("LOG", "File", "", 6), "abcdef");
    EXPECT_EQ(readText("LOG", "File", "", 0), "");
    // A default is cut like a value from the file: with limit 4, "longdefault" gives "long".
    EXPECT_EQ(readText("LOG", "nDate", "longdefault", 4), "long");
}

TEST_F(Profile, ReadsNumbers) {
    struct Case {
        const char* value;
        int expected;
    };
    // Parsing takes an optional sign directly followed by digits and stops at the first other
    // character, so "0x10" is 0 and "- 5" is 0. Large values keep their low 32 bits: 4294967297 is
    // 2^32 + 1 and gives 1. Only a value that is empty after trimming falls back to the default;
    // text without digits gives 0.
    const Case cases[] = {
        {"-1", -1},
        {"abc", 0},
        {"", 99},  // empty: the default
        {"   ", 99},
        {"+7", 7},
        {" 12x", 12},
        {"300", 300},
        {"-", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MIN},  // wraps like a 32-bit number
        {"4294967297", 1},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", 1661992959},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        forgetParsedProfiles();
        put(std::string("[Settings]\nTopN=") + c.value + "\n");
        EXPECT_EQ(readProfileInt(path.c_str(), "Settings", "TopN", 99), c.expected);
    }
    EXPECT_EQ(readProfileInt(path.c_str(), "Settings", "Other", 20), 20);
}

TEST_F(Profile, ReadsWholeSections) {
    put("[FileType]\nHtml_Pages=.htm;.html\n ; Images=.png\n\n  Images = .gif ; .jpg  \r\nbare line \n"
        "[Other]\nx=1\n[filetype]\nText=.txt\n");
    // The length is passed because the literal holds zero bytes, at which the one-argument
    // constructor would stop. The entries with their zeros take 22, 19, 10 and 10 bytes, 61
    // together. Comments and blank lines are gone, the repeated section is merged in, and the line
    // without '=' is kept although a single-key read does not find it.
    const std::string all("Html_Pages=.htm;.html\0Images=.gif ; .jpg\0bare line\0Text=.txt\0", 61);
    struct Case {
        int room;
        std::size_t kept;  // bytes of `all` that fit
    };
    // An entry is delivered whole or not at all, and one more byte is needed for the zero that
    // closes the list. Room 62 therefore holds all 61 bytes, room 61 drops the last entry and
    // keeps 51, room 23 holds the first entry's 22 bytes, and room 22 holds nothing.
    const Case cases[] = {
        {200, all.size()},
        {static_cast<int>(all.size()) + 1, all.size()},  // exactly enough
        {static_cast<int>(all.size()), 51},              // the last entry no longer fits
        {23, 22},
        {22, 0},
        {1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        // The four bytes past the room are guards; the last check in the loop looks at the first
        // of them.
        std::vector<char> out(static_cast<std::size_t>(c.room) + 4, '\x7F');
        const int length = readProfileSection(path.c_str(), "FILETYPE", out.data(), c.room);
        EXPECT_EQ(length, static_cast<int>(c.kept));
        EXPECT_EQ(std::string(out.data(), c.kept), all.substr(0, c.kept));
        // The zero that closes the list comes right after the last kept entry's own zero, or in
        // the first byte when nothing fits.
        EXPECT_EQ(out[c.kept], '\0');
        EXPECT_EQ(out[static_cast<std::size_t>(c.room)], '\x7F');  // nothing beyond the room
    }
    char out[16];
    EXPECT_EQ(readProfileSection(path.c_str(), "Missing", out, sizeof out), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST_F(Profile, WritesKeepEveryOtherLine) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    // A replacement keeps the line up to its '=' and its line end, and drops the blanks around the
    // old value: "  File = old.log   " becomes "  File =new.log". A new key goes after the
    // section's last entry, ahead of closing comments and blank lines. In the mixed case the new
    // section gets CR LF although the last line ends in LF, so the last line does not decide the
    // style.
    const Case cases[] = {
        {"replace in place", "; settings\r\n[LOG]\r\n  File = old.log   \r\n\tnDate=3\r\n\r\n[HTML]\r\nFile=y\r\n",
         "log", " file ", "new.log",
         "; settings\r\n[LOG]\r\n  File =new.log\r\n\tnDate=3\r\n\r\n[HTML]\r\nFile=y\r\n"},
        {"replace the first of repeated keys", "[a]\nk=1\nk=2\n", "a", "k", "3", "[a]\nk=3\nk=2\n"},
        {"replace in a repeated section", "[a]\nx=1\n[b]\ny=0\n[a]\ny=2\n", "a", "y", "3",
         "[a]\nx=1\n[b]\ny=0\n[a]\ny=3\n"},
        {"replace on a last line without line end", "[a]\nk=1", "a", "k", "22", "[a]\nk=22"},
        {"replace with empty", "[a]\nk=1\n", "a", "k", "", "[a]\nk=\n"},
        {"add after the last entry", "[LOG]\nFile=a\n; closing note\n\n[HTML]\nx=1\n", "LOG", "TopN", "5",
         "[LOG]\nFile=a\nTopN=5\n; closing note\n\n[HTML]\nx=1\n"},
        {"add to the first of repeated sections", "[a]\nx=1\n[b]\n[a]\ny=2\n", "A", "z", "4",
         "[a]\nx=1\nz=4\n[b]\n[a]\ny=2\n"},
        {"add to an empty section", "[LOG]\n[HTML]\n", "LOG", "k", "v", "[LOG]\nk=v\n[HTML]\n"},
        {"add after a line without line end", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        {"add with CR LF", "[a]\r\nx=1\r\n", "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
        {"add a section", "[LOG]\nFile=a\n", "HTML", "cText", "red", "[LOG]\nFile=a\n[HTML]\ncText=red\n"},
        {"add a section after a last line without line end", "[LOG]\nFile=a", "HTML", "cText", "red",
         "[LOG]\nFile=a\n[HTML]\ncText=red\n"},
        {"add a section with CR LF", "[LOG]\r\nFile=a\n", "HTML", "cText", "red",
         "[LOG]\r\nFile=a\n[HTML]\r\ncText=red\r\n"},
        {"add a section to a file of comments", "; only a note", "a", "k", "v", "; only a note\n[a]\nk=v\n"},
        {"add to a file of only a byte-order mark", "\xEF\xBB\xBF", "a", "k", "v", "\xEF\xBB\xBF[a]\nk=v\n"},
        {"keep the byte-order mark", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "2", "\xEF\xBB\xBF[a]\nk=2\n"},
        {"create the file", nullptr, "LOG", "File", "x.log", "[LOG]\nFile=x.log\n"},
        {"CR and LF become spaces", "[a]\nk=1\n", "a", "k", "x\r\n[b]\ny=1\rz", "[a]\nk=x  [b] y=1 z\n"},
        {"CR and LF in a new key", "[a]\n", "a", "k", "1\n2", "[a]\nk=1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetParsedProfiles();
        // Clears the previous case's file so that a case with a null before starts with no file.
        // In the first round there is nothing to unlink, and that failure does not matter.
        unlink(path.c_str());
        if (c.before) put(c.before);
        EXPECT_TRUE(writeProfileString(path.c_str(), c.section, c.key, c.value).ok);
        EXPECT_EQ(contents(), c.after);
    }
    EXPECT_EQ(folderEntries(), kSettingsAndLock);  // no temporary file left
}

TEST_F(Profile, BatchAppliesWritesInOrder) {
    put("[LOG]\nFile=old\n[HTML]\ncText=black\n");
    // Later writes work on the result of earlier ones. The third replaces the first under other
    // letter case, and the fifth finds the section and key that the second added, so TopN ends as
    // 30 and appears once.
    const ProfileWrite writes[] = {
        {"LOG", "File", "first"},
        {"Settings", "TopN", "10"},
        {"log", "FILE", "second"},
        {"HTML", "cText", ""},
        {"Settings", "TopN", "30"},
    };
    EXPECT_TRUE(writeProfileStrings(path.c_str(), writes, 5).ok);
    EXPECT_EQ(contents(), "[LOG]\nFile=second\n[HTML]\ncText=\n[Settings]\nTopN=30\n");
}

// A plan for the tests: reads TopN as the file stands under the lock and
// either writes one more, writes nothing, or refuses with the number seen.
struct CounterPlan {
    const char* path;
    enum { kAddOne, kNothing, kRefuse } choice;
    int seen = 0;
    // Kept in the plan and not in chooseCounter's own frame, so the text handed over with the
    // write still exists after the callback has returned.
    char value[16] = "";
};

// Returns how many writes it filled in: 1 for a new value, 0 when there is nothing to change. A
// return of -1 refuses the save, and the text put in reason comes back in the result.
int chooseCounter(void* context, ProfileWrite* writes, int room, char* reason) {
    CounterPlan& plan = *static_cast<CounterPlan*>(context);
    plan.seen = readProfileInt(plan.path, "Settings", "TopN", 0);
    if (plan.choice == CounterPlan::kRefuse) {
        std::snprintf(reason, kProfileReasonBytes, "saw %d", plan.seen);
        return -1;
    }
    // Without a free slot writes[0] must not be touched, so no room counts as nothing to write.
    if (plan.choice == CounterPlan::kNothing || room < 1) return 0;
    std::snprintf(plan.value, sizeof plan.value, "%d", plan.seen + 1);
    writes[0] = ProfileWrite{"Settings", "TopN", plan.value};
    return 1;
}

// The plan sees the file as the save finds it, not as an earlier read left it.
TEST_F(Profile, PlannedWritesChooseFromTheFileUnderTheLock) {
    put("[Settings]\nTopN=1\n");
    // Leaves a parsed copy with TopN=1 in memory. If the plan were answered from that copy, it
    // would see 1 and write 2.
    EXPECT_EQ(readProfileInt(path.c_str(), "Settings", "TopN", 0), 1);
    put("[Settings]\nTopN=5\n");  // another save, after this request's read
    struct Case {
        decltype(CounterPlan::kAddOne) choice;
        bool ok;
        const char* reason;
        const char* after;
    } cases[] = {
        {CounterPlan::kAddOne, true, "", "[Settings]\nTopN=6\n"},
        {CounterPlan::kNothing, true, "", "[Settings]\nTopN=6\n"},
        {CounterPlan::kRefuse, false, "saw 6", "[Settings]\nTopN=6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CounterPlan plan{path.c_str(), c.choice};
        const ProfileWriteResult result = writePlannedProfileStrings(path.c_str(), ProfileWritePlan{chooseCounter, &plan, 1});
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_STREQ(result.reason, c.reason);
        // The comparison counts as 1 for the first case and 0 for the others. The first plan sees
        // 5 and writes 6, and the later ones see that 6, so the cases depend on their order.
        EXPECT_EQ(plan.seen, 6 - (c.choice == CounterPlan::kAddOne));
        EXPECT_EQ(contents(), c.after);
        EXPECT_EQ(readProfileInt(path.c_str(), "Settings", "TopN", 0), 6);
    }
}

// There is no forgetParsedProfiles between the saves and the reads: a save itself has to make sure
// that the old parsed copy no longer answers.
TEST_F(Profile, ReadsSeeTheirOwnWrites) {
    put("[LOG]\nFile=old\n");
    EXPECT_EQ(readText("LOG", "File"), "old");
    EXPECT_TRUE(writeProfileString(path.c_str(), "LOG", "File", "new").ok);
    EXPECT_TRUE(writeProfileString(path.c_str(), "Settings", "TopN", "7").ok);
    EXPECT_EQ(readText("LOG", "File"), "new");
    EXPECT_EQ(readProfileInt(path.c_str(), "Settings", "TopN", 20), 7);
}

TEST_F(Profile, ParsesAFileOnceUntilWritten) {
    put("[LOG]\nFile=old\n");
    EXPECT_EQ(readText("LOG", "File"), "old");
    put("[LOG]\nFile=changed behind\n");
    // The old value is the expected one here. A change made outside the writer stays unseen until
    // the parsed copy is forgotten.
    EXPECT_EQ(readText("LOG", "File"), "old");
    forgetParsedProfiles();
    EXPECT_EQ(readText("LOG", "File"), "changed behind");
}

// Only the file last read is kept parsed: reads and writes of two files in
// turn each see their own file.
TEST_F(Profile, TwoFilesReadInTurnKeepTheirOwnValues) {
    const std::string other = dir + "/other.cfg";
    std::ofstream(other, std::ios::binary) << "[LOG]\nFile=other\n";
    put("[LOG]\nFile=mine\n");
    char out[16];
    EXPECT_EQ(readText("LOG", "File"), "mine");
    // readText is tied to the fixture's own path, so the other file is read directly, with 15
    // characters plus the terminator filling the buffer.
    readProfileString(other.c_str(), "LOG", "File", "", out, 15);
    EXPECT_EQ(std::string(out), "other");
    EXPECT_EQ(readText("LOG", "File"), "mine");
    EXPECT_TRUE(writeProfileString(other.c_str(), "LOG", "File", "changed").ok);
    EXPECT_EQ(readText("LOG", "File"), "mine");
    readProfileString(other.c_str(), "LOG", "File", "", out, 15);
    EXPECT_EQ(std::string(out), "changed");
}

TEST_F(Profile, AcceptsBackslashesInPaths) {
    // A backslash is an ordinary character in a POSIX file name. Taken literally, this path would
    // create an oddly named file in the parent folder, and contents, which uses the slash form,
    // would find nothing.
    const std::string windowsPath = dir + "\\quorvane.cfg";
    EXPECT_TRUE(writeProfileString(windowsPath.c_str(), "LOG", "File", "x").ok);
    EXPECT_EQ(contents(), "[LOG]\nFile=x\n");
    char out[8];
    EXPECT_EQ(readProfileString(windowsPath.c_str(), "LOG", "File", "", out, 7), 1);
}

TEST_F(Profile, KeepsPermissionBits) {
    const mode_t oldMask = umask(022);
    EXPECT_TRUE(writeProfileString(path.c_str(), "LOG", "File", "new").ok);
    EXPECT_EQ(permissions(path), 0644u);
    // This mask would strip the group and other bits from a newly created replacement file,
    // turning 0640 into 0600. The modes below survive only if the save sets them explicitly.
    umask(077);
    const mode_t kept[] = {0600, 0640, 0604};
    for (const mode_t mode : kept) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_TRUE(writeProfileString(path.c_str(), "LOG", "File", "again").ok);
        EXPECT_EQ(permissions(path), mode);
    }
    // The mask belongs to the whole process, so later tests would inherit it.
    umask(oldMask);
}

// As root the folder's permission bits do not stop a write, so the write runs
// with the effective user of nobody.
TEST_F(Profile, FailedWriteToUnwritableFolderLeavesFile) {
    const std::string before = "[LOG]\nFile=old\n";
    put(before);
    // The other user must still be able to read the file, because readText runs before the switch
    // back.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Entries can still be listed and opened, but none can be created or replaced.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // Only the effective user changes. The real user stays root, which is what permits the
        // return to 0 below.
        ASSERT_EQ(seteuid(65534), 0);
    }
    const ProfileWriteResult written = writeProfileString(path.c_str(), "LOG", "File", "new");
    const std::string value = readText("LOG", "File");
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_FALSE(written.ok);
    EXPECT_STREQ(written.reason, "Permission denied");  // no lock file can be made there
    EXPECT_EQ(value, "old");
    EXPECT_EQ(contents(), before);
    // The folder does not even hold a lock file, unlike after a save that got as far as writing.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"quorvane.cfg"});
}

// A file-size limit makes writing the new file fail midway, even as root; the
// named temporary file of systems without unnamed files is removed again.
TEST_F(Profile, FailedTemporaryWriteLeavesFileAndNoTemporary) {
    const std::string before = "[LOG]\nFile=old\n";
    const std::string longValue(4096, 'x');
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        put(before);
        forgetParsedProfiles();
        forceNamedTemporaryFiles(named);
        rlimit oldLimit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
        // Going past the size limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write call fails with EFBIG instead, whose text is the reason
        // expected below.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = oldLimit;
        // Only the soft limit is lowered, so it can be raised again without privileges. The
        // 4096-character value cannot fit in 1024 bytes.
        small.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const ProfileWriteResult written = writeProfileString(path.c_str(), "LOG", "File", longValue.c_str());
        // Limit, signal handler and temporary file mode apply to the whole process, so they are
        // put back before the checks, which may themselves produce output.
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
        forceNamedTemporaryFiles(false);
        EXPECT_FALSE(written.ok);
        EXPECT_STREQ(written.reason, "File too large");
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(readText("LOG", "File"), "old");
        EXPECT_EQ(folderEntries(), kSettingsAndLock);
    }
}

// Two names of one file (the second a symbolic link to the first) saved from
// two processes at once, each save adding a key of its own: every key is
// there at the end, so the names took one lock, beside the file itself.
TEST_F(Profile, SavesThroughTwoNamesOfOneFileLoseNoKey) {
    // A save reads the file, adds its key and replaces the whole file. Under two separate locks,
    // both processes could start from the same content, and the later replacement would drop the
    // other's key.
    constexpr int kSavesEach = 80;
    put("[LOG]\nFile=old\n");
    const std::string link = dir + "/other.cfg";
    // The target is relative, so it is resolved from the link's own folder.
    ASSERT_EQ(symlink("quorvane.cfg", link.c_str()), 0);
    const std::string names[2] = {path, link};
    int start[2];
    // The pipe is a starting gate: nothing is ever written to it, and the children wait in read
    // until its last write end is closed.
    ASSERT_EQ(pipe(start), 0);
    pid_t savers[2];
    for (int which = 0; which < 2; ++which) {
        savers[which] = fork();
        if (savers[which] == 0) {
            // The child's inherited write end has to go first, or its own read would never reach
            // the end of the pipe.
            close(start[1]);
            char byte;
            while (read(start[0], &byte, 1) > 0) {
            }
            int failed = 0;
            for (int save = 0; save < kSavesEach; ++save) {
                const std::string key = "Key" + std::to_string(which) + "_" + std::to_string(save);
                if (!writeProfileString(names[which].c_str(), "Saves", key.c_str(), "kept").ok) ++failed;
            }
            // _exit leaves the child without returning into the test framework, so it neither
            // reports results nor runs TearDown on the folder that the parent still uses.
            _exit(failed == 0 ? 0 : 1);
        }
        ASSERT_GT(savers[which], 0);
    }
    close(start[0]);
    close(start[1]);  // both go at once
    for (const pid_t saver : savers) {
        int status = 0;
        waitpid(saver, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    forgetParsedProfiles();
    int lost = 0;
    for (int which = 0; which < 2; ++which)
        for (int save = 0; save < kSavesEach; ++save) {
            const std::string key = "Key" + std::to_string(which) + "_" + std::to_string(save);
            if (readText("Saves", key.c_str()) != "kept") ++lost;
        }
    EXPECT_EQ(lost, 0) << "of " << 2 * kSavesEach << " saves";
    // There is one lock file for both names; a lock taken beside the link would show up as
    // other.cfg.lock.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"other.cfg", "quorvane.cfg", "quorvane.cfg.lock"}));
}

// Saves killed at random moments (kill -9), with unnamed and with named
// temporary files: the file is always one whole version, and no temporary copy
// of it (password hash included) outlives the next save.
TEST_F(Profile, KilledSavesLeaveAWholeFileAndNoTemporary) {
    constexpr int kKills = 200;
    // The two values differ in letter and length, so a mixed or cut file equals neither version.
    // Their size gives a kill time to fall inside a write, yet both stay below the MiB past which
    // a rewrite is refused.
    const std::string values[2] = {std::string(256 * 1024, 'a'), std::string(128 * 1024, 'b')};
    // Has to match byte for byte what save leaves on disk, including the order of the sections.
    const auto version = [&](int which) {
        return "[LOG]\nFile=" + values[which] + "\n[Authentificate]\nAdminPassword=$argon2id$hash" +
               std::to_string(which) + "\n";
    };
    const auto save = [&](int which) {
        const std::string hash = "$argon2id$hash" + std::to_string(which);
        // Both keys go in one batch, so the file changes from one version to the other in a single
        // step. Two separate saves would leave a mix between them that counts as torn.
        const ProfileWrite writes[] = {{"LOG", "File", values[which].c_str()},
                                       {"Authentificate", "AdminPassword", hash.c_str()}};
        return writeProfileStrings(path.c_str(), writes, 2).ok;
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        forceNamedTemporaryFiles(named);
        ASSERT_TRUE(save(0));
        // The fixed seed repeats the delays, but where a kill lands in a save still depends on
        // scheduling.
        std::mt19937 random(16);
        int torn = 0;
        std::set<std::string> leftBehind;  // temporary files seen after a kill, until a later save removed them
        for (int kill = 0; kill < kKills; ++kill) {
            const pid_t saver = fork();
            if (saver == 0) {
                // The child saves version 1 and version 0 in turn and has no exit of its own; it
                // ends by the kill.
                for (int which = 1;; which ^= 1) save(which);
            }
            ASSERT_GT(saver, 0);
            usleep(std::uniform_int_distribution<useconds_t>(200, 4000)(random));
            ::kill(saver, SIGKILL);
            // Once the wait returns, the child is gone and can no longer change the file or the
            // folder while they are inspected.
            waitpid(saver, nullptr, 0);
            const std::string now = contents();
            if (now != version(0) && now != version(1)) ++torn;
            // A temporary file left right after a kill is no failure. The names are only gathered
            // for the printed count, and the test fails only if one outlives the next complete
            // save.
            for (const std::string& name : folderEntries())
                if (name != kSettingsAndLock[0] && name != kSettingsAndLock[1]) leftBehind.insert(name);
        }
        std::printf("%s: %d kills left %zu temporary files, %zu of them still there\n", named ? "named" : "unnamed",
                    kKills, leftBehind.size(), folderEntries().size() - kSettingsAndLock.size());
        EXPECT_EQ(torn, 0);
        // This undisturbed save has to clear what the last kill left, and it runs before the mode
        // is reset so that it uses the same kind of temporary file.
        ASSERT_TRUE(save(0));
        forceNamedTemporaryFiles(false);
        EXPECT_EQ(folderEntries(), kSettingsAndLock);
        EXPECT_EQ(contents(), version(0));
    }
}

// Only whole lines within the first MiB count, and such a file is never cut by a rewrite.
TEST_F(Profile, OversizedFileIsReadInPartAndNotRewritten) {
    constexpr std::size_t kMiB = 1 << 20;
    const std::string filler = "; " + std::string(1000, '.') + "\n";
    std::string big = "[a]\nk=1\n";
    while (big.size() + filler.size() < kMiB - 6) big += filler;
    // The line takes 3 bytes besides its dots, so big becomes exactly 1 MiB less 6 bytes. The loop
    // stops at 1,048,143 bytes, 427 short of that, which makes 424 dots. The 4 bytes of "[b]" with
    // its line end and the 2 of "z=" then fill the MiB.
    big += "; " + std::string(kMiB - 6 - big.size() - 3, '.') + "\n";
    big += "[b]\nz=2\n";  // "z=" ends the first MiB, the rest of its line lies beyond
    big += filler;
    put(big);
    EXPECT_EQ(readText("a", "k"), "1");
    // The cut line must not count at all: read as "z=", it would give an empty text instead of the
    // default.
    EXPECT_EQ(readText("b", "z"), "<default>");
    // Only the first MiB is read, so a file rebuilt from it would lose the rest; the save has to
    // report failure and leave the bytes alone.
    EXPECT_FALSE(writeProfileString(path.c_str(), "a", "k", "2").ok);
    EXPECT_EQ(contents(), big);
}

}  // namespace
