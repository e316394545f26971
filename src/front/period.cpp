// The request period: From, To and the presets read into dates, the presets' calendar, the title's words.
#include "front/period.h"

#include <cstdio>
#include <cstring>

#include "platform/text.h"

// Turns a request's From, To and Period texts into two date strings, flags and the words a title
// shows. readRequestPeriod drives this: a named preset goes through presetPeriod, which counts in
// day numbers, and otherwise the two texts are read as dates. It then sets the flags and lets
// describePeriod build the label. periodError works later from the finished record.
const PeriodPresetRow kPeriodPresets[kPeriodPresetRows] = {
    {"", PeriodPreset::kDates, "the dates given"},
    {"Today", PeriodPreset::kToday, "Today"},
    {"Yesterday", PeriodPreset::kYesterday, "Yesterday"},
    {"Last7", PeriodPreset::kLastSevenDays, "The last 7 days"},
    {"ThisMonth", PeriodPreset::kThisMonth, "This month"},
    {"LastMonth", PeriodPreset::kLastMonth, "Last month"},
    {"All", PeriodPreset::kAll, "All dates"},
};

namespace {

// "yyyy-mm-dd" of a day of the years 1 to 9999.
void writeDate(CalendarDay when, char* out) {
    const int parts[3] = {when.year, when.month, when.day};
    const int digits[3] = {4, 2, 2};
    int at = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) out[at++] = '-';
        // Digits are filled from the right, so short numbers get leading zeros: month 3 becomes
        // "03". The fixed width makes text order equal date order, which the strcmp on the bounds
        // relies on.
        for (int i = digits[part] - 1, value = parts[part]; i >= 0; --i, value /= 10)
            out[at + i] = static_cast<char>('0' + value % 10);
        at += digits[part];
    }
    out[at] = '\0';
}

void setPeriod(DatePeriod& period, CalendarDay first, CalendarDay last) {
    writeDate(first, period.from);
    writeDate(last, period.to);
}

// What the titles add: the bounds, then why a bound that was sent is none.
void describePeriod(RequestPeriod& period) {
    const DatePeriod& dates = period.dates;
    char bounds[2 * kPeriodDateBytes + 16];
    if (dates.from[0] && dates.to[0] && std::strcmp(dates.from, dates.to) == 0)
        std::snprintf(bounds, sizeof bounds, "%s", dates.from);
    else if (dates.from[0] && dates.to[0])
        std::snprintf(bounds, sizeof bounds, "%s to %s", dates.from, dates.to);
    else if (dates.from[0])
        std::snprintf(bounds, sizeof bounds, "from %s", dates.from);
    else if (dates.to[0])
        std::snprintf(bounds, sizeof bounds, "up to %s", dates.to);
    else
        std::snprintf(bounds, sizeof bounds, "all dates");
    std::snprintf(period.label, sizeof period.label, "%s%s%s", bounds,
                  period.fromUnreadable ? "; From is no yyyy-mm-dd date: no first date" : "",
                  period.toUnreadable ? "; To is no yyyy-mm-dd date: no last date" : "");
}

}  // namespace

DatePeriod presetPeriod(PeriodPreset preset, CalendarDay today) {
    DatePeriod period;
    const long days = daysOfDay(today);
    const CalendarDay monthStart{today.year, today.month, 1};
    // The day before the first of this month, so month lengths and the turn of the year need no
    // special case: for 2026-01-15 it is 2025-12-31.
    const CalendarDay lastMonthEnd = dayOfDays(daysOfDay(monthStart) - 1);
    switch (preset) {
        case PeriodPreset::kToday: setPeriod(period, today, today); break;
        case PeriodPreset::kYesterday: setPeriod(period, dayOfDays(days - 1), dayOfDays(days - 1)); break;
        // Both ends count, hence 6 and not 7: on 2026-03-10 the period starts at 2026-03-04.
        case PeriodPreset::kLastSevenDays: setPeriod(period, dayOfDays(days - 6), today); break;
        case PeriodPreset::kThisMonth: {
            // The month's last day is the day before the next month's first; December must roll
            // into January of the following year.
            const CalendarDay nextMonth{today.month == 12 ? today.year + 1 : today.year,
                                        today.month == 12 ? 1 : today.month + 1, 1};
            setPeriod(period, monthStart, dayOfDays(daysOfDay(nextMonth) - 1));
            break;
        }
        case PeriodPreset::kLastMonth:
            setPeriod(period, CalendarDay{lastMonthEnd.year, lastMonthEnd.month, 1}, lastMonthEnd);
            break;
        case PeriodPreset::kDates:
        case PeriodPreset::kAll: break;
    }
    return period;
}

RequestPeriod readRequestPeriod(const char* from, const char* to, const char* preset, CalendarDay today) {
    RequestPeriod period{};
    PeriodPreset chosen = PeriodPreset::kDates;
    for (const PeriodPresetRow& row : kPeriodPresets)
        if (preset[0] && equalNoCase(preset, row.value)) chosen = row.preset;
    // A preset wins over From and To, which are then not even checked, so neither can be flagged
    // unreadable.
    if (chosen != PeriodPreset::kDates) {
        period.dates = presetPeriod(chosen, today);
    } else {
        period.fromUnreadable = from[0] && !readPeriodDate(from, period.dates.from);
        period.toUnreadable = to[0] && !readPeriodDate(to, period.dates.to);
    }
    // An unreadable text counts as given although it sets no bound, so that the title can say why
    // the date was ignored.
    period.given = periodBounds(period.dates) || period.fromUnreadable || period.toUnreadable;
    // Needs both bounds; equal dates are a valid period of one day.
    period.reversed = period.dates.from[0] && period.dates.to[0] && std::strcmp(period.dates.from, period.dates.to) > 0;
    if (period.given) describePeriod(period);
    return period;
}

bool periodError(const RequestPeriod& period, char* out) {
    out[0] = '\0';
    if (!period.reversed) return false;
    std::snprintf(out, kPeriodErrorBytes, "From %s lies after To %s: the period holds no date.", period.dates.from,
                  period.dates.to);
    return true;
}
