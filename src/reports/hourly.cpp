// The hourly requests report: requests per date and hour, each date under a
// header row of its own, with bars against the busiest hour of all dates; for a
// sink that draws the day by hour grid, the hours of the day and the days of the
// week summed over the period, and the grid in place of the dates' tables.
#include <cstdint>
#include <cstdio>

#include "front/settings.h"
#include "page/chart.h"
#include "page/table.h"
#include "platform/char_classes.h"
#include "platform/text.h"
#include "reports/reports.h"
#include "reports/support.h"
#include "scan/calendar.h"
#include "scan/filters.h"
#include "scan/tally.h"

namespace {

constexpr int kHourWidth = 10;  // percent of the hour column; the bar column takes 85
constexpr int kHoursOfDay = 24;
constexpr int kDaysOfWeek = 7;

const char* const kWeekdays[kDaysOfWeek] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};

// The day of the week of a "yyyy-mm-dd" date, 0 for Monday; -1 for a text that is no such date.
int weekdayOf(const char* date) {
    int year = 0;
    int month = 0;
    int day = 0;
    for (int i = 0; i < 10; ++i)
        if ((i == 4 || i == 7) ? date[i] != '-' : !isDigit(date[i])) return -1;
    std::sscanf(date, "%4d-%2d-%2d", &year, &month, &day);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return -1;
    // 1970-01-01 was a Thursday.
    const long days = daysOfDay(CalendarDay{year, month, day}) + 3;
    return static_cast<int>(((days % kDaysOfWeek) + kDaysOfWeek) % kDaysOfWeek);
}

// The hour of a two-digit key, 0 to 23; -1 for any other.
int hourOf(const char* key) {
    if (!isDigit(key[0]) || !isDigit(key[1]) || key[2]) return -1;
    const int hour = (key[0] - '0') * 10 + (key[1] - '0');
    return hour < kHoursOfDay ? hour : -1;
}

// One table of sums, each row a name, its count and a bar against the largest.
void writeSumsTable(const TableSink& sink, const char* title, const char* header, const char* const* names,
                    const std::uint64_t* sums, int count) {
    TableOpening opening = tableOpening(title, TableShape::kKeyCountBar, kHourWidth);
    for (int i = 0; i < count; ++i) {
        opening.total += sums[i];
        if (sums[i] > opening.largest) opening.largest = sums[i];
    }
    opening.unit = "requests";
    sink.openTable(opening);
    const char* const headers[] = {header, "#", ""};
    sink.headerRow(headers, 3);
    const std::uint64_t largest = opening.largest ? opening.largest : 1;
    for (int i = 0; i < count; ++i) {
        const Cell cells[] = {{CellKind::kText, names[i], 0},
                              {CellKind::kNumber, nullptr, sums[i]},
                              {CellKind::kBar, nullptr, sums[i] * kBarMax / largest}};
        sink.row(cells, 3);
    }
    sink.closeTable();
}

// The period's requests by hour of the day (every hour, those without any as
// 0) and by day of the week, then the day by hour grid.
void writeHourSummaries(const TableSink& sink, const TallyTable& table) {
    std::uint64_t hours[kHoursOfDay] = {};
    std::uint64_t weekdays[kDaysOfWeek] = {};
    const TallyRecord* rows = table.rows;
    for (std::uint32_t row = 0; row < table.capacity && tallyKey(table, rows[row].key1)[0]; ++row) {
        const int hour = hourOf(tallyKey(table, rows[row].key2));
        if (hour >= 0) hours[hour] += rows[row].count;
        const int weekday = weekdayOf(tallyKey(table, rows[row].key1));
        if (weekday >= 0) weekdays[weekday] += rows[row].count;
    }
    char hourNames[kHoursOfDay][8];
    const char* names[kHoursOfDay];
    for (int hour = 0; hour < kHoursOfDay; ++hour) {
        std::snprintf(hourNames[hour], sizeof hourNames[hour], "%02d:00", hour);
        names[hour] = hourNames[hour];
    }
    writeSumsTable(sink, "Requests by hour of day", "Hour", names, hours, kHoursOfDay);
    writeSumsTable(sink, "Requests by day of week", "Day", kWeekdays, weekdays, kDaysOfWeek);
    sink.hourGrid(table);
}

}  // namespace

void reportHourly(const ReportInput& input) {
    TallyTable& table = *input.table;
    if (!tallyTableUsable(table)) return;
    scanRequestLogs(input, nullptr, {ScanRole::kDate, isDigitLead}, {ScanRole::kTime, hourOfTime, true});
    sortByKey(&table);

    const TallyRecord* rows = table.rows;
    const std::uint32_t capacity = table.capacity;
    std::uint32_t maximum = rows[0].count;
    for (std::uint32_t row = 1; row < capacity && tallyKey(table, rows[row].key1)[0]; ++row)
        if (rows[row].count > maximum) maximum = rows[row].count;
    if (maximum == 0) maximum = 1;

    const TableSink& sink = *input.sink;
    if (sink.hourGrid) {
        writeHourSummaries(sink, table);
        return;
    }
    if (settings.Charts)
        sink.chart(table, ChartLayout{"Hourly requests report", "requests", 0, capacity, ChartLabel::Key1Hour});
    sink.openTable(tableOpening("Hourly requests report", TableShape::kKeyCountBar, kHourWidth));
    for (std::uint32_t row = 0; row < capacity && tallyKey(table, rows[row].key1)[0]; ++row) {
        const char* date = tallyKey(table, rows[row].key1);
        if (row == 0 || !equalNoCase(date, tallyKey(table, rows[row - 1].key1))) {
            const char* const headers[] = {"Hour", "#", date};
            sink.headerRow(headers, 3);
        }
        const Cell cells[] = {{CellKind::kText, tallyKey(table, rows[row].key2), 0},
                              {CellKind::kNumber, nullptr, rows[row].count},
                              {CellKind::kBar, nullptr, barPercent(rows[row].count, maximum)}};
        sink.row(cells, 3);
    }
    sink.closeTable();
}
