// Case folding and collation order of windows-1251 text.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(TextCompare, OrderedPairs) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "a"},                      // the empty text first
        {"ab", "abc"},                  // a prefix sorts first
        {"ab", "B"},
        {"a", "B"},                     // case does not count, letter does
        {"ABC", "abd"},
        {"abc", "ABD"},
        {"\x1F", " "},                  // control characters before space
        {"\x7F", " "},
        {" ", "!"},                     // symbols among themselves in byte order
        {"'", "-"},
        {"-", "_"},
        {"~", "0"},                     // every symbol before the digits
        {"-", "0"},
        {"'", "a"},                     // apostrophe compared, not skipped
        {"file-a", "filea"},            // hyphen compared, not skipped
        {"file-b", "filea"},
        {"co op", "coop"},
        {"10", "9"},                    // digits compare as characters
        {"9", "a"},                     // digits before letters
        {"9", "A"},
        {"z", "\xE0"},                  // Latin before Cyrillic: z < а
        {"Z", "\xC0"},                  // Z < А
        {"\xE5", "\xB8"},               // е < ё
        {"\xB8", "\xE6"},               // ё < ж
        {"\xC5", "\xA8"},               // Е < Ё
        {"\xA8", "\xE6"},               // Ё < ж
        {"\xE5\xFF", "\xB8\xE0"},       // the whole text, not just the letter, after е
        {"\xE0", "\xDF"},               // а < Я
        {"\xFF", "\x90"},               // Russian before the other Cyrillic letters: я < ђ
        {"\xFF", "\xB3"},               // я < і
        {"\x83", "\x80"},               // others by folded byte: ѓ (0x83) < Ђ (folds to 0x90)
        {"\x81", "\x90"},               // Ѓ < ђ
        {"\xAB", "0"},                  // « is a symbol
        {"\x96", "a"},                  // – is a symbol
        {"~", "\xA0"},                  // no-break space among the symbols, by byte order
        {"\xA0", "0"},
        {"\x98", "\xB5"},               // the unused byte and µ by byte, after the letters
        {"\xFF", "\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.before << "\" < \"" << c.after << '"');
        EXPECT_LT(compareNoCase(c.before, c.after), 0);
        EXPECT_GT(compareNoCase(c.after, c.before), 0);
        EXPECT_FALSE(equalNoCase(c.before, c.after));
    }
}

TEST(TextCompare, EqualPairs) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"", ""},
        {"HELLO", "hello"},
        {"Mixed-Case_1", "mIXED-cASE_1"},
        {"\xC0\xC1\xDF", "\xE0\xE1\xFF"},       // АБЯ, абя
        {"\xA8\xCB\xCA\xC0", "\xB8\xEB\xEA\xE0"}, // ЁЛКА, ёлка
        {"\x80\x81\x8A\x8C\x8D\x8E\x8F", "\x90\x83\x9A\x9C\x9D\x9E\x9F"},
        {"\xA1\xA3\xA5\xAA\xAF\xB2\xBD", "\xA2\xBC\xB4\xBA\xBF\xB3\xBE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" = \"" << c.b << '"');
        EXPECT_EQ(compareNoCase(c.a, c.b), 0);
        EXPECT_EQ(compareNoCase(c.b, c.a), 0);
        EXPECT_TRUE(equalNoCase(c.a, c.b));
    }
}

TEST(TextCompare, FoldMapsUpperToLower) {
    struct Case {
        unsigned char in;
        unsigned char folded;
    };
    const Case cases[] = {
        {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['},
        {0xC0, 0xE0}, {0xDF, 0xFF}, {0xE0, 0xE0}, {0xA8, 0xB8}, {0xB8, 0xB8},
        {0x81, 0x83}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xB2, 0xB3}, {0xB5, 0xB5}, {0xD7, 0xF7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        EXPECT_EQ(foldByte(c.in), c.folded);
    }
}

// Hashing by fold and sorting by weight must agree on which bytes are the same.
TEST(TextCompare, EqualWeightExactlyForEqualFold) {
    for (int a = 0; a < 256; ++a) {
        const auto x = static_cast<unsigned char>(a);
        EXPECT_EQ(foldByte(foldByte(x)), foldByte(x)) << a;
        for (int b = 0; b < 256; ++b) {
            const auto y = static_cast<unsigned char>(b);
            if ((collationWeight(x) == collationWeight(y)) != (foldByte(x) == foldByte(y)))
                ADD_FAILURE() << "bytes " << a << " and " << b;
        }
    }
}

TEST(TextCompare, ComparesFirstCharacters) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t n;
        int expected;
    };
    const Case cases[] = {
        {"RFR_1_Images", "rfr_1_", 6, 0},
        {"Delete_2", "DELETE", 6, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {"ab", "abc", 5, -1},  // the shorter text ends early
        {"abc", "ab", 5, 1},
        {"ab", "AB", 5, 0},
        {"x", "y", 0, 0},
        {"\xA8x", "\xB8y", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << "\" n=" << c.n);
        EXPECT_EQ(sign(compareNoCaseN(c.a, c.b, c.n)), c.expected);
    }
}

}  // namespace

// The code page's irregular upper half, each byte's character looked up in the
// windows-1251 chart and written out in UTF-8 by hand.
TEST(TextWindows1251, BytesBecomeTheirUtf8Characters) {
    const struct {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},
        {0x80, "\xD0\x82"},      // U+0402
        {0x88, "\xE2\x82\xAC"},  // the euro sign, U+20AC
        {0x98, "\xC2\x98"},      // unassigned, kept as U+0098
        {0xA0, "\xC2\xA0"},      // no-break space
        {0xA8, "\xD0\x81"},      // capital IO, U+0401
        {0xB9, "\xE2\x84\x96"},  // the numero sign, U+2116
        {0xC0, "\xD0\x90"},      // capital A, U+0410
        {0xFF, "\xD1\x8F"},      // small YA, U+044F
    };
    for (const auto& c : cases) {
        char out[kUtf8CharBytesMax];
        const int length = utf8FromWindows1251(c.byte, out);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.utf8) << static_cast<int>(c.byte);
    }
}

// Each text's UTF-8 reading by the rule: a whole text of well-formed UTF-8 as
// it is, any other each byte as windows-1251 (the characters from the chart,
// written out in UTF-8 by hand).
TEST(TextUtf8, LogTextsAreKeptOrReadAsWindows1251) {
    const struct {
        const char* name;
        const char* text;
        bool wellFormed;
        const char* utf8;
    } cases[] = {
        {"ASCII", "/index.htm", true, "/index.htm"},
        {"empty", "", true, ""},
        {"two-byte characters", "/caf\xC3\xA9/men\xC3\xBC.html", true, "/caf\xC3\xA9/men\xC3\xBC.html"},
        {"four-byte character", "/\xF0\x9F\x98\x80", true, "/\xF0\x9F\x98\x80"},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        {"windows-1251 word", "\xEF\xF0\xE8", false, "\xD0\xBF\xD1\x80\xD0\xB8"},
        {"stray continuation byte", "/a\x80z", false, "/a\xD0\x82z"},
        {"sequence cut at the end", "/x\xD0", false, "/x\xD0\xA0"},
        {"three-byte sequence cut at the end", "/\xE2\x82", false, "/\xD0\xB2\xE2\x80\x9A"},
        {"overlong slash", "/\xC0\xAF", false, "/\xD0\x90\xD0\x87"},
        {"overlong three-byte form", "\xE0\x80\xAF", false, "\xD0\xB0\xD0\x82\xD0\x87"},
        {"surrogate", "\xED\xA0\x80", false, "\xD0\xBD\xC2\xA0\xD0\x82"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xD1\x84\xD1\x92\xD0\x82\xD0\x82"},
        {"one bad byte among good ones", "\xC3\xA9\xFF", false, "\xD0\x93\xC2\xA9\xD1\x8F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isUtf8Text(c.text), c.wellFormed);
        char out[64];
        const int length = utf8FromLogText(c.text, out, sizeof out);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.utf8);
    }
}

// A cut keeps whole characters: a converted byte is never split, nor a
// sequence of a UTF-8 text.
TEST(TextUtf8, ConversionsCutAtAWholeCharacter) {
    char out[4];
    EXPECT_EQ(utf8FromLogText("a\xE2\x82\xAC", out, sizeof out), 1);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(utf8FromWindows1251Text("ab\xEF", out, sizeof out), 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(utf8FromWindows1251Text("a\xEF", out, sizeof out), 3);
    EXPECT_STREQ(out, "a\xD0\xBF");
}

// The way back to windows-1251: every character the code page has, to its byte;
// anything else refused whole, never dropped or replaced.
TEST(TextUtf8, Windows1251FormsOfUtf8Texts) {
    const struct {
        const char* name;
        const char* utf8;
        const char* windows1251;  // null: refused
    } cases[] = {
        {"ASCII", "Stats", "Stats"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8"},
        {"IO and the euro and numero signs", "\xD0\x81\xE2\x82\xAC\xE2\x84\x96", "\xA8\x88\xB9"},
        {"unassigned 0x98 comes back", "\xC2\x98", "\x98"},
        {"e acute, which the code page has not", "caf\xC3\xA9", nullptr},
        {"a four-byte character", "\xF0\x9F\x98\x80", nullptr},
        {"no UTF-8 at all", "\xEF\xF0\xE8", nullptr},
        {"overlong form of an ASCII letter", "\xC1\x81", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[32] = "x";
        const bool stored = windows1251FromUtf8Text(c.utf8, out, sizeof out);
        EXPECT_EQ(stored, c.windows1251 != nullptr);
        EXPECT_STREQ(out, c.windows1251 ? c.windows1251 : "");
    }
    // Every byte of the code page goes to UTF-8 and back to itself.
    for (int byte = 1; byte < 256; ++byte) {
        const char text[2] = {static_cast<char>(byte), '\0'};
        char utf8[kUtf8CharBytesMax + 1];
        utf8FromWindows1251Text(text, utf8, sizeof utf8);
        char back[2];
        ASSERT_TRUE(windows1251FromUtf8Text(utf8, back, sizeof back)) << byte;
        EXPECT_EQ(static_cast<unsigned char>(back[0]), byte);
    }
}
