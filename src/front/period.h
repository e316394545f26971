// The report period a request asks for: the From and To parameters
// (yyyy-mm-dd) or a preset of the period choice (Period), read into the dates
// the scans count and the words the report titles add, and the presets'
// dates from a given day (page/frame writes the fields that carry the period
// from page to page). Outside input becomes nothing but two checked dates and
// a few flags: a text that is no date is never written back.
#pragma once

#include "scan/calendar.h"
#include "scan/period.h"

constexpr int kPeriodTextLimit = 31;    // characters of From and To kept: more than any date, so longer is no date
constexpr int kPresetLimit = 15;        // characters of Period kept
constexpr int kPeriodLabelBytes = 160;  // what a title adds for the period, terminator included

enum class PeriodPreset : unsigned char {
    kDates,  // the dates of From and To, as given
    kToday,
    kYesterday,
    kLastSevenDays,  // today and the six days before it
    kThisMonth,      // the calendar month of today, first to last day
    kLastMonth,      // the calendar month before it
    kAll,            // no bound
};

// One preset of the period choice: its Period value and its label.
struct PeriodPresetRow {
    const char* value;  // compared without regard to case
    PeriodPreset preset;
    const char* label;
};

constexpr int kPeriodPresetRows = 7;
extern const PeriodPresetRow kPeriodPresets[kPeriodPresetRows];

// The dates of `preset` on the day `today`; kDates and kAll bound nothing.
DatePeriod presetPeriod(PeriodPreset preset, CalendarDay today);

// The period of one request.
struct RequestPeriod {
    DatePeriod dates;        // the dates the scans count; a bound not given, or no date, is empty
    bool given;              // From or To came with a text, or a preset gave a bound
    bool fromUnreadable;     // From came with a text that is no date
    bool toUnreadable;
    bool reversed;           // From lies after To: the reports are not run
    char label[kPeriodLabelBytes];  // what the titles add ("2026-12-01 to 2026-12-31"); empty when not given
};

// Reads the request's From, To and Period texts (each cut to its limit): a
// Period that names a preset other than kDates sets both bounds from `today`;
// otherwise each of From and To that reads as a date (readPeriodDate) is a
// bound, and an empty or unreadable one is none.
RequestPeriod readRequestPeriod(const char* from, const char* to, const char* preset, CalendarDay today);

constexpr int kPeriodErrorBytes = 96;  // the error line of a reversed period, terminator included

// The error a reversed period gets in place of the report, into `out`
// (kPeriodErrorBytes); false, and `out` empty, for any other period.
bool periodError(const RequestPeriod& period, char* out);
