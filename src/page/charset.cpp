// The page's Content-Type and the conversion of outside texts into the page's encoding.
#include "page/charset.h"

#include "front/settings.h"
#include "platform/text.h"

const char* pageContentType() {
    return pageCharset() == TextCharset::kUtf8 ? "text/html; charset=utf-8" : "text/html; charset=windows-1251";
}

const char* pageLogText(const char* text, char* out, int size) {
    if (pageCharset() == TextCharset::kWindows1251 || isUtf8Text(text)) return text;
    utf8FromWindows1251Text(text, out, size);
    return out;
}

const char* pageFileText(const char* text, char* out, int size) {
    // A windows-1251 page shows a UTF-8 file's texts as it always has, byte for byte.
    if (pageCharset() == TextCharset::kWindows1251 || fileCharset() == TextCharset::kUtf8) return text;
    utf8FromWindows1251Text(text, out, size);
    return out;
}
