// The report period in the scan: the dates it reads, the lines it keeps, and
// the log files it passes over by their first and last line.
#include "scan/period.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gzip_bytes.h"
#include "scan/tally.h"
#include "scan_support.h"

namespace {

using scan_support::TempFolder;

// Tests the period filter at three levels: reading and comparing single dates, passing over a
// whole log file by its first and last line, and counting in a full scan. The helper here builds a
// DatePeriod from two texts; a text that cannot be read leaves its bound empty, and an empty bound
// is open. The file test writes logs into a TempFolder and asks logFileOutsidePeriod through an
// opened reader. The scan test then runs scanLogs over two files, where passing over files and
// filtering lines have to go by the same shifted date.
DatePeriod periodOf(const char* from, const char* to) {
    DatePeriod period;
    readPeriodDate(from, period.from);
    readPeriodDate(to, period.to);
    return period;
}

TEST(PeriodDates, OnlyWholeCalendarDatesRead) {
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {"2026-12-31", true},  {"2024-02-29", true},   {"2000-02-29", true},   {"0001-01-01", true},
        {"2023-02-29", false}, {"1900-02-29", false},  {"2026-04-31", false},  {"2026-13-01", false},
        {"2026-00-10", false}, {"2026-01-00", false},  {"0000-01-01", false},  {"2026-1-01", false},
        {" 2026-01-01", false}, {"2026-01-01 ", false}, {"2026-01-011", false}, {"2026/01/01", false},
        {"", false},           {"<b>-01-01", false},
    };
    // A date has exactly ten characters with zero-padded parts, a year from 1 on and a day that
    // exists in its month, so 2000-02-29 reads and 1900-02-29 does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from x shows that a refused text clears the output, so a bad bound cannot leave
        // an old date behind.
        char out[kPeriodDateBytes] = "x";
        EXPECT_EQ(readPeriodDate(c.text, out), c.read);
        EXPECT_EQ(std::string(out), c.read ? c.text : "");
    }
}

// Text after the date does not push a line out: 2026-12-01T08:00 still counts as the To day,
// though as a whole string it sorts after 2026-12-01. With a bound set, a line without a date is
// outside; with none set, even text that is no date is inside.
TEST(PeriodDates, ALineDateIsInThePeriodBetweenItsBoundsInclusive) {
    const struct {
        DatePeriod period;
        const char* date;
        bool in;
    } cases[] = {
        {periodOf("2026-11-30", "2026-12-01"), "2026-11-29", false},
        {periodOf("2026-11-30", "2026-12-01"), "2026-11-30", true},
        {periodOf("2026-11-30", "2026-12-01"), "2026-12-01", true},
        {periodOf("2026-11-30", "2026-12-01"), "2026-12-02", false},
        {periodOf("2026-11-30", "2026-12-01"), "2026-12-01T08:00", true},
        {periodOf("2026-11-30", "2026-12-01"), "-", false},
        {periodOf("2026-11-30", "2026-12-01"), "", false},
        {periodOf("2026-12-01", ""), "9999-12-31", true},
        {periodOf("2026-12-01", ""), "2026-11-30", false},
        {periodOf("", "2026-12-01"), "0001-01-01", true},
        {periodOf("", "2026-12-01"), "2026-12-02", false},
        {periodOf("", ""), "", true},
        {periodOf("", ""), "no date", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.period.from) + ".." + c.period.to + " " + c.date);
        EXPECT_EQ(dateInPeriod(c.period, c.date), c.in);
    }
}

// W3C lines "date time client" of each date.
std::string w3cLines(const std::vector<std::string>& dates) {
    // The date goes in column 0 and the time in column 1, where the w3c format below looks for
    // them, and no #Fields line is written.
    std::string text;
    for (const std::string& date : dates) text += date + " 12:00:00 10.0.0.1\n";
    return text;
}

// A file is passed over only when one end shows that no line can match, on the footing that a log
// runs in time order. When an end gives no date, or the period lies between the two ends, the file
// has to be read.
TEST(PeriodFiles, AFileIsPassedOverWhenItsFirstOrLastLineSaysSo) {
    TempFolder folder;
    const std::string novemberEnd = w3cLines({"2026-11-28", "2026-11-29"});
    const std::string monthEnd = w3cLines({"2026-11-30", "2026-12-01", "2026-12-02"});
    const std::string december = w3cLines({"2026-12-02", "2026-12-03"});
    // A tail longer than the part read back from the end: the last line is found behind cut ones.
    std::string longFile = "#Software: test\n";
    // These lines of 58 bytes make about 174,000 bytes, with a single later line at the very end.
    // A From of 2026-11-30 keeps the file because of that last line alone; a From of 2026-12-01
    // passes it over.
    for (int i = 0; i < 3000; ++i) longFile += "2026-11-29 12:00:00 10.0.0.1 /a-long-enough-line-of-a-log\n";
    longFile += "2026-11-30 00:00:01 10.0.0.1\n";
    LogFormat w3c;
    // Columns count from 0, so date and time are the first two fields of a line.
    roleColumn(w3c, ScanRole::kDate) = 0;
    roleColumn(w3c, ScanRole::kTime) = 1;
    LogFormat plusTwo = w3c;
    // With two hours added, 23:00 on 29 November becomes 01:00 on the 30th, so a From of the 30th
    // keeps the file although its written dates lie before it.
    plusTwo.offsetMinutes = 120;
    LogFormat fields;
    // No column is set by hand here; the #Fields line of that case puts date third, which gives
    // 2026-12-05 for the first line.
    fields.autoColumns = true;
    LogFormat combined;
    combined.kind = LogKind::kCombined;
    const struct {
        const char* name;
        std::string bytes;
        LogFormat format;
        DatePeriod period;
        bool passed;
    } cases[] = {
        {"last line before From", novemberEnd, w3c, periodOf("2026-11-30", ""), true},
        {"first line after To", december, w3c, periodOf("", "2026-12-01"), true},
        {"lines on both sides of a one-day period", monthEnd, w3c, periodOf("2026-12-01", "2026-12-01"), false},
        {"last line on From", novemberEnd, w3c, periodOf("2026-11-29", "2026-11-29"), false},
        {"no bound", novemberEnd, w3c, periodOf("", ""), false},
        {"the offset moves the last line into the period",
         "2026-11-29 12:00:00 x\n2026-11-29 23:00:00 x\n", plusTwo, periodOf("2026-11-30", ""), false},
        {"a last line without a date decides nothing", novemberEnd + "- 12:00:00 x\n", w3c,
         periodOf("2026-12-01", ""), false},
        {"a last comment line decides nothing", novemberEnd + "#Date: 2026-11-29\n", w3c,
         periodOf("2026-12-01", ""), false},
        {"the head's #Fields line gives the date column",
         "#Version: 1.0\n#Fields: time c-ip date\n12:00:00 10.0.0.1 2026-12-05\n", fields,
         periodOf("", "2026-12-04"), true},
        {"a long file's last line from its end", longFile, w3c, periodOf("2026-11-30", ""), false},
        {"a long file before the period", longFile, w3c, periodOf("2026-12-01", ""), true},
        {"compressed: the first line after To", gzipMember(december), w3c, periodOf("", "2026-12-01"), true},
        {"compressed: the last line is not read", gzipMember(novemberEnd), w3c, periodOf("2026-12-01", ""),
         false},
        {"combined lines", "1.2.3.4 - - [29/Nov/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"a\"\n",
         combined, periodOf("2026-11-30", ""), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The gzip cases are written under the same plain name, so compression has to be
        // recognised from the bytes and not from the file name.
        const std::string path = folder.write("access.log", c.bytes);
        LogLineReader* reader = new LogLineReader;
        const FileHandle file = openLogFile(reader, path.c_str(), nullptr);
        ASSERT_NE(file, kInvalidFile);
        // The two wrong answers do not weigh the same: a false too many only costs reading the
        // file, since the line filter still applies, while a true too many would lose lines from
        // the report.
        EXPECT_EQ(logFileOutsidePeriod(reader, file, c.format, c.period), c.passed);
        // The file was opened through the reader, so it is closed through it as well, before the
        // reader is freed.
        closeLogFile(reader, file);
        delete reader;
    }
}

// Walks the rows from the front and stops at the first empty key, so it relies on the used rows
// lying together there; the capacity ends the walk when the table is full. Row order is kept, and
// the expected lists depend on it.
std::vector<std::pair<std::string, std::uint32_t>> datesCounted(const TallyTable& table) {
    std::vector<std::pair<std::string, std::uint32_t>> rows;
    for (std::uint32_t i = 0; i < table.capacity && tallyKey(table, table.rows[i].key1)[0]; ++i)
        rows.emplace_back(tallyKey(table, table.rows[i].key1), table.rows[i].count);
    return rows;
}

// Two lines of a.log fall on 1 December once two hours are added: 22:30 on the 30th becomes 00:30,
// and 21:59:59 on the 1st becomes 23:59:59. The first line stays on the 30th, 22:00 on the 1st
// moves to midnight of the 2nd, and the line without a date is left out.
TEST(PeriodScan, CountsTheLinesOfThePeriodByTheShiftedDate) {
    TempFolder folder;
    // Written at UTC; the site lies two hours ahead, so 22:30 on the 30th is the 1st there.
    folder.write("a.log", "#Fields: date time c-ip\n"
                          "2026-11-30 21:59:59 10.0.0.1\n"
                          "2026-11-30 22:30:00 10.0.0.2\n"
                          "2026-12-01 21:59:59 10.0.0.3\n"
                          "- 12:00:00 10.0.0.4\n"
                          "2026-12-01 22:00:00 10.0.0.5\n");
    // Out of order: its first and last line lie before the period, so the middle line is never read.
    folder.write("b.log", "2026-11-20 10:00:00 x\n2026-12-01 10:00:00 y\n2026-11-21 10:00:00 z\n");
    LogFormat format;
    roleColumn(format, ScanRole::kDate) = 0;
    roleColumn(format, ScanRole::kTime) = 1;
    format.offsetMinutes = 120;
    TallyTable table;
    ASSERT_TRUE(allocateTallyTable(&table, 64));
    const std::string mask = folder.file("*.log");
    ScanInput input{mask.c_str(), format, {ScanRole::kDate}, {}, {}, nullptr};
    input.period = periodOf("2026-12-01", "2026-12-01");
    const ScanResult result = scanLogs(&table, input);
    // A file that is passed over still counts in fileCount. Had b.log been read, its middle line
    // would have made the count below 3.
    EXPECT_EQ(result.fileCount, 2);
    EXPECT_EQ(datesCounted(table), (std::vector<std::pair<std::string, std::uint32_t>>{{"2026-12-01", 2}}));

    // Without an offset the fixed columns give the dates as written.
    input.format.offsetMinutes = 0;
    input.period = periodOf("2026-11-30", "");
    // The table is scanned into again without being cleared here, so counts of 2 and 2 show that
    // scanLogs starts afresh. b.log is passed over once more, as its last line, 21 November, lies
    // before From.
    scanLogs(&table, input);
    EXPECT_EQ(datesCounted(table), (std::vector<std::pair<std::string, std::uint32_t>>{
                                       {"2026-11-30", 2}, {"2026-12-01", 2}}));
    freeTallyTable(&table);
}

}  // namespace
