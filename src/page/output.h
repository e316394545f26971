// The output channel: every byte of the response leaves through emit or
// writeRawBytes, unchanged and in order. Also the HTML escaping of text that
// comes from outside (log keys, request values), the rule for which outside
// text may become a link, and the system error text.
#pragma once

#include <cstddef>

constexpr int kEmitBufferBytes = 8192;  // one emit call writes at most 8191 characters

// Formats like printf into an 8192-byte buffer and writes the result; a longer
// result is cut to 8191 characters; an empty result writes nothing.
void emit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes bytes as they stand, NUL and '%' included.
void writeRawBytes(const void* bytes, std::size_t size);

// Writes the system's text for the error `code` and CR LF; nothing for code 0.
void writeErrorText(int code);

// The same for the last system error.
void writeSystemError();

// Copies `text` into `out` (size bytes) with "&", "<", ">" and '"' written as
// "&amp;", "&lt;", "&gt;" and "&quot;" (how text from the logs is shown); the
// result is cut at a whole entity to fit. Returns the length.
int escapeHtml(const char* text, char* out, int size);

// The same, with "'" written as "&#39;" too: for request values placed into an
// attribute.
int escapeHtmlAttribute(const char* text, char* out, int size);

