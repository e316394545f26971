// The period choice's presets on fixed days: month starts, a year's start, leap days.
#include <gtest/gtest.h>

#include <string>

#include "front/period.h"

namespace {

// Checks that period presets turn into the right From and To texts for a given today, and that a
// preset named in a request overrides the dates sent with it. Today is passed in as a plain
// CalendarDay, so the results do not depend on the clock. The first test calls presetPeriod
// directly; the second goes through readRequestPeriod, whose result also carries a label and
// flags, and hands one such result to periodError.
TEST(PeriodPresets, GiveTheirDatesOnFixedDays) {
    const struct {
        CalendarDay today;
        PeriodPreset preset;
        const char* from;
        const char* to;
    } cases[] = {
        {{2026, 3, 1}, PeriodPreset::kToday, "2026-03-01", "2026-03-01"},
        {{2026, 3, 1}, PeriodPreset::kYesterday, "2026-02-28", "2026-02-28"},
        {{2026, 3, 1}, PeriodPreset::kLastSevenDays, "2026-02-23", "2026-03-01"},
        {{2026, 3, 1}, PeriodPreset::kThisMonth, "2026-03-01", "2026-03-31"},
        {{2026, 3, 1}, PeriodPreset::kLastMonth, "2026-02-01", "2026-02-28"},
        {{2024, 3, 1}, PeriodPreset::kYesterday, "2024-02-29", "2024-02-29"},
        {{2024, 3, 1}, PeriodPreset::kLastSevenDays, "2024-02-24", "2024-03-01"},
        {{2024, 3, 1}, PeriodPreset::kLastMonth, "2024-02-01", "2024-02-29"},
        {{2024, 2, 29}, PeriodPreset::kToday, "2024-02-29", "2024-02-29"},
        {{2024, 2, 29}, PeriodPreset::kThisMonth, "2024-02-01", "2024-02-29"},
        {{2024, 2, 29}, PeriodPreset::kLastMonth, "2024-01-01", "2024-01-31"},
        {{2100, 3, 1}, PeriodPreset::kYesterday, "2100-02-28", "2100-02-28"},
        {{2000, 3, 1}, PeriodPreset::kYesterday, "2000-02-29", "2000-02-29"},
        {{2027, 1, 1}, PeriodPreset::kYesterday, "2026-12-31", "2026-12-31"},
        {{2027, 1, 1}, PeriodPreset::kLastSevenDays, "2026-12-26", "2027-01-01"},
        {{2027, 1, 1}, PeriodPreset::kThisMonth, "2027-01-01", "2027-01-31"},
        {{2027, 1, 1}, PeriodPreset::kLastMonth, "2026-12-01", "2026-12-31"},
        {{2026, 12, 15}, PeriodPreset::kThisMonth, "2026-12-01", "2026-12-31"},
        {{2026, 5, 31}, PeriodPreset::kLastMonth, "2026-04-01", "2026-04-30"},
        {{2026, 5, 31}, PeriodPreset::kAll, "", ""},
        {{2026, 5, 31}, PeriodPreset::kDates, "", ""},
    };
    // The last seven days count today, so from 1 March 2026 they start on 23 February, and in the
    // leap year 2024 on the 24th. This month runs to its last day even where that lies ahead of
    // today, and kAll and kDates give two empty texts.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
                     std::to_string(c.today.day) + " preset " + std::to_string(static_cast<int>(c.preset)));
        const DatePeriod period = presetPeriod(c.preset, c.today);
        EXPECT_EQ(std::string(period.from), c.from);
        EXPECT_EQ(std::string(period.to), c.to);
    }
}

TEST(PeriodPresets, APresetTakesThePlaceOfTheDatesGiven) {
    const CalendarDay today{2026, 12, 1};
    // The lower-case lastmonth is taken as a preset, so neither 2000-01-01 nor the unreadable To
    // text has a say: a today in December 2026 gives 1 to 30 November.
    const RequestPeriod preset = readRequestPeriod("2000-01-01", "<x>", "lastmonth", today);
    EXPECT_EQ(std::string(preset.dates.from) + " " + preset.dates.to, "2026-11-01 2026-11-30");
    EXPECT_FALSE(preset.toUnreadable);
    EXPECT_EQ(std::string(preset.label), "2026-11-01 to 2026-11-30");
    // A Period that names no preset leaves the dates as given.
    const RequestPeriod dates = readRequestPeriod("2026-12-02", "2026-12-01", "Tomorrow", today);
    // From 2026-12-02 to 2026-12-01 is kept in that order and marked reversed; the two dates are
    // not swapped.
    EXPECT_TRUE(dates.reversed);
    char error[kPeriodErrorBytes];
    EXPECT_TRUE(periodError(dates, error));
    // All bounds nothing, and the page shows no period.
    const RequestPeriod all = readRequestPeriod("2026-12-02", "", "All", today);
    // The From date sent along with All is dropped too, so given stays false.
    EXPECT_FALSE(all.given);
    EXPECT_EQ(std::string(all.label), "");
}

}  // namespace
