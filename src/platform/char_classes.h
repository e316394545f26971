// The character classes the program reads text by, each named for what it
// holds, as plain byte tests that do not depend on the C locale. The white
// space of a log line and the white space before a number differ: a log line's
// fields are split by space, tab, CR and LF only, while a number's leading
// white space is C's isspace set, vertical tab and form feed included.
#pragma once

// '0' to '9'.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Space, tab, CR and LF: the white space between the fields of a log line and
// at its end.
inline bool isLogSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Space, tab, LF, vertical tab, form feed and CR: C's isspace in the "C"
// locale, the white space skipped before a number as strtol skips it.
inline bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// isAsciiSpace but LF: the white space inside one line of a settings file,
// the CR of a CR LF line end included.
inline bool isInLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
