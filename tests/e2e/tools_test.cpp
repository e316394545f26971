// The command-line tools and the scripts that take arguments answer --help
// with their usage on standard output and exit 0, having done nothing else.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct HelpRow {
    std::string command;  // the program or script, by its full path
    std::string usage;    // how its usage line begins
};

std::string toolPath(const char* name) { return std::string(QUORVANE_TOOLS_DIR) + "/" + name; }
std::string sourcePath(const char* name) { return std::string(QUORVANE_SOURCE_DIR) + "/" + name; }

TEST(ToolsTest, HelpPrintsTheUsageAndExitsZero) {
    const HelpRow rows[] = {
        {toolPath("quorvane-passwd"), "usage: quorvane-passwd "},
        {toolPath("quorvane-report"), "usage: quorvane-report --settings FILE --report NAME"},
        {toolPath("quorvane-loggen"), "usage: quorvane-loggen --out=DIR | --single=FILE"},
        {toolPath("quorvane-ship"), "usage: quorvane-ship --settings FILE"},
        {sourcePath("scripts/build-windows"), "Usage: scripts/build-windows ["},
        {sourcePath("scripts/test-windows"), "Usage: scripts/test-windows ["},
        {sourcePath("scripts/ensure-packages"), "Usage: scripts/ensure-packages PACKAGE"},
        {sourcePath("bench/goals.sh"), "Usage: bench/goals.sh ["},
        {sourcePath("bench/guesses.sh"), "Usage: bench/guesses.sh ["},
        {sourcePath("bench/gzip.sh"), "Usage: bench/gzip.sh ["},
        {sourcePath("bench/ship.sh"), "Usage: bench/ship.sh ["},
        {sourcePath("bench/clickhouse.sh"), "Usage: bench/clickhouse.sh ["},
        {sourcePath("bench/pages.sh"), "Usage: bench/pages.sh ["},
        {sourcePath("bench/period.sh"), "Usage: bench/period.sh ["},
        {sourcePath("bench/run.sh"), "Usage: bench/run.sh ["},
    };
    for (const HelpRow& row : rows) {
        SCOPED_TRACE(row.command);
        // Standard input is empty, so that a tool that reads it instead ends at once.
        std::FILE* tool = ::popen((row.command + " --help </dev/null 2>/dev/null").c_str(), "r");
        ASSERT_NE(tool, nullptr);
        std::string output;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, tool)) > 0;) output.append(chunk, got);
        const int status = ::pclose(tool);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        const bool usageLine = output.rfind(row.usage, 0) == 0 || output.find("\n" + row.usage) != std::string::npos;
        EXPECT_TRUE(usageLine) << "no line beginning \"" << row.usage << "\" in:\n" << output;
    }
}

}  // namespace
