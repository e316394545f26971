// The CGI process's channels: environment, standard input, standard output and
// standard error.
// Standard output is written as bytes through one buffer; a closed connection
// cannot kill the process, and after a failed write further output is dropped.
#pragma once

#include <cstddef>

// Prepares the process for serving one request (SIGPIPE ignored).
void prepareProcess();

// The path of the program's own file: `given` (argv[0] as the server passed
// it) where the system offers nothing better; on Windows the full path of the
// running .exe, whatever the caller passed. Null when neither is known.
const char* programFilePath(const char* given);

// The value of an environment variable, or null when it is not set.
const char* environmentValue(const char* name);

// Reads up to `size` bytes of standard input; fewer at its end; 0 on failure.
std::size_t readStandardInput(char* buffer, std::size_t size);

// Appends bytes to the output buffer, writing it out as it fills.
void writeStandardOutput(const void* bytes, std::size_t size);

// Writes out what is buffered; called before the process ends.
void flushStandardOutput();

// Writes `text` to standard error at once, unbuffered: the web server's error log.
void writeStandardError(const char* text);
