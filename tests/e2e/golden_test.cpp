// The golden cases of tests/golden/: each folder is one request to the real
// program on the shared site (or the case's own settings and logs), and its
// whole answer byte for byte against the expected file worked out by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cgi_harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenFolder = fs::path(QUORVANE_SOURCE_DIR) / "tests" / "golden";
const std::string kSiteName = "site";  // the shared site, no case of its own

// Every case folder, by name.
std::vector<std::string> goldenCases() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kGoldenFolder))
        if (entry.is_directory() && entry.path().filename() != kSiteName) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The text with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The request file: environment lines NAME=value up to the first empty line,
// then the body, byte for byte. A body without CONTENT_LENGTH gets its size.
struct GoldenRequest {
    std::map<std::string, std::string> environment;
    std::string body;
};

GoldenRequest readRequest(const std::string& text) {
    GoldenRequest request;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, (end == std::string::npos ? text.size() : end) - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) {
            request.body = text.substr(at);
            break;
        }
        const std::size_t equals = line.find('=');
        request.environment[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    if (!request.body.empty() && !request.environment.count("CONTENT_LENGTH"))
        request.environment["CONTENT_LENGTH"] = std::to_string(request.body.size());
    return request;
}

// Lays the site into `folder`: the case's stats.cfg and logs/ where it has
// them, else the shared site's, "@" in the settings standing for the folder.
void laySite(const fs::path& caseFolder, const std::string& folder) {
    const fs::path site = kGoldenFolder / kSiteName;
    const fs::path settings = fs::exists(caseFolder / "stats.cfg") ? caseFolder / "stats.cfg" : site / "stats.cfg";
    writeTextFile(folder + "/stats.cfg", replaceAll(readTextFile(settings), "@", folder));
    const fs::path logs = fs::exists(caseFolder / "logs") ? caseFolder / "logs" : site / "logs";
    ::mkdir((folder + "/logs").c_str(), 0755);
    for (const fs::directory_entry& log : fs::directory_iterator(logs))
        writeTextFile(folder + "/logs/" + log.path().filename().string(), readTextFile(log.path()));
}

// The variable that makes the build with failing allocations refuse a block.
const std::string kFailAllocation = "QUORVANE_FAIL_ALLOCATION";

#ifdef QUORVANE_FAILING_CGI
bool failingProgramsBuilt() { return true; }
std::string failingCgi() { return QUORVANE_FAILING_CGI; }
std::string failingReportTool() { return QUORVANE_FAILING_REPORT_TOOL; }
#else
bool failingProgramsBuilt() { return false; }
std::string failingCgi() { return ""; }
std::string failingReportTool() { return ""; }
#endif

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, AnswersTheExpectedFile) {
    const fs::path caseFolder = kGoldenFolder / GetParam();
    const std::string folder = makeTempFolder();
    ASSERT_FALSE(folder.empty());
    laySite(caseFolder, folder);
    const GoldenRequest request = readRequest(readTextFile(caseFolder / "request"));
    CgiResult result;
    if (request.environment.count(kFailAllocation)) {
        // The Nth large block refused: a case for the build with failing allocations.
        if (!failingProgramsBuilt() || runsOnWindows()) {
            removeTree(folder);
            GTEST_SKIP() << "no build with failing allocations here (sanitizers or Windows)";
        }
        result = runCgiProgram(failingCgi(), folder + "/stats.cgi", request.environment, request.body);
    } else {
        result = runCgi(folder + "/stats.cgi", request.environment, request.body);
    }
    EXPECT_EQ(result.exitStatus, 0);
    const std::string answer = replaceAll(maskFooter(result.output), folder, "@");
    EXPECT_EQ(answer, readTextFile(caseFolder / "expected"));
    removeTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The build with failing allocations on the shared site: every report whose
// table (block 1) or key store (block 2) cannot be had says so in the page's
// frame; TopN without the memory for its second table (blocks 3 and 4) scans
// twice and gives the whole page.
TEST(GoldenMemoryTest, EveryReportWithoutItsTableSaysSo) {
    if (!failingProgramsBuilt() || runsOnWindows()) GTEST_SKIP() << "no build with failing allocations here";
    const std::string folder = makeTempFolder();
    laySite(kGoldenFolder / kSiteName, folder);
    const std::string refused = readTextFile(kGoldenFolder / "memory_brief" / "expected");
    const struct {
        const char* action;
        const char* goldenCase;  // the page with memory to spare
        std::vector<int> blocksSayingSo, blocksGivingTheWhole;
    } reports[] = {
        {"Brief", "brief", {1, 2}, {}},     {"Unique", "unique", {1, 2}, {}},     {"Hourly", "hourly", {1, 2}, {}},
        {"TopN", "topn", {1, 2}, {3, 4}},   {"SCode", "scode", {1, 2}, {}},       {"Monthly", "monthly", {1, 2}, {}},
        {"Robots", "robots", {1, 2}, {}},   {"Browsers", "browsers", {1, 2}, {}}, {"RFR_1_Html_Pages", "rfr_1", {1, 2}, {}},
        {"RFR_2_Html_Pages", "rfr_2", {1, 2}, {}},
    };
    for (const auto& report : reports) {
        const std::string whole = readTextFile(kGoldenFolder / report.goldenCase / "expected");
        // The page that says so: this page's head and menu, the Brief's body and foot.
        const std::string sayingSo =
            whole.substr(0, whole.find("</select>")) + refused.substr(refused.find("</select>"));
        const auto answer = [&](int block) {
            const CgiResult result = runCgiProgram(failingCgi(), folder + "/stats.cgi",
                                                   {{"QUERY_STRING", std::string("Action=") + report.action},
                                                    {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                    {"SERVER_NAME", "www.example.com"},
                                                    {kFailAllocation, std::to_string(block)}});
            EXPECT_EQ(result.exitStatus, 0);
            return maskFooter(result.output);
        };
        for (const int block : report.blocksSayingSo) {
            SCOPED_TRACE(std::string(report.action) + " block " + std::to_string(block));
            EXPECT_EQ(answer(block), sayingSo);
        }
        for (const int block : report.blocksGivingTheWhole) {
            SCOPED_TRACE(std::string(report.action) + " block " + std::to_string(block));
            EXPECT_EQ(answer(block), whole);
        }
    }
    removeTree(folder);
}

// A scan that cannot have a new row's memory midway (block 3 on the shared
// site, after the table and its key store) says so where the errors go and
// shows no counts, since counts that miss a line would read as true ones.
TEST(GoldenMemoryTest, AScanShortOfMemoryShowsNoCounts) {
    if (!failingProgramsBuilt() || runsOnWindows()) GTEST_SKIP() << "no build with failing allocations here";
    const std::string folder = makeTempFolder();
    laySite(kGoldenFolder / kSiteName, folder);
    for (const char* action : {"Brief", "SCode"}) {
        SCOPED_TRACE(action);
        const CgiResult result = runCgiProgram(failingCgi(), folder + "/stats.cgi",
                                               {{"QUERY_STRING", std::string("Action=") + action},
                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                {kFailAllocation, "3"}});
        const std::string page = maskFooter(result.output);
        EXPECT_NE(page.find("<H2>Not enough memory.</H2>"), std::string::npos) << page;
        for (const char* count : {"2026-02-28", "<B>200</B>"}) EXPECT_EQ(page.find(count), std::string::npos) << count;
        EXPECT_NE(page.find("</body>\r\n</html>\r\n"), std::string::npos) << "the page is whole";
    }
    // Monthly's visitor scan is its second (block 6 on the shared site): the
    // months' requests stand, and the page says the visitors could not be counted.
    const std::string monthly = maskFooter(runCgiProgram(failingCgi(), folder + "/stats.cgi",
                                                         {{"QUERY_STRING", "Action=Monthly"},
                                                          {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                          {kFailAllocation, "6"}})
                                               .output);
    EXPECT_NE(monthly.find("<H2>Not enough memory.</H2>"), std::string::npos) << monthly;
    EXPECT_NE(monthly.find("<td width=\"19%\" align=\"center\">2026-03</td>"), std::string::npos) << monthly;
    ::setenv(kFailAllocation.c_str(), "3", 1);
    const CgiResult tool =
        runReportTool("--settings " + folder + "/stats.cfg --report SCode --format csv", folder, failingReportTool());
    ::unsetenv(kFailAllocation.c_str());
    EXPECT_EQ(tool.exitStatus, 1);
    EXPECT_EQ(tool.output.rfind("error,,Not enough memory.\r\n", 0), 0u) << tool.output;
    EXPECT_EQ(tool.errorOutput, "quorvane-report: not enough memory\n");
    removeTree(folder);
}

// quorvane-report without the memory for its table: the export's error
// record on standard output, the reason on standard error, exit status 1.
TEST(GoldenMemoryTest, ReportToolWithoutMemoryExitsOne) {
    if (!failingProgramsBuilt() || runsOnWindows()) GTEST_SKIP() << "no build with failing allocations here";
    const std::string folder = makeTempFolder();
    laySite(kGoldenFolder / kSiteName, folder);
    ::setenv(kFailAllocation.c_str(), "1", 1);
    const CgiResult result =
        runReportTool("--settings " + folder + "/stats.cfg --report Brief --format csv", folder, failingReportTool());
    ::unsetenv(kFailAllocation.c_str());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "error,,Not enough memory.\r\n");
    EXPECT_EQ(result.errorOutput, "quorvane-report: not enough memory\n");
    removeTree(folder);
}

}  // namespace
