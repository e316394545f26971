// The program's private files against real files in a temporary folder: the
// secret made once by whichever process comes first, and flock-locked files.
#include "platform/private_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the secret file and the lock file against a real folder, since their rules rest on what
// the file system does between processes. The secret tests hand a fresh candidate to
// readOrMakeSecretFile: it is stored only when nothing is there, and out receives what the file
// holds. A refusal leaves out zeroed and the existing file as it was. The lock test opens one slot
// file twice in this process and once in a forked child, then rewrites it through the handle that
// holds the lock.
constexpr std::size_t kSecretBytes = 32;

// Gives each test its own empty folder, so what is found in it comes from the code under test or
// from the test itself.
class PrivateFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the Xs, so the pattern has to be a writable array.
        char pattern[] = "/tmp/quorvane-private-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Only the name is set; a test starts without the secret file.
        path = dir + "/stats.cfg.key";
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // readdir gives no fixed order, which does not matter here because the expected lists hold at
    // most one name.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        if (DIR* folder = opendir(dir.c_str())) {
            while (const dirent* entry = readdir(folder))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
            closedir(folder);
        }
        return names;
    }

    std::string dir;
    std::string path;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string secretOf(char fill) { return std::string(kSecretBytes, fill); }

// The pointer is borrowed from the string. With a temporary, as in bytesOf(secretOf('b')), it
// stays valid until the end of the whole call and no longer.
const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

TEST_F(PrivateFiles, SecretIsMadeOnceWithMode0600AndThenOnlyRead) {
    const std::string first = secretOf('a');
    unsigned char out[kSecretBytes];
    ASSERT_TRUE(readOrMakeSecretFile(path.c_str(), bytesOf(first), out, kSecretBytes));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSecretBytes), first);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"stats.cfg.key"});  // no temporary file left

    // The second call offers b bytes but gets the a bytes back: once the file exists, the
    // candidate is ignored.
    ASSERT_TRUE(readOrMakeSecretFile(path.c_str(), bytesOf(secretOf('b')), out, kSecretBytes));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSecretBytes), first);
    EXPECT_EQ(readBytes(path), first);
}

TEST_F(PrivateFiles, SecretIsOnlyReadWhereNoneIsToBeMade) {
    // The first byte is 1 so that the zeroes expected below prove that a failed read clears the
    // buffer.
    unsigned char out[kSecretBytes] = {1};
    EXPECT_FALSE(readSecretFile(path.c_str(), out, kSecretBytes));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSecretBytes), std::string(kSecretBytes, '\0'));
    EXPECT_TRUE(folderEntries().empty());

    const std::string made = secretOf('m');
    ASSERT_TRUE(readOrMakeSecretFile(path.c_str(), bytesOf(made), out, kSecretBytes));
    // Wiped so that the next check cannot pass on bytes left by the call above.
    std::memset(out, 0, sizeof out);
    ASSERT_TRUE(readSecretFile(path.c_str(), out, kSecretBytes));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSecretBytes), made);
}

TEST_F(PrivateFiles, SecretThatCannotBeHadIsRefusedAndKept) {
    struct Case {
        const char* name;
        bool folder;          // a folder takes the file's place
        std::string content;  // what the file holds before
    } cases[] = {
        {"a file one byte short", false, std::string(kSecretBytes - 1, 'x')},
        {"a file one byte long", false, std::string(kSecretBytes + 1, 'x')},
        {"an empty file", false, ""},
        {"a folder", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a file or a folder under this name; rm -rf clears either.
        std::system(("rm -rf " + path).c_str());
        if (c.folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            std::ofstream(path, std::ios::binary) << c.content;
        }
        unsigned char out[kSecretBytes] = {1};
        // Only a file of exactly 32 bytes is taken as a secret, so 31, 33 and 0 bytes are refused,
        // and the candidate does not overwrite them.
        EXPECT_FALSE(readOrMakeSecretFile(path.c_str(), bytesOf(secretOf('n')), out, kSecretBytes));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSecretBytes), std::string(kSecretBytes, '\0'));
        if (!c.folder) {
            EXPECT_EQ(readBytes(path), c.content);
        }
    }

    // A symbolic link is not followed, so its target is neither read nor made.
    std::system(("rm -rf " + path).c_str());
    ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), path.c_str()), 0);
    unsigned char out[kSecretBytes];
    EXPECT_FALSE(readOrMakeSecretFile(path.c_str(), bytesOf(secretOf('n')), out, kSecretBytes));
    struct stat status;
    // lstat failing means that nothing was created at the link's target.
    EXPECT_NE(::lstat((dir + "/elsewhere").c_str(), &status), 0);

    // Nor is a secret made in a folder that does not exist.
    const std::string missing = dir + "/none/stats.cfg.key";
    EXPECT_FALSE(readOrMakeSecretFile(missing.c_str(), bytesOf(secretOf('n')), out, kSecretBytes));
}

// Each child offers its own letter, A to X for the 24 of them, so two different winners would show
// as two entries in the set.
TEST_F(PrivateFiles, ProcessesMakingTheSecretAtOnceAllReadTheSameOne) {
    constexpr int kProcesses = 24;
    int channels[kProcesses][2];
    for (int i = 0; i < kProcesses; ++i) {
        ASSERT_EQ(pipe(channels[i]), 0);
        if (fork() == 0) {
            const std::string fresh = secretOf(static_cast<char>('A' + i));
            unsigned char out[kSecretBytes];
            const bool read = readOrMakeSecretFile(path.c_str(), bytesOf(fresh), out, kSecretBytes);
            // The (void)! drops the result without a compiler warning; the parent checks the byte
            // count instead.
            if (read) (void)!write(channels[i][1], out, kSecretBytes);
            // _exit ends the child at once, so it neither goes on with the copied test run nor
            // flushes the parent's buffered output a second time.
            _exit(read ? 0 : 1);
        }
        // The child now holds the only write end. If it ends without writing, the parent's read
        // returns 0 instead of waiting for ever.
        close(channels[i][1]);
    }
    std::set<std::string> seen;
    for (int i = 0; i < kProcesses; ++i) {
        char got[kSecretBytes];
        EXPECT_EQ(read(channels[i][0], got, kSecretBytes), static_cast<ssize_t>(kSecretBytes));
        seen.insert(std::string(got, kSecretBytes));
        close(channels[i][0]);
    }
    // The children have to be finished before the folder is looked at, or a temporary file still
    // in use could show up there.
    for (int i = 0; i < kProcesses; ++i) wait(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen.begin(), readBytes(path));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"stats.cfg.key"});
}

TEST_F(PrivateFiles, LockedFileIsBusyForEveryOtherOpenUntilUnlocked) {
    const std::string slot = dir + "/stats.cfg.slot1";
    FileHandle held = kInvalidFile;
    ASSERT_EQ(tryLockFile(slot.c_str(), &held), kLockHeld);
    struct stat status;
    ASSERT_EQ(::stat(slot.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    FileHandle other = kInvalidFile;
    // flock ties a lock to one open of the file and not to the process, so a second open here is
    // refused just like one from elsewhere.
    EXPECT_EQ(tryLockFile(slot.c_str(), &other), kLockBusy);
    EXPECT_EQ(other, kInvalidFile);
    // The child inherits held, but its own open of the file still has to find the lock taken.
    if (fork() == 0) {
        FileHandle child = kInvalidFile;
        _exit(tryLockFile(slot.c_str(), &child) == kLockBusy ? 0 : 1);
    }
    int childStatus = 0;
    wait(&childStatus);
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) << "another process got the lock";

    ASSERT_TRUE(replaceFileContent(held, "longer content", 14));
    // The shorter text after the 14-byte one shows that the old tail is cut off; otherwise the
    // file would read "shortr content".
    ASSERT_TRUE(replaceFileContent(held, "short", 5));
    EXPECT_EQ(readBytes(slot), "short");
    unlockFile(held);
    EXPECT_EQ(tryLockFile(slot.c_str(), &other), kLockHeld);
    unlockFile(other);

    const std::string missing = dir + "/none/stats.cfg.slot1";
    // This result is kept apart from kLockBusy: no lock file can be opened here at all, so waiting
    // for another holder would not help.
    EXPECT_EQ(tryLockFile(missing.c_str(), &other), kLockUnavailable);
}

}  // namespace
