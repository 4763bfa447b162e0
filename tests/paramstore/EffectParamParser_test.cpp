/*
 * Feeds int32 buffers to a parser and checks what it accepts, what it logs and which entries it
 * yields. A buffer holds the active device and an announced entry count, then for each entry a
 * device, a parameter id, a value count and that many values. validate() walks all announced
 * entries and leaves the parser at the end, so a caller must call begin() again before it reads
 * entries with next(). The two tables cover well-formed and malformed buffers, and the tests after
 * them cover null data, a short header and restarting a walk.
 */
#include "paramstore/EffectParamParser.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "paramstore/NpeParameterId.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing_support::LogCapture;

// Log lines are picked by this tag, so messages logged under other tags do not reach the
// comparisons.
constexpr char kTag[] = "NvrEffectParamParser";
const int32_t kDeon = packNpeParameterId("DEON");
const int32_t kGebs = packNpeParameterId("GEBS");
// validate() adds this line after begin() has logged which header word it could not read. The
// leading "E" is the log priority, kept by LogCapture::messages().
const std::string kBadHeader = "E validate() EFFECT_PARAM_SET_VALUES header is incorrect.";

// The parser takes its length in bytes while the tables are written in words: 6 words give 24. The
// tests then shift the result by single bytes to end a buffer inside a word.
int32_t bytesOf(const std::vector<int32_t>& words) {
    return static_cast<int32_t>(words.size() * sizeof(int32_t));
}

// Holds its own copy of the values, so an entry can still be compared after the parser has moved
// on to the next one.
struct Entry {
    int32_t device;
    int32_t param;
    std::vector<int32_t> values;
    bool operator==(const Entry& o) const {
        return device == o.device && param == o.param && values == o.values;
    }
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as Entry.
// Without it a failed match would print the raw bytes of the struct.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << e.device << ", " << e.param << ", " << ::testing::PrintToString(e.values) << "}";
}

// Starts with begin(), so it gives the full list even when validate() has already used up the
// entries.
std::vector<Entry> walk(EffectParamParser& parser) {
    std::vector<Entry> entries;
    EXPECT_TRUE(parser.begin());
    while (parser.next()) {
        // The accessors describe the current entry, so its values are copied before the next call
        // of next(). A count of 0 makes an empty range.
        entries.push_back({parser.entryDevice(), parser.entryParam(),
                           std::vector<int32_t>(parser.entryValues(),
                                                parser.entryValues() + parser.entryCount())});
    }
    return entries;
}

TEST(EffectParamParserTest, Validate_WhenWellFormed_AcceptsAndWalksEveryEntry) {
    const struct {
        const char* name;
        std::vector<int32_t> words;
        int32_t extraBytes;  // bytes beyond the words, or a negative cut
        std::vector<Entry> entries;
    } cases[] = {
            {"no entries", {0x40000000, 0}, 0, {}},
            {"one entry", {0x40000000, 1, 2, kDeon, 1, 1}, 0, {{2, kDeon, {1}}}},
            {"entry without values", {7, 1, 2, kGebs, 0}, 0, {{2, kGebs, {}}}},
            {"two devices, same id twice",
             {0, 3, 2, kDeon, 1, 1, 4, kGebs, 3, 10, 20, 30, 2, kDeon, 1, 0},
             0,
             {{2, kDeon, {1}}, {4, kGebs, {10, 20, 30}}, {2, kDeon, {0}}}},
            {"trailing words ignored", {0, 1, 2, kDeon, 1, 1, 99, 98, 97}, 0, {{2, kDeon, {1}}}},
            {"trailing stray bytes ignored", {0, 1, 2, kDeon, 1, 1, 0}, -2, {{2, kDeon, {1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // In the stray bytes case 7 words are 28 bytes and the cut leaves 26. The entry ends at
        // byte 24, so the last 2 bytes belong to no announced entry and do not matter.
        EffectParamParser parser(c.words.data(), bytesOf(c.words) + c.extraBytes);
        EXPECT_TRUE(parser.validate());
        // index() counts the entries read so far, so after a successful validate() it equals the
        // announced count.
        EXPECT_EQ(parser.index(), static_cast<int32_t>(c.entries.size()));
        EXPECT_EQ(parser.activeDevice(), c.words[0]);
        EXPECT_THAT(walk(parser), ElementsAreArray(c.entries));
        EXPECT_EQ(parser.announced(), c.words[1]);
        // Checked last because messages() ends the capture. The empty list therefore also covers
        // the walk: reaching the end of the entries logs nothing.
        EXPECT_THAT(log.messages(kTag), ElementsAre());
    }
}

TEST(EffectParamParserTest, Validate_WhenMalformed_RejectsWithReason) {
    // In its case a single word, 4 bytes, follows the count. That is exactly the wrapped length,
    // so a size check done in 32 bits would let the entry through.
    const int32_t huge = 0x40000001;  // 4 * huge wraps to 4 in 32 bits
    const struct {
        const char* name;
        std::vector<int32_t> words;
        int32_t cut;  // bytes removed from the end of words
        std::vector<std::string> log;
    } cases[] = {
            {"empty", {}, 0, {"E begin() failed to extract active device id", kBadHeader}},
            {"device only",
             {0},
             0,
             {"E begin() failed to extract number of parameters", kBadHeader}},
            {"count cut short",
             {0, 1},
             1,
             {"E begin() failed to extract number of parameters", kBadHeader}},
            {"announced two, one present",
             {0, 2, 2, kDeon, 1, 1},
             0,
             {"E next() failed to extract device id for parameter #2",
              "E validate() Expected 2 parameters, found 1 parameters."}},
            {"second entry values cut",
             {0, 2, 2, kDeon, 1, 1, 4, kGebs, 3, 10, 20, 30},
             1,
             {"E next() failed to extract 3 values for parameter #2",
              "E validate() Expected 2 parameters, found 1 parameters."}},
            {"parameter id missing",
             {0, 1, 2},
             0,
             {"E next() failed to extract parameter id for parameter #1",
              "E validate() Expected 1 parameters, found 0 parameters."}},
            {"value count missing",
             {0, 1, 2, kDeon},
             0,
             {"E next() failed to extract number of values for parameter #1",
              "E validate() Expected 1 parameters, found 0 parameters."}},
            {"negative value count",
             {0, 1, 2, kDeon, -1, 5},
             0,
             {"E next() failed to extract -1 values for parameter #1",
              "E validate() Expected 1 parameters, found 0 parameters."}},
            {"value count overflowing the byte length",
             {0, 1, 2, kDeon, huge, 5},
             0,
             {"E next() failed to extract 1073741825 values for parameter #1",
              "E validate() Expected 1 parameters, found 0 parameters."}},
            {"largest value count",
             {0, 1, 2, kDeon, 0x7fffffff, 5},
             0,
             {"E next() failed to extract 2147483647 values for parameter #1",
              "E validate() Expected 1 parameters, found 0 parameters."}},
            {"negative entry count",
             {0, -1, 2, kDeon, 1, 1},
             0,
             {"E validate() Expected -1 parameters, found 0 parameters."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A cut of 1 leaves the last word incomplete. For the second entry's values, 12 words are
        // 48 bytes and 47 remain: the values start at byte 36 and need 12 bytes, but only 11 are
        // there.
        EffectParamParser parser(c.words.data(), bytesOf(c.words) - c.cut);
        EXPECT_FALSE(parser.validate());
        // The order counts: the reason comes first, then the summary of validate(). Messages
        // number parameters from 1, while the summary counts complete entries, so a failure at #2
        // goes with "found 1". A negative announced count gives the summary alone.
        EXPECT_THAT(log.messages(kTag), ElementsAreArray(c.log));
    }
}

// The size of 64 must not be believed when there is no data: the log is the same as for a buffer
// of 0 bytes.
TEST(EffectParamParserTest, Validate_WhenDataNullWithSize_ActsAsEmptyBuffer) {
    LogCapture log;
    EffectParamParser parser(nullptr, 64);
    EXPECT_FALSE(parser.validate());
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E begin() failed to extract active device id", kBadHeader));
}

TEST(EffectParamParserTest, Begin_WhenHeaderIncomplete_LogsOnlyItsOwnReason) {
    const int32_t word = 0;
    LogCapture log;
    // Four bytes hold the active device and nothing more. The general header message belongs to
    // validate() and must not appear when begin() is called directly.
    EffectParamParser parser(&word, sizeof(word));
    EXPECT_FALSE(parser.begin());
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E begin() failed to extract number of parameters"));
}

TEST(EffectParamParserTest, Begin_AfterValidate_RestartsTheWalk) {
    const std::vector<int32_t> words = {0, 2, 2, kDeon, 1, 1, 4, kDeon, 1, 0};
    EffectParamParser parser(words.data(), bytesOf(words));
    ASSERT_TRUE(parser.validate());
    // validate() has consumed both entries, so there is nothing left to read until begin() sets
    // the index back to 0.
    EXPECT_FALSE(parser.next());
    ASSERT_TRUE(parser.begin());
    EXPECT_EQ(parser.index(), 0);
    ASSERT_TRUE(parser.next());
    EXPECT_EQ(parser.index(), 1);
    EXPECT_EQ(parser.entryDevice(), 2);
    // Walking again from the start gives the same entries.
    EXPECT_THAT(walk(parser), ElementsAre(Entry{2, kDeon, {1}}, Entry{4, kDeon, {0}}));
}

}  // namespace
}  // namespace nuvora
