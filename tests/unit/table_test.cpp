// The report table renderer on tables filled by hand: bars, the row walk with
// and without sameKey1Only, the row limit, status labels, key escaping and
// keys that may not become links; and the line of a log that does not open.
#include "page/table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/program.h"
#include "front/settings.h"
#include "page/output.h"
#include "platform/errors.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "scan/tally.h"
#include "scan_support.h"

namespace {

using scan_support::CapturedOutput;
using scan_support::TempFolder;

// The texts are borrowed pointers, so the strings behind them must live at least until fill has
// stored the keys.
struct Row {
    const char* key1;
    const char* key2;
    std::uint32_t count;
};

// Each test gets a fresh fixture with an allocated, empty table, known border and header colours,
// and a settings file of its own for the status labels. The colours and the settings path are
// written into the global `settings` and `program`, which outlive the fixture.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(allocateTallyTable(&table, kTallyMinCapacity));
        std::snprintf(settings.cTblBorder, sizeof settings.cTblBorder, "B");
        std::snprintf(settings.cTblHeader, sizeof settings.cTblHeader, "H");
        // The file's path goes into the global program state, from which the labels are later
        // looked up. The entry 500 is left empty on purpose: it has to read like a code without a
        // description.
        std::snprintf(program.settingsPath, sizeof program.settingsPath, "%s",
                      folder.write("stats.cfg", "[StatusCode]\n200=OK\n301=Moved & <gone>\n404=Not Found\n500=\n").c_str());
        // Profiles parsed earlier are dropped once the new path is set, and again in TearDown, so
        // that labels read in one test do not show up in another.
        forgetParsedProfiles();
    }
    void TearDown() override {
        freeTallyTable(&table);
        forgetParsedProfiles();
    }

    // Rows are written from index 0 without a check of the capacity, so a test may pass at most
    // kTallyMinCapacity of them. The first row left unfilled is empty and ends the used part of
    // the table.
    void fill(const std::vector<Row>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TallyRecord& record = table.rows[i];
            // The record keeps what storeTallyKey returns, not the text itself; tallyKey turns it
            // back into text for a given table.
            record.key1 = storeTallyKey(&table, rows[i].key1);
            record.key2 = storeTallyKey(&table, rows[i].key2);
            record.count = rows[i].count;
        }
    }

    TempFolder folder;
    TallyTable table;
};

// The opening of a table with first width 20 (and the given title) and its rows.
std::string head(int firstWidth, const std::string& title = "T") {
    // The three widths add up to 100: a first width of 20 gives 20, 5 and 75. The markup is
    // spelled out in full because the tests compare whole pages byte for byte.
    return "<P><BR></P><P><CENTER><H3>" + title + "</H3></CENTER></P>"
           "<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" bordercolor=\"B\">\r\n"
           "<tr><td width=\"" + std::to_string(firstWidth) + "%\" bgcolor=\"H\" align=\"center\"><B>h1</B></td>\r\n"
           "<td width=\"5%\" bgcolor=\"H\" align=\"center\"><B>h2</B></td>\r\n"
           "<td width=\"" + std::to_string(95 - firstWidth) + "%\" bgcolor=\"H\"><B>h3</B></td>\r\n</tr>\r\n";
}

// The cell texts go in as they are, so a caller passes them already escaped, links included. The
// widths must match those given to head for the same table.
std::string row(int firstWidth, const std::string& first, const std::string& second, const std::string& third) {
    return "<tr><td width=\"" + std::to_string(firstWidth) + "%\" align=\"center\">" + first + "</td>\r\n"
           "<td width=\"5%\" align=\"center\">" + second + "</td>\r\n"
           "<td width=\"" + std::to_string(95 - firstWidth) + "%\">" + third + "</td></tr>\r\n";
}

// The closing part is expected even when no row is written, directly behind the head.
const std::string kEnd = "</TABLE><BR>\r\n";

// One '|' stands for one percent, so a full bar has 100 of them. The length must not be negative,
// as it is cast to an unsigned size.
std::string bar(int length) { return std::string(static_cast<std::size_t>(length), '|'); }

// The share is count * 100 / maximum, rounded down. The last case gives 4294967200 / 85899346,
// just under 50, and so 49. In the case before it the product is 4294967300, the first multiple of
// 100 beyond 32 bits, which would wrap to 4.
TEST(BarPercentTest, ShareOfTheLargestCountWithinOneAndAHundred) {
    struct Case {
        std::uint32_t count, maximum, percent;
    } cases[] = {
        {4, 1000, 1},           // 0.4 % is raised to one '|'
        {1000, 1000, 100},
        {7, 10, 70},
        {0, 10, 1},
        {5, 0, 100},            // no maximum counts as 1, and the share is lowered to 100
        {2000000000u, 4000000000u, 50},  // count * 100 would not fit 32 bits
        {4294967295u, 4294967295u, 100},
        {42949673u, 42949673u, 100},
        {42949672u, 85899346u, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.maximum));
        EXPECT_EQ(barPercent(c.count, c.maximum), c.percent);
    }
}

TEST_F(TableTest, SameKey1OnlySkipsOtherKeysAndStopsTheMaximumAtThem) {
    // From the start row: A 5, B 9, A 3. The maximum stops at B, so it is 5.
    fill({{"Z", "z", 1}, {"A", "a1", 5}, {"B", "b", 9}, {"a", "a2", 3}});
    // With a count in the first column the second one shows the percentage: 5 of 5 is 100 and 3 of
    // 5 is 60. Had B's 9 been the maximum, these would be 55 and 33. Row Z lies before the start
    // row, and "a" belongs to "A" despite its letter case.
    const std::string expected = head(5) + row(5, "5", "100", "<A HREF=\"a1\">a1</A>") +
                                 row(5, "3", "60", "<A HREF=\"a2\">a2</A>") + kEnd;
    {
        CapturedOutput out;
        EXPECT_EQ(renderTable(kHtmlSink, table, TableLayout{"T", 5, "h1", "h2", "h3", 1, 10, ThirdColumnKind::LinkKey2, FirstColumnKind::Count,
                              true}),
                  2u);
        EXPECT_EQ(out.finish(), expected);
    }
    // The same page is now expected from the chain of rows that starts at row 1. The array has one
    // element per used row and is not preset; only the chain of the started key may be followed in
    // it.
    std::uint32_t next[4];
    const std::int32_t starts[] = {1};
    chainSameKey1Rows(table, starts, 1, next);
    CapturedOutput out;
    EXPECT_EQ(renderTable(kHtmlSink, table, TableLayout{"T", 5, "h1", "h2", "h3", 1, 10, ThirdColumnKind::LinkKey2, FirstColumnKind::Count, true,
                          next}),
              2u);
    EXPECT_EQ(out.finish(), expected);
}

// The 1000 of row c is the maximum even when the limit leaves c out, so 10 gives one percent and 5
// gives half a percent, raised to 1. If only the shown rows counted, the first bar would be full.
TEST_F(TableTest, TheMaximumCoversRowsBeyondTheRowLimit) {
    fill({{"a", "", 10}, {"b", "", 5}, {"c", "", 1000}});
    struct Case {
        std::uint32_t maxRows;
        std::uint32_t taken;
        std::string rows;
    } cases[] = {
        {0, 0, ""},
        {2, 2, row(20, "a", "10", bar(1)) + row(20, "b", "5", bar(1))},
        {0xFFFFFFFFu, 3, row(20, "a", "10", bar(1)) + row(20, "b", "5", bar(1)) + row(20, "c", "1000", bar(100))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRows);
        CapturedOutput out;
        EXPECT_EQ(renderTable(kHtmlSink, table, TableLayout{"T", 20, "h1", "h2", "h3", 0, c.maxRows, ThirdColumnKind::Bar, FirstColumnKind::Key1,
                              false}),
                  c.taken);
        EXPECT_EQ(out.finish(), head(20) + c.rows + kEnd);
    }
}

TEST_F(TableTest, ColumnKindsAndEscapedKeys) {
    // Only the first row is written, but the second sets the maximum of 10, so 7 becomes 70
    // percent. With a key in the first column the second shows the count, and with the count in
    // the first it shows the percentage.
    fill({{"k1<&\">", "k2<&\">", 7}, {"x", "y", 10}});
    // The quote has to be escaped as well, since the key also stands inside the HREF attribute,
    // where a bare quote would end the value.
    const std::string key1 = "k1&lt;&amp;&quot;&gt;";
    const std::string key2 = "k2&lt;&amp;&quot;&gt;";
    struct Case {
        FirstColumnKind first;
        ThirdColumnKind third;
        std::string row;
    } cases[] = {
        {FirstColumnKind::Key1, ThirdColumnKind::Bar, row(30, key1, "7", bar(70))},
        {FirstColumnKind::Count, ThirdColumnKind::LinkKey1,
         row(30, "7", "70", "<A HREF=\"" + key1 + "\">" + key1 + "</A>")},
        {FirstColumnKind::Key2, ThirdColumnKind::LinkKey2,
         row(30, key2, "7", "<A HREF=\"" + key2 + "\">" + key2 + "</A>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        CapturedOutput out;
        renderTable(kHtmlSink, table, TableLayout{"T", 30, "h1", "h2", "h3", 0, 1, c.third, c.first, false});
        EXPECT_EQ(out.finish(), head(30) + c.row + kEnd);
    }
}

TEST_F(TableTest, KeysThatAreNoLinksAreWrittenAsTextInTheSameCell) {
    // A scheme is refused in any letter case, as JavaScript: shows, while the colon in /a:b
    // follows a slash and belongs to a path, so that key stays a link. TextKey1 writes even the
    // linkable /ok.htm as text.
    fill({{"JavaScript:alert(\"1\")", "/a:b", 2}, {"/ok.htm", "data:text/html,<b>", 1}});
    struct Case {
        ThirdColumnKind third;
        std::string rows;
    } cases[] = {
        {ThirdColumnKind::LinkKey1, row(5, "2", "100", "JavaScript:alert(&quot;1&quot;)") +
                                        row(5, "1", "50", "<A HREF=\"/ok.htm\">/ok.htm</A>")},
        {ThirdColumnKind::LinkKey2, row(5, "2", "100", "<A HREF=\"/a:b\">/a:b</A>") +
                                        row(5, "1", "50", "data:text/html,&lt;b&gt;")},
        {ThirdColumnKind::TextKey1, row(5, "2", "100", "JavaScript:alert(&quot;1&quot;)") +
                                        row(5, "1", "50", "/ok.htm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.third));
        CapturedOutput out;
        renderTable(kHtmlSink, table, TableLayout{"T", 5, "h1", "h2", "h3", 0, 10, c.third, FirstColumnKind::Count, false});
        EXPECT_EQ(out.finish(), head(5) + c.rows + kEnd);
    }
}

TEST_F(TableTest, RefusedStatusLabelsAreNotWrittenButTakeTheirPlace) {
    // The key "-" gets no label and no row, yet its count of 5 is the maximum, making 3 into 60
    // percent and 1 into 20. It also uses up one of the three places, so 404 is not reached and
    // the result is still 3.
    fill({{"-", "", 5}, {"200", "", 3}, {"301", "", 1}, {"404", "", 1}});
    CapturedOutput out;
    EXPECT_EQ(renderTable(kHtmlSink, table, TableLayout{"T", 35, "h1", "h2", "h3", 0, 3, ThirdColumnKind::Bar, FirstColumnKind::StatusLabel, false}),
              3u);
    EXPECT_EQ(out.finish(), head(35) + row(35, "<B>200</B> [OK]", "3", bar(60)) +
                                row(35, "<B>301</B> [Moved &amp; &lt;gone&gt;]", "1", bar(20)) + kEnd);
}

TEST_F(TableTest, StartRowOutsideOrEmptyAndUnknownKinds) {
    fill({{"a", "", 1}});
    // The kinds are kept as plain numbers so that the value 4, which stands for no known kind, can
    // be cast and passed in.
    struct Case {
        const char* name;
        // The table has kTallyMinCapacity rows, so that number is the first index outside it and
        // gives no output at all. Row 1 lies inside but is empty, which gives a table without
        // rows. Both return 0.
        std::uint32_t startRow;
        int first, third;
        std::string page;
    } cases[] = {
        {"beyond the capacity", kTallyMinCapacity, 0, 0, ""},
        {"an empty row", 1, 0, 0, head(20) + kEnd},
        {"an unknown first kind", 0, 4, 0, head(20) + kEnd},
        {"an unknown third kind", 0, 0, 4, head(20) + kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedOutput out;
        EXPECT_EQ(renderTable(kHtmlSink, table, TableLayout{"T", 20, "h1", "h2", "h3", c.startRow, 10, static_cast<ThirdColumnKind>(c.third),
                              static_cast<FirstColumnKind>(c.first), false}),
                  0u);
        EXPECT_EQ(out.finish(), c.page);
    }
}

TEST_F(TableTest, NoTitleWritesNoHeading) {
    fill({{"a", "", 1}});
    CapturedOutput out;
    renderTable(kHtmlSink, table, TableLayout{nullptr, 20, "h1", "h2", "h3", 0, 1, ThirdColumnKind::Bar, FirstColumnKind::Key1, false});
    const std::string withTitle = head(20);
    // Without a title everything before the table tag is missing, the empty paragraph included,
    // not just the heading's text.
    const std::string untitled = withTitle.substr(withTitle.find("<table"));
    EXPECT_EQ(out.finish(), untitled + row(20, "a", "1", bar(100)) + kEnd);
}

// On success the result is 0, and codeLength counts the digits that open the label, the part a
// table row sets in bold. On refusal the result is 1 and both outputs keep their old values, which
// the presets "old" and -1 make visible.
TEST_F(TableTest, StatusCodeLabels) {
    // Leading zeros are dropped, but one digit remains of 000, and reading stops at the first
    // character that is no digit. A code must begin with a digit. The capacity check asks for more
    // than the label's length: the 15 characters of "404 [Not Found]" are refused at 29 and
    // written at 30.
    struct Case {
        const char* code;
        int capacity;
        int result;
        const char* label;  // the buffer afterwards; it starts as "old"
        int codeLength;     // afterwards; it starts as -1
    } cases[] = {
        {"404", 2047, 0, "404 [Not Found]", 3},
        {"0404", 2047, 0, "404 [Not Found]", 3},
        {"200x", 2047, 0, "200 [OK]", 3},
        {"304", 2047, 0, "304 [Unknown]", 3},
        {"500", 2047, 0, "500 [Unknown]", 3},  // an empty description
        {"301", 2047, 0, "301 [Moved & <gone>]", 3},  // plain: the sink escapes it
        // 404 plus 2^32 and plus 10 * 2^32: the digits stand, no wrap into 404.
        {"4294967700", 2047, 0, "4294967700 [Unknown]", 10},
        {"42949673364", 2047, 0, "42949673364 [Unknown]", 11},
        {"000", 2047, 0, "0 [Unknown]", 1},
        {"-", 2047, 1, "old", -1},
        {"x200", 2047, 1, "old", -1},
        {"404", 29, 1, "old", -1},
        {"404", 30, 0, "404 [Not Found]", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " capacity " + std::to_string(c.capacity));
        char label[2048] = "old";
        int codeLength = -1;
        EXPECT_EQ(statusCodeLabel(c.code, label, c.capacity, &codeLength), c.result);
        EXPECT_STREQ(label, c.label);
        EXPECT_EQ(codeLength, c.codeLength);
    }
}

// The chains find exactly the rows the table walk writes, for every file of a
// table whose key1 texts come back in other letter case, interleaved.
TEST_F(TableTest, ChainedRowsWriteWhatTheWalkWrites) {
    // Six spellings of four files take turns, so the distinct keys start at rows 0, 1, 2 and 5,
    // and the other start entries are -1. /a and /b have 20 rows each under two spellings, /c and
    // /d have 10 each.
    const char* files[] = {"/a", "/B", "/c", "/A", "/b", "/d"};
    std::vector<Row> rows;
    std::vector<std::string> referers;
    referers.reserve(60);
    // All referers exist before the next loop takes pointers into them; growing the vector after
    // that could move the strings and leave the rows with dangling pointers.
    for (int i = 0; i < 60; ++i) referers.push_back(std::string("r").append(std::to_string(i)));
    for (int i = 0; i < 60; ++i)
        rows.push_back({files[(i * 7) % 6], referers[i].c_str(), static_cast<std::uint32_t>(100 - i)});
    fill(rows);
    std::int32_t starts[8];
    collectDistinctKeys(table, starts, 8);
    std::uint32_t next[60];
    chainSameKey1Rows(table, starts, 8, next);
    for (int i = 0; i < 8 && starts[i] >= 0; ++i) {
        // The limits stand for no row, a cut inside each file's rows, and more rows than any file
        // has.
        for (std::uint32_t maxRows : {0u, 3u, 100u}) {
            SCOPED_TRACE(std::to_string(starts[i]) + " limit " + std::to_string(maxRows));
            const std::uint32_t start = static_cast<std::uint32_t>(starts[i]);
            CapturedOutput walked;
            const std::uint32_t walkedRows = renderTable(kHtmlSink, table, TableLayout{"T", 5, "h1", "h2", "h3", start, maxRows,
                                                         ThirdColumnKind::LinkKey2, FirstColumnKind::Count, true});
            const std::string walkedPage = walked.finish();
            CapturedOutput chained;
            EXPECT_EQ(renderTable(kHtmlSink, table, TableLayout{"T", 5, "h1", "h2", "h3", start, maxRows, ThirdColumnKind::LinkKey2,
                                  FirstColumnKind::Count, true, next}),
                      walkedRows);
            EXPECT_EQ(chained.finish(), walkedPage);
        }
    }
}

// After a count sort, chains grouped by the sort's key1 places are the chains
// grouped by text: letter case ignored, tied counts, a start list cut short
// (rows of the files left out stay untouched).
TEST_F(TableTest, ChainsByKeyPlacesAreTheChainsByText) {
    // Seven spellings of four files, with counts that cycle through 1, 4, 3 and 2, give many ties
    // both within a file and between files.
    const char* files[] = {"/a", "/B", "/c", "/A", "/b", "/d", "/C"};
    std::vector<Row> rows;
    std::vector<std::string> referers;
    referers.reserve(70);
    for (int i = 0; i < 70; ++i) referers.push_back(std::string("r").append(std::to_string(i)));
    for (int i = 0; i < 70; ++i)
        rows.push_back({files[(i * 5) % 7], referers[i].c_str(), static_cast<std::uint32_t>(1 + (i * 3) % 4)});
    fill(rows);
    std::vector<std::uint32_t> places;
    // The sort also reports one place per used row, in the order the rows have after sorting. Two
    // rows share a place exactly when their key1 texts are equal without regard to letter case,
    // which the double loop checks for every pair.
    sortByCount(&table, &places);
    ASSERT_EQ(places.size(), 70u);
    for (std::uint32_t a = 0; a < 70; ++a)
        for (std::uint32_t b = 0; b < 70; ++b)
            EXPECT_EQ(places[a] == places[b],
                      equalNoCase(tallyKey(table, table.rows[a].key1), tallyKey(table, table.rows[b].key1)));
    // Two starts leave some of the four files out, while eight leave start entries unused.
    for (int startCount : {2, 8}) {
        SCOPED_TRACE(startCount);
        std::int32_t starts[8];
        collectDistinctKeys(table, starts, startCount);
        // The preset 7777 marks rows that no chain touches, so a row written by one way of
        // grouping and left alone by the other shows up as a difference.
        std::vector<std::uint32_t> byText(70, 7777);
        std::vector<std::uint32_t> byPlace(70, 7777);
        chainSameKey1Rows(table, starts, startCount, byText.data());
        chainSameKey1Rows(table, starts, startCount, byPlace.data(), &places);
        EXPECT_EQ(byPlace, byText);
    }
}

// The path is escaped like any other text on the page. A system error code gives the system's own
// wording, the program's code for a file that is not regular has its own text, and code 0 leaves
// the second paragraph empty but still in place.
TEST(LogOpenErrorTest, NamesThePathAndTheSystemsReason) {
    struct Case {
        int code;
        std::string reason;
    } cases[] = {
        {EISDIR, "Is a directory\r\n"},
        {kNotRegularFileError, "Not a regular file\r\n"},
        {0, ""},  // the system gave no reason
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CapturedOutput out;
        writeLogOpenError(kHtmlSink, "/logs/<ex>.log", c.code);
        EXPECT_EQ(out.finish(),
                  "<H3><P>Cann't open file [/logs/&lt;ex&gt;.log] for reading</P><P>" + c.reason + "</P></H3>");
    }
}

}  // namespace
