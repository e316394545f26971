// The long date of the page foot, the same on every system.
#include "platform/clock.h"

#include <cstdio>

// Takes month names from its own table, so the process locale has no effect; a month outside 1 to
// 12 gives an empty name.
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
    // snprintf returns the length the whole text needs: 18 with size 10 means 9 were kept.
    return length < size ? length : size - 1;
}
