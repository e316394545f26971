// Settings:Threads through the real program: on a log set large enough to be
// cut into ranges, every report page is the page of the scan on one thread,
// whatever the setting says (a number of threads, or a value that is none and
// so takes the cores online).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>
#include <string>

#include "../gzip_bytes.h"
#include "cgi_harness.h"

namespace {

// A line in the default columns (date, time, client, URL, status, bytes,
// referer), the user agent in column 16.
std::string randomLine(std::mt19937& random) {
    static const char* const urls[] = {"/", "/a.htm", "/B.HTML", "/c.gif", "/d.jpg?x=1", "/e.htm", "/admin/f.htm"};
    static const char* const referers[] = {"-", "http://www.example.com/a.htm", "http://other.example/",
                                           "http://third.example/p.htm"};
    static const char* const agents[] = {"Mozilla/5.0+Firefox/120", "Googlebot/2.1", "curl/8.0", "Opera/9.8"};
    const auto pick = [&](const auto& list) { return list[random() % (sizeof list / sizeof list[0])]; };
    const int month = static_cast<int>(random() % 3 + 1);
    const int day = static_cast<int>(random() % 28 + 1);
    return "2024-0" + std::to_string(month) + (day < 10 ? "-0" : "-") + std::to_string(day) + " " +
           std::to_string(random() % 24 + 10) + ":00:00 10.0." + std::to_string(random() % 40) + "." +
           std::to_string(random() % 250 + 1) + " - - - " + pick(urls) + " - " + (random() % 5 ? "200" : "404") +
           " " + std::to_string(random() % 90000) + " - - - - - " + pick(referers) + " " + pick(agents) + "\n";
}

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = makeTempFolder();
        ::mkdir((folder + "/logs").c_str(), 0755);
        std::mt19937 random(11);
        // Two plain files of some 6 MB, so that each is cut, and a compressed one.
        for (const char* name : {"a.log", "b.log"}) {
            std::string log;
            while (log.size() < 6u << 20) log += randomLine(random);
            writeTextFile(folder + "/logs/" + name, log);
        }
        std::string small;
        for (int n = 0; n < 2000; ++n) small += randomLine(random);
        writeTextFile(folder + "/logs/c.log", gzipMember(small));
    }
    void TearDown() override { removeTree(folder); }

    std::string page(const std::string& action, const std::string& threads) {
        writeTextFile(folder + "/stats.cfg", "[LOG]\nFile=" + folder +
                                                 "/logs/*.log\nnUserAgent=16\n[Settings]\nIgnoreUrl=/admin\n"
                                                 "ExcludeRobots=1\nReferers_Items=50\nThreads=" + threads +
                                                 "\n[FileType]\nHtml_Pages=.htm;.html\n[HTML]\nMonthlyView=1\n"
                                                 "AgentViews=1\n");
        const CgiResult result = runCgi(folder + "/stats.cgi", {{"QUERY_STRING", "Action=" + action},
                                                                {"SCRIPT_NAME", "/cgi-bin/stats.cgi"},
                                                                {"SERVER_NAME", "www.example.com"}});
        EXPECT_EQ(result.exitStatus, 0);
        return maskFooter(result.output);
    }

    std::string folder;
};

TEST_F(ThreadsTest, EveryPageIsThePageOfOneThread) {
    for (const char* action : {"Brief", "Unique", "Hourly", "TopN", "SCode", "Monthly", "Robots", "Browsers",
                               "RFR_1_Html_Pages", "RFR_2_Html_Pages"}) {
        SCOPED_TRACE(action);
        const std::string single = page(action, "1");
        EXPECT_NE(single.find("<table"), std::string::npos);
        for (const char* threads : {"3", "", "many", "0"}) EXPECT_EQ(page(action, threads), single) << threads;
    }
}

}  // namespace
