// The millisecond tick counter and the local date for the page foot, and the
// wall clock that access tokens are dated by.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock, truncated to 32 bits; never 0, since a
// timer of 0 means "not taken".
std::uint32_t tickCount();

// Seconds since 1970-01-01 UTC on the system's wall clock.
std::int64_t wallClockSeconds();

// Waits about `milliseconds` before it returns.
void sleepMilliseconds(int milliseconds);

struct LocalTime {
    int year;
    int month;    // 1 to 12
    int day;      // 1 to 31
    int hour;     // 0 to 23
    int minute;   // 0 to 59
};

// The local date and time, following the process's TZ.
LocalTime localTime();

// The date in the picture "MMMM, d, yyyy" with English month names
// ("March, 1, 2000"); returns the length written (at most size - 1).
int formatLongDate(const LocalTime& when, char* out, int size);
