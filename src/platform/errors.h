// The last error of the platform calls, errno-like, and its text for the page.
// Besides the system's codes there are the platform's own, for refusals that
// no system call makes (a file that is not a regular file, one of the
// program's own files).
#pragma once

int lastSystemError();
void clearSystemError();

// The platform's own codes, above every code the system uses.
constexpr int kNotRegularFileError = 0x10001;  // a FIFO, socket, device or the like where a file was wanted
constexpr int kOwnFileError = 0x10003;         // one of the program's own files (platform/own_files.h)

// Writes the text for `code` into `out` (at most size - 1 characters,
// terminated) and returns its length: the system's text, or the platform's own
// for its codes; code 0 has no text and gives 0.
int systemErrorText(int code, char* out, int size);
