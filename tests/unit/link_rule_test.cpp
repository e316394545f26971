// Which texts from the logs may become links: the spellings a browser reads as
// a script, a data URL or another scheme are refused, relative and http(s)
// URLs in any spelling are kept.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Control characters and the tab as a test name shows them.
std::string visible(const std::string& text) {
    std::string shown;
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

TEST(LinkRuleTest, OnlyRelativeAndHttpUrlsAreLinks) {
    struct Case {
        std::string url;
        bool link;
    } cases[] = {
        {"http://www.example.com/", true},
        {"HTTPS://www.example.com/a", true},
        {"hTtP://x", true},
        {"https:no-slashes", true},
        {"/index.html", true},
        {"page.html", true},
        {"-", true},
        {"/a:b", true},              // the ':' lies after a '/'
        {"dir/file:1.html", true},
        {"?q=a:b", true},
        {"#top:1", true},
        {"   http://x/", true},       // leading spaces are passed over
        {"\x01\x1fhttps://x/", true},  // and leading control characters
        {"ht\ttp://x/", true},       // a tab inside is dropped
        {"http\r\n:x", true},
        {"javascript:alert(1)", false},
        {"JaVaScRiPt:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"java\r\nscript:alert(1)", false},
        {"\x01javascript:alert(1)", false},
        {" \x1f javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},  // a '/' only after the ':'
        {"vbscript:msgbox(1)", false},
        {"mailto:a@example.com", false},
        {"ftp://example.com/", false},
        {"httpx://example.com/", false},
        {"xhttp://example.com/", false},
        {"https2:x", false},
        {"javascriptjavascript:x", false},  // longer than any scheme allowed
        {":x", false},
        {"a b:c", false},
        {"\xA0javascript:x", false},        // a high byte is no control character
        {"\xE9http://x/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(visible(c.url));
        EXPECT_EQ(isLinkableUrl(c.url.c_str()), c.link);
    }
}

}  // namespace
