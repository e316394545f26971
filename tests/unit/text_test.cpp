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
