// The report period of a scan: the first and last date whose lines count, as
// "yyyy-mm-dd" texts compared byte by byte (which is date order), the reading
// of such a date, and the test that tells a log file whose lines all lie
// outside the period from its first and last line, so that the scan need not
// read it through. The lines of one file are taken to be in time order, as a
// server writes them; a file of lines out of order may be passed over wrongly
// only when both its first and its last line lie outside the period on the
// same side.
#pragma once

#include "scan/formats.h"
#include "scan/logfiles.h"

constexpr int kPeriodDateBytes = 11;  // "yyyy-mm-dd" and its terminator

// The dates a scan counts, both included. An empty text is no bound.
struct DatePeriod {
    char from[kPeriodDateBytes] = "";
    char to[kPeriodDateBytes] = "";
};

// Whether the period bounds anything.
inline bool periodBounds(const DatePeriod& period) { return period.from[0] || period.to[0]; }

// Reads `text` as a date "yyyy-mm-dd" of the Gregorian calendar (years 0001
// to 9999, the month's days, 29 February in leap years only) into `out`
// (kPeriodDateBytes); exactly those ten characters, nothing around them. False,
// and `out` empty, for anything else.
bool readPeriodDate(const char* text, char* out);

// Whether a line's date text lies in the period: it must begin with a date of
// the "yyyy-mm-dd" form (digits and dashes; what follows is not looked at),
// and lie between the bounds. A line without such a date lies in no period
// that bounds anything; every text lies in one that bounds nothing.
bool dateInPeriod(const DatePeriod& period, const char* date);

// Whether the open log file needs no reading for the period: its first data
// line's date lies after period.to, or (plain files only: a compressed one
// would have to be inflated whole) its last line's date before period.from,
// read in the format (the "#Fields:" lines before the first data line set the
// columns of both; the offset moves the dates). A line whose date cannot be
// read decides nothing: the file is read. Uses `reader`, and leaves the file
// to be rewound before the scan reads it.
bool logFileOutsidePeriod(LogLineReader* reader, FileHandle file, const LogFormat& format,
                          const DatePeriod& period);

// The dates of the open log file's first data line and last line, read as
// logFileOutsidePeriod reads them, into `first` and `last` (kPeriodDateBytes
// each): a date that cannot be read, and a compressed file's last (which
// would have to be inflated whole), is left empty. Uses `reader`, and leaves
// the file to be rewound before it is read again.
void readLogFileDates(LogLineReader* reader, FileHandle file, const LogFormat& format, char* first, char* last);
