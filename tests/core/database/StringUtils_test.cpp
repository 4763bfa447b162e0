/*
 * Pins down how text is cut at a separator, how the value behind an equals sign is extracted, and
 * how integers are written to and read from text. Several tests walk a table of cases, with a
 * trace naming the failing row. In the list readers a piece without leading digits counts as 0
 * instead of being dropped, so later values keep their positions.
 */
#include "core/database/StringUtils.h"

#include <climits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(StringUtilsTest, SplitString_WhenCut_KeepsEmptyAndTrailingPieces) {
    struct Case {
        std::string text;
        std::string separator;
        std::vector<std::string> pieces;
    };
    // Cutting gives one piece more than there are separators, so "65,136," ends in an empty piece
    // and empty text still yields one piece. An empty separator cuts nothing and returns the text
    // whole.
    const Case cases[] = {
            {"a,b,,c", ",", {"a", "b", "", "c"}},
            {"65,136,", ",", {"65", "136", ""}},
            {"line\n", "\n", {"line", ""}},
            {"abc", ",", {"abc"}},
            {"", ",", {""}},
            {"a,b", "", {"a,b"}},
            {",", ",", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "' separator '" + c.separator + "'");
        EXPECT_THAT(split_string(c.text, c.separator), ElementsAreArray(c.pieces));
    }
}

TEST(StringUtilsTest, GetStringValues_WhenLineHasValue_ReturnsCellText) {
    struct Case {
        std::string line;
        std::string value;
    };
    // The first equals sign splits the line, so "key=a=b" keeps "a=b". The words true and false
    // become 1 and 0, and a trailing comma is dropped: "65,136," gives "65,136" and a lone comma
    // gives empty text.
    const Case cases[] = {
            {"ieq_frequency=65,136,", "65,136"},
            {"name=Movie", "Movie"},
            {"mono=true", "1"},
            {"readonly=false", "0"},
            {"key=a=b", "a=b"},
            {"empty=", ""},
            {"list=,", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(get_string_values(c.line), c.value);
    }
}

TEST(StringUtilsTest, GetStringValues_WhenNoEqualsSign_LogsAndReturnsEmpty) {
    for (const std::string line : {"no value here", ""}) {
        SCOPED_TRACE(line);
        testing_support::VerboseLogCapture log;
        EXPECT_EQ(get_string_values(line), "");
        EXPECT_THAT(log.messages("DatabaseHelper"), ElementsAre("E invalid string value"));
    }
}

TEST(StringUtilsTest, Int2String_AppendsLineFeed) {
    EXPECT_EQ(int2string(-576), "-576\n");
    EXPECT_EQ(int2string(0), "0\n");
}

TEST(StringUtilsTest, String2Int_ReadsLeadingInteger) {
    struct Case {
        std::string text;
        int value;
        bool number;
    };
    // A sign must touch its digits, so " - 5" is no number, while white space before the sign is
    // skipped. Values beyond the int range clamp to INT_MAX or INT_MIN. Since "abc" also converts
    // to 0, startsWithNumber is what tells it from a real zero.
    const Case cases[] = {
            {"42", 42, true},
            {"  -7dB", -7, true},
            {"\t+3", 3, true},
            {"12,34", 12, true},
            {"abc", 0, false},
            {"", 0, false},
            {"-", 0, false},
            {" - 5", 0, false},
            {"2147483647", INT_MAX, true},
            {"-2147483648", INT_MIN, true},
            {"99999999999999999999", INT_MAX, true},
            {"-99999999999999999999", INT_MIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(string2int(c.text), c.value);
        EXPECT_EQ(startsWithNumber(c.text), c.number);
    }
}

TEST(StringUtilsTest, String2IntVector_ConvertsEveryPiece) {
    EXPECT_THAT(string_2_int_vector("-576,0,576"), ElementsAre(-576, 0, 576));
    EXPECT_THAT(string_2_int_vector("1,x,3"), ElementsAre(1, 0, 3));
    EXPECT_THAT(string_2_int_vector("7"), ElementsAre(7));
}

// The in-place reader behind string_2_int_vector: every piece between commas as string2int
// reads it, within the given size, appended after what the list already holds.
TEST(StringUtilsTest, AppendIntList_ReadsEveryPieceWithinTheSize) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> values;
    };
    // The embedded NUL row passes its length of 4 explicitly, since building the string from the
    // literal alone would stop at the NUL and lose the 5.
    const Case cases[] = {
            {"plain list", "-576,0,576", {-576, 0, 576}},
            {"empty text", "", {0}},
            {"empty pieces", ",", {0, 0}},
            {"trailing comma", "5,", {5, 0}},
            {"white space and signs", " 7, -8 ,+9", {7, -8, 9}},
            {"text after the digits", "12abc,x3", {12, 0}},
            {"beyond the int range", "99999999999,-99999999999", {INT_MAX, INT_MIN}},
            {"embedded NUL", std::string("4\0,5", 4), {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> values{1};
        appendIntList(c.text.data(), c.text.size(), values);
        std::vector<int32_t> expected{1};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(values, expected);
        EXPECT_EQ(string_2_int_vector(c.text), c.values);
    }
    std::vector<int32_t> prefix;
    // Only the first 2 characters count, so the text ends before the comma and no second piece is
    // added.
    appendIntList("12,34", 2, prefix);
    EXPECT_THAT(prefix, ElementsAre(12));
}

}  // namespace
}  // namespace nuvora
