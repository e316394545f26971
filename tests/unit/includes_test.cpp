// The folders' include rules: each folder of src/ includes only the folders
// below it, the operating system's headers stay behind platform/, and each
// library is called from the one place that owns it. A forbidden include fails
// here with its file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// What each folder may include besides itself, lowest floor first.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {}},
    {"scan", {"platform"}},
    {"front", {"scan", "platform"}},
    {"page", {"front", "scan", "platform"}},
    {"admin", {"page", "front", "scan", "platform"}},
    {"ship", {"scan", "platform"}},
    {"source", {"ship", "scan", "platform"}},
    {"reports", {"source", "ship", "page", "front", "scan", "platform"}},
    {"app", {"admin", "reports", "source", "ship", "page", "front", "scan", "platform"}},
};

// System headers and the folder (or file) that alone may include them.
struct OwnedHeader {
    const char* header;
    const char* owner;  // a folder of src/, or a file under it
};

const OwnedHeader kOwnedHeaders[] = {
    {"windows.h", "platform"}, {"unistd.h", "platform"}, {"fcntl.h", "platform"}, {"dirent.h", "platform"},
    {"pthread.h", "platform"}, {"io.h", "platform"},     {"stdlib.h", "platform"}, {"csignal", "platform"},
    {"netdb.h", "platform"},   {"poll.h", "platform"},   {"winsock2.h", "platform"}, {"ws2tcpip.h", "platform"},
    {"zlib.h", "scan/logfiles.cpp"}, {"sodium.h", "front/access.cpp"},
};

struct Include {
    std::string file;  // under src/
    int line;
    std::string target;  // what stands between the quotes or brackets
    bool quoted;
};

std::vector<Include> readIncludes() {
    const std::filesystem::path root = std::filesystem::path(QUORVANE_SOURCE_DIR) / "src";
    std::vector<Include> includes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string file = std::filesystem::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            if (text.rfind("#include ", 0) != 0 || text.size() < 11) continue;
            const char open = text[9];
            const std::size_t close = text.find(open == '"' ? '"' : '>', 10);
            if ((open != '"' && open != '<') || close == std::string::npos) continue;
            includes.push_back({file, line, text.substr(10, close - 10), open == '"'});
        }
    }
    return includes;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find('/')); }

TEST(IncludeRules, EachFolderIncludesOnlyTheFloorsBelowIt) {
    const std::vector<Include> includes = readIncludes();
    ASSERT_FALSE(includes.empty()) << "no sources under " << QUORVANE_SOURCE_DIR;
    for (const Include& include : includes) {
        if (!include.quoted || include.target.find('/') == std::string::npos) continue;
        const std::string from = folderOf(include.file);
        const std::string to = folderOf(include.target);
        ASSERT_TRUE(kMayInclude.count(from)) << "a folder without rules: " << from;
        EXPECT_TRUE(from == to || kMayInclude.at(from).count(to))
            << include.file << ":" << include.line << " includes " << include.target;
    }
}

// The owner of a system header: platform for every <sys/...>; null for a
// header anyone may include.
const char* ownerOf(const std::string& header) {
    if (header.rfind("sys/", 0) == 0) return "platform";
    for (const OwnedHeader& owned : kOwnedHeaders)
        if (header == owned.header) return owned.owner;
    return nullptr;
}

TEST(IncludeRules, SystemHeadersStayWithTheirOwners) {
    for (const Include& include : readIncludes()) {
        const char* owner = include.quoted ? nullptr : ownerOf(include.target);
        if (!owner) continue;
        EXPECT_TRUE(include.file == owner || folderOf(include.file) == owner)
            << include.file << ":" << include.line << " includes <" << include.target << ">";
    }
}

}  // namespace
