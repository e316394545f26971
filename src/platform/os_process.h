// The operating system's side of the process channels, inside the platform
// folder only, with one implementation per backend (posix/os_process.cpp,
// win32/os_process.cpp); process.cpp builds the buffered channels on them.
// Channels are numbered as the C runtime numbers them: 0 in, 1 out, 2 error.
#pragma once

#include <cstddef>

// Reads what the channel has, up to `size` bytes, trying again after an
// interruption: the bytes read, 0 at its end, -1 when it failed.
long readChannel(int channel, char* buffer, std::size_t size);

// Writes all `size` bytes, trying again after an interruption; false when
// the channel refused some.
bool writeChannel(int channel, const char* bytes, std::size_t size);
