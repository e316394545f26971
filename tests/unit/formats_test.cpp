// The log formats: the offset text, the date and time shift, the #Fields
// columns and the NCSA line parser.
#include "scan/formats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs an offset text with the result expected of parseTimeOffset, both its return value
// and the minutes it writes. Hours may stand alone or be followed by minutes, with or without a
// colon: "-0530" gives -(5 * 60 + 30) = -330. The largest offset here is 23 * 60 + 59 = 1439,
// while "+24" is refused.
TEST(Formats, TimeOffsetTextsReadAsMinutes) {
    const struct {
        const char* text;
        bool valid;
        int minutes;
    } cases[] = {
        {"", true, 0},        {"+02:00", true, 120},  {"-05:30", true, -330}, {"+2", true, 120},
        {"2", true, 120},     {"-0530", true, -330},  {"+2:30", true, 150},   {"+23:59", true, 1439},
        {"+24", false, 0},    {"+02:60", false, 0},   {"+", false, 0},        {"+123", false, 0},
        {"+02:0", false, 0},  {"UTC", false, 0},      {"+02:00 ", false, 0},  {"--2", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so a call that leaves the output untouched fails. Empty text and
        // refused texts must both write 0, and only the return value tells them apart.
        int minutes = 99;
        EXPECT_EQ(parseTimeOffset(c.text, &minutes), c.valid);
        EXPECT_EQ(minutes, c.minutes);
    }
}

TEST(Formats, ShiftCarriesIntoDayMonthAndYear) {
    const struct {
        const char* date;
        const char* time;
        // Signed minutes to add. Seconds pass through unchanged: 00:00:59 shifted by -1 becomes
        // 23:59:59 on the day before.
        int minutes;
        const char* shiftedDate;
        const char* shiftedTime;
    } cases[] = {
        {"2024-05-10", "10:20:30", 90, "2024-05-10", "11:50:30"},
        {"2024-05-10", "23:30:00", 30, "2024-05-11", "00:00:00"},
        {"2024-02-28", "23:30:00", 60, "2024-02-29", "00:30:00"},   // a leap year
        {"2023-02-28", "23:30:00", 60, "2023-03-01", "00:30:00"},
        {"1900-03-01", "00:00:59", -1, "1900-02-28", "23:59:59"},   // no leap year: a hundred
        {"2000-03-01", "00:00:00", -1, "2000-02-29", "23:59:00"},   // a leap year: four hundred
        {"2024-12-31", "22:00:00", 120, "2025-01-01", "00:00:00"},
        {"2025-01-01", "05:29:00", -330, "2024-12-31", "23:59:00"},
        {"2024-04-30", "20:00", 300, "2024-05-01", "01:00"},        // a time without seconds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time + " " + std::to_string(c.minutes));
        // shiftDateTime rewrites both texts in place, so each row needs writable copies of its
        // literals. Sixteen bytes hold the ten characters of a date or the eight of a time, plus
        // the terminator.
        char date[16], time[16];
        std::snprintf(date, sizeof date, "%s", c.date);
        std::snprintf(time, sizeof time, "%s", c.time);
        EXPECT_TRUE(shiftDateTime(date, time, c.minutes));
        EXPECT_STREQ(date, c.shiftedDate);
        EXPECT_STREQ(time, c.shiftedTime);
    }
    // Texts of another form are left as they are.
    for (const auto& [d, t] : {std::pair{"2024-13-01", "10:00:00"}, {"2023-02-29", "10:00:00"}, {"2024-1-01", "10:00:00"},
                               {"2024-01-01", "24:00:00"}, {"2024-01-01", "9:00:00"}, {"-", "10:00:00"}}) {
        char date[16], time[16];
        std::snprintf(date, sizeof date, "%s", d);
        std::snprintf(time, sizeof time, "%s", t);
        // The shift is 60 rather than 0, so unchanged texts prove a refusal and not a shift that
        // had nothing to do. A bad time must also leave a good date alone, and the reverse.
        EXPECT_FALSE(shiftDateTime(date, time, 60)) << d << " " << t;
        EXPECT_STREQ(date, d);
        EXPECT_STREQ(time, t);
    }
}

TEST(Formats, FieldsLineGivesEachRoleItsColumn) {
    int columns[kRoleCount];
    // The line below has columns 0 to 6, so a 7 that survives the call shows a role that was never
    // written.
    for (int& column : columns) column = 7;
    // Columns count from 0 after "#Fields:", and the two spaces before C-IP make no empty column.
    // The unknown x-extra still takes number 5, which puts cs(User-Agent) at 6.
    const std::string line = "#Fields: cs-uri time  C-IP cs-uri-stem cs(Referer) x-extra cs(User-Agent)";
    ASSERT_TRUE(readFieldsLine(line.c_str(), static_cast<int>(line.size()), columns));
    // The array is captured by reference, so the lambda also sees what the second call below
    // leaves in it.
    const auto column = [&](ScanRole role) { return columns[static_cast<int>(role)]; };
    EXPECT_EQ(column(ScanRole::kTime), 1);
    EXPECT_EQ(column(ScanRole::kClient), 2);          // names in any letter case
    EXPECT_EQ(column(ScanRole::kUrl), 3);             // the stem before the whole URI, wherever it stands
    EXPECT_EQ(column(ScanRole::kReferer), 4);
    EXPECT_EQ(column(ScanRole::kUserAgent), 6);
    EXPECT_EQ(column(ScanRole::kDate), kNoRoleColumn);  // not named: no column
    EXPECT_EQ(column(ScanRole::kBytes), kNoRoleColumn);

    const std::string other = "#Software: Microsoft Internet Information Services 8.5";
    EXPECT_FALSE(readFieldsLine(other.c_str(), static_cast<int>(other.size()), columns));
    // Another directive must not disturb the columns already read.
    EXPECT_EQ(column(ScanRole::kTime), 1);
}

// Gives a field as copyNcsaText writes it, so the tests compare finished values rather than the
// raw bytes of the line. Building the string from the buffer relies on a terminating null.
std::string text(FieldSpan span) {
    char out[kFieldBufferBytes];
    copyNcsaText(span, out);
    return out;
}

TEST(Formats, NcsaLinesGiveTheirFields) {
    // The user name contains a space, so counting spaces would not find the date. With the C++
    // escaping removed, the URL in the line is /a\"b.htm?q=\\x, which must come out as
    // /a"b.htm?q=\x.
    const std::string line =
        "2001:db8::1 - user name [29/Feb/2024:23:59:58 +0100] \"GET /a\\\"b.htm?q=\\\\x HTTP/1.1\" 206 - "
        "\"http://r.example/?\\\"q\\\"\" \"Mozilla/5.0 [en]\"";
    NcsaLine parsed;
    ASSERT_TRUE(parseNcsaLine(line.c_str(), static_cast<int>(line.size()), true, &parsed));
    EXPECT_EQ(text(parsed.client), "2001:db8::1");
    EXPECT_STREQ(parsed.date, "2024-02-29");
    EXPECT_STREQ(parsed.time, "23:59:58");  // the zone is not applied
    EXPECT_EQ(text(parsed.url), "/a\"b.htm?q=\\x");
    EXPECT_EQ(text(parsed.status), "206");
    // The line writes "-" for the bytes, which reads as the number 0.
    EXPECT_EQ(text(parsed.bytes), "0");
    EXPECT_EQ(text(parsed.referer), "http://r.example/?\"q\"");
    EXPECT_EQ(text(parsed.agent), "Mozilla/5.0 [en]");

    const std::string common = "h - - [01/Jan/2024:00:00:00 +0000] \"-\" 408 0";
    ASSERT_TRUE(parseNcsaLine(common.c_str(), static_cast<int>(common.size()), true, &parsed));
    EXPECT_EQ(text(parsed.url), "");  // no target in the request line
    // The same parsed object still held the previous line's referer and agent, so a zero length
    // shows that a successful parse clears fields the line lacks. The length is checked because an
    // absent field must differ from one written as "-" or "".
    EXPECT_EQ(parsed.referer.length, 0);  // no such field
    EXPECT_EQ(parsed.agent.length, 0);

    // No value, written either way, is the "-" that W3C lines write.
    const std::string none = "h - - [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"\"";
    ASSERT_TRUE(parseNcsaLine(none.c_str(), static_cast<int>(none.size()), true, &parsed));
    EXPECT_EQ(text(parsed.referer), "-");
    EXPECT_EQ(text(parsed.agent), "-");

    // A quote left unescaped inside the request: the request ends at the quote the status follows.
    const std::string unescaped = "h - - [01/Jan/2024:00:00:00 +0000] \"GET /a?t=alert(\"x\") HTTP/1.0\" 404 1164";
    ASSERT_TRUE(parseNcsaLine(unescaped.c_str(), static_cast<int>(unescaped.size()), true, &parsed));
    EXPECT_EQ(text(parsed.url), "/a?t=alert(\"x\")");
    EXPECT_EQ(text(parsed.status), "404");
    EXPECT_EQ(text(parsed.bytes), "1164");

    // Every line here must be refused as a whole. In the never closed row the last quote is
    // escaped, so it cannot end the request although a status follows it. The fourth row has a
    // time without seconds, a form shiftDateTime accepts but this parser does not.
    for (const std::string& bad : {
             std::string("h - - 01/Jan/2024:00:00:00 \"GET / HTTP/1.1\" 200 1"),     // no bracket
             std::string("h - - [1/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\" 200 1"),  // one-digit day
             std::string("h - - [01/jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\" 200 1"),  // month's letter case
             std::string("h - - [01/Jan/2024:00:00 +0000] \"GET / HTTP/1.1\" 200 1"),
             std::string("h - - [01/Jan/2024:00:00:00 +0000] GET / HTTP/1.1 200 1"),  // unquoted request
             std::string("h - - [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\\\" 200 1"),  // never closed
             std::string("h - - [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\" 200"),  // no bytes
             std::string("h - - [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\" OK 1"),  // no status number
             std::string(" - - [01/Jan/2024:00:00:00 +0000] \"GET / HTTP/1.1\" 200 1"),  // no host
         }) {
        EXPECT_FALSE(parseNcsaLine(bad.c_str(), static_cast<int>(bad.size()), true, &parsed)) << bad;
    }
}

}  // namespace
