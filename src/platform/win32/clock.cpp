// The clocks and the local time over Win32.
#include "platform/clock.h"

#include <windows.h>

#include <ctime>

// Reads the clocks and sleeps, each call on its own and without kept state.
std::uint32_t tickCount() {
    // The low 32 bits wrap after about 49.7 days; a 0 then becomes 1.
    const std::uint32_t tick = static_cast<std::uint32_t>(GetTickCount64());
    return tick == 0 ? 1 : tick;
}

std::int64_t wallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A negative int would turn into a huge DWORD.
void sleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0)); }

LocalTime localTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_s(&parts, &now);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min};
}
