// The field splitter: counting by the separator, texts ended by white space,
// limits, and the one-pass locator the scan uses agreeing with extractField.
#include "scan/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Loaded into the destination before each call, so that a result of 0 which wrote nothing can be
// told from a result of 0 which stored the empty text.
constexpr const char* kUntouched = "<untouched>";

TEST(ExtractField, FollowsTheSeparatorAndWhiteSpaceRules) {
    // Longer than both the 2047 limit and 2048, so one text serves the case that cuts a field and
    // the case that has to skip over one.
    const std::string longField(3000, 'q');
    struct Case {
        const char* name;
        char separator;
        std::string line;
        int field;
        // Counts characters without the terminator: limit 2047 yields 2047 of the 3000 q's, and
        // limit 0 still writes an empty text.
        int limit;
        int result;
        std::string text;  // kUntouched: the destination keeps its former text
    };
    // Only the separator advances the field number, while white space merely ends a text. In "a\tb
    // c" under a space, field 0 stops at the tab as "a", the "b" is passed over, and field 1 is
    // "c".
    const Case cases[] = {
        {"date", ' ', "2000-01-05 10:00:01 1.2.3.4", 0, 2047, 10, "2000-01-05"},
        {"time", ' ', "2000-01-05 10:00:01 1.2.3.4", 1, 2047, 8, "10:00:01"},
        {"address", ' ', "2000-01-05 10:00:01 1.2.3.4", 2, 2047, 7, "1.2.3.4"},
        {"past the last field", ' ', "2000-01-05 10:00:01 1.2.3.4", 3, 2047, 0, kUntouched},
        {"empty line", ' ', "", 0, 2047, 0, kUntouched},
        {"leading and doubled separators, field 0", ' ', "  a   b", 0, 2047, 1, "a"},
        {"leading and doubled separators, field 1", ' ', "  a   b", 1, 2047, 1, "b"},
        {"separators after the last field", ' ', "a b   ", 2, 2047, 0, ""},
        {"only white space and separators", ' ', " \t  \t", 0, 2047, 0, ""},
        {"a tab ends the text but does not count", ' ', "a\tb c", 0, 2047, 1, "a"},
        {"the field after a tab is the next one", ' ', "a\tb c", 1, 2047, 1, "c"},
        {"a space ends the text under a comma", ',', "a b,c", 0, 2047, 1, "a"},
        {"the field after it under a comma", ',', "a b,c", 1, 2047, 1, "c"},
        {"an empty field cannot be addressed", ',', "a,,b", 1, 2047, 1, "b"},
        {"white space between separators is skipped", ',', "a, ,b", 1, 2047, 1, "b"},
        {"negative field number is field 0", ' ', "x y", -3, 2047, 1, "x"},
        {"long field is cut to the limit", ' ', "k " + longField, 1, 2047, 2047,
         std::string(2047, 'q')},
        {"limit 0 stores the empty text", ' ', "abc", 0, 0, 0, ""},
        {"a field beyond 2048 characters is still found", ' ', longField + " far", 1, 2047, 3, "far"},
        {"semicolon separator", ';', "x;y;z", 2, 2047, 1, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than the longest field plus its terminator, so a copy that ignored the limit
        // would show up as a wrong result instead of running off the buffer.
        std::vector<char> out(4096);
        std::strcpy(out.data(), kUntouched);
        EXPECT_EQ(extractField(c.line.c_str(), c.separator, c.field, out.data(), c.limit), c.result);
        EXPECT_EQ(std::string(out.data()), c.text);
    }
}

// One walk answers four requests in a row, so a later field number may be lower than or equal to
// an earlier one. extractField starts afresh from the line each time and serves as the reference.
TEST(FieldWalk, FindsWhatExtractFieldCopiesInAnyOrder) {
    // Random lines made of the separator, white space and short words, some
    // longer than a 64-byte chunk; each walk asks for a few fields in any order.
    std::mt19937 random(11);
    // A braced list has no terminator, so sizeof is exactly the number of choices; listing the
    // space twice doubles its share.
    const char alphabet[] = {' ', ' ', ',', '\t', '\r', 'a', 'b', 'c', '-', '.'};
    for (char separator : {' ', ',', '\t', '-'}) {
        for (int trial = 0; trial < 3000; ++trial) {
            std::string line;
            // Every tenth trial allows up to 399 characters, the others up to 39; an empty line
            // can occur in both.
            const std::size_t length = random() % (trial % 10 == 0 ? 400 : 40);
            for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % sizeof alphabet];
            // The walk is told only line.size(), so the slack must not affect its answers;
            // extractField gets the unpadded line.
            const std::string padded = line + std::string(kWalkLineSlack, separator);  // not the line's
            FieldWalk walk;
            beginFieldWalk(padded.data(), static_cast<int>(line.size()), separator, &walk);
            for (int ask = 0; ask < 4; ++ask) {
                // The range often reaches past the last field, so misses are compared too.
                const int field = static_cast<int>(random() % (length > 40 ? 80 : 12));
                SCOPED_TRACE("separator '" + std::string(1, separator) + "' line [" + line + "] field " +
                             std::to_string(field));
                // Emptied for each request, since extractField may leave its destination
                // untouched.
                char out[kFieldBufferBytes] = "";
                const int copied = extractField(line.c_str(), separator, field, out, kFieldLimit);
                const FieldSpan found = walkToField(&walk, field);
                EXPECT_EQ(found.length, copied);
                // With length 0 a missing field and an empty one count as equal, and the span's
                // pointer is not read.
                if (copied > 0) {
                    EXPECT_EQ(std::string(found.text, static_cast<std::size_t>(found.length)), out);
                }
            }
        }
    }
}

}  // namespace
