// The last error of the platform calls, errno-like, and its text for the page.
#pragma once

int lastSystemError();
void clearSystemError();
void setSystemError(int code);

// Writes the system's text for `code` into `out` (at most size - 1 characters,
// terminated) and returns its length; code 0 has no text and gives 0.
int systemErrorText(int code, char* out, int size);
