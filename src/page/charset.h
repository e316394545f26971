// The page's encoding at work: the Content-Type a page declares, and the texts
// from outside (the logs, the settings file) turned into the page's encoding
// before they are escaped. A windows-1251 page takes every text as it stands,
// byte for byte; a UTF-8 page takes a log text that is well-formed UTF-8 as it
// is and reads any other byte by byte as windows-1251, and the settings file's
// texts by the file's own encoding (fileCharset): a windows-1251 file's each
// byte as windows-1251, a UTF-8 file's as they are.
#pragma once

// "text/html; charset=" and the page's encoding (pageCharset).
const char* pageContentType();

// `text`, from a log, in the page's encoding: `text` itself when it needs no
// change, else its converted copy in `out` (size bytes, cut at a whole character).
const char* pageLogText(const char* text, char* out, int size);

// The same for a text of the settings file.
const char* pageFileText(const char* text, char* out, int size);
