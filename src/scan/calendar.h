// The Gregorian calendar, proleptic (its rules run back before it began): leap
// years, the days of each month, and the count of days since 1970-01-01 of a
// day and back, so that a day can be moved by whole days across months and
// years. Pure arithmetic over its arguments.
#pragma once

struct CalendarDay {
    int year;
    int month;  // 1 to 12
    int day;    // 1 to the month's days
};

// Whether `year` has a 29 February: every fourth year, but not every hundredth
// unless it is a four-hundredth.
bool isLeapYear(int year);

// The days of `month` (1 to 12) of `year`: 28 to 31.
int daysInMonth(int year, int month);

// Days since 1970-01-01 of a valid day, negative before it.
long daysOfDay(CalendarDay when);

// The day `days` days after 1970-01-01 (before it when negative): the inverse of daysOfDay.
CalendarDay dayOfDays(long days);
