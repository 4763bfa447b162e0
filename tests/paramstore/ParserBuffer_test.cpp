/*
 * Checks the bounds of a read position that moves over a byte buffer. A skip or read that does not
 * fit returns false and leaves both the position and the caller's variable as they were.
 */
#include "paramstore/ParserBuffer.h"

#include <limits>

#include <gtest/gtest.h>

namespace nuvora {
namespace {

TEST(ParserBufferTest, Skip_MovesOnlyWithinTheBuffer) {
    const uint8_t bytes[10] = {};
    const struct {
        int32_t start;
        int32_t n;
        bool ok;
    } cases[] = {
            {0, 0, true},
            {0, 10, true},
            {0, 11, false},
            {4, 6, true},
            {4, 7, false},
            {0, -1, false},
            {4, std::numeric_limits<int32_t>::max(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " n " << c.n);
        ParserBuffer buffer(bytes, sizeof(bytes));
        // Moves to the start position, which must succeed for the second skip to mean anything.
        // From 4, the largest int32 would overflow if added to the offset, and it must be refused
        // like 7.
        ASSERT_TRUE(buffer.skip(c.start));
        EXPECT_EQ(buffer.skip(c.n), c.ok);
        EXPECT_EQ(buffer.offset(), c.ok ? c.start + c.n : c.start);
    }
}

TEST(ParserBufferTest, Constructor_WhenDataNullOrSizeNegative_IsEmpty) {
    const uint8_t bytes[8] = {};
    ParserBuffer none(nullptr, 64);
    EXPECT_EQ(none.size(), 0);
    EXPECT_FALSE(none.skip(1));
    ParserBuffer negative(bytes, -8);
    EXPECT_EQ(negative.size(), 0);
    // A marker value that shows a failed read writes nothing.
    int32_t word = 77;
    EXPECT_FALSE(negative.readInt32(&word));
    EXPECT_EQ(word, 77);
}

TEST(ParserBufferTest, ReadInt32_ReadsWholeWordsOnly) {
    const int32_t words[2] = {-7, 0x01020304};
    // Seven of the eight bytes: one whole word and three bytes of the next, so the second read has
    // to fail with the offset still at 4.
    ParserBuffer buffer(words, 7);
    int32_t word = 0;
    EXPECT_TRUE(buffer.readInt32(&word));
    EXPECT_EQ(word, -7);
    EXPECT_FALSE(buffer.readInt32(&word));
    EXPECT_EQ(word, -7);
    EXPECT_EQ(buffer.offset(), 4);
}

}  // namespace
}  // namespace nuvora
