/*
 * Reads the system's monotonic and wall clocks, sleeps for a given time and formats a date as
 * text. The functions share no state; localTime fills the LocalTime that formatLongDate takes,
 * months counted from 1.
 */
#include "platform/clock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

std::uint32_t tickCount() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(now.tv_nsec / 1000000);
    // Keeps the low 32 bits, so ticks wrap about every 49.7 days: 4294967296 ms becomes 0 and is
    // returned as 1.
    const std::uint32_t tick = static_cast<std::uint32_t>(ms);
    return tick == 0 ? 1 : tick;
}

std::int64_t wallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void sleepMilliseconds(int milliseconds) {
    timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the unslept remainder in `wait`, so a retry after a signal sleeps only the
    // rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

LocalTime localTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min};
}

int formatLongDate(const LocalTime& when, char* out, int size) {
    static const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                                "May",     "June",     "July",      "August",
                                                "September", "October", "November", "December"};
    if (size < 1) return 0;
    const char* month = when.month >= 1 && when.month <= 12 ? kMonthNames[when.month - 1] : "";
    const int length = std::snprintf(out, static_cast<std::size_t>(size), "%s, %d, %d", month,
                                     when.day, when.year);
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    // snprintf returns the uncut length, hence the clamp.
    return length < size ? length : size - 1;
}
