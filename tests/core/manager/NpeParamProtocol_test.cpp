/*
 * Pins down how NpeParamProtocol turns raw bytes into commands and queries, and how it writes
 * words back into a reply. The tests share no state: each one builds its input with buffer(),
 * often trims it with exact() to a chosen size, decodes it and compares the fields. Two rules run
 * through them: a buffer that is too short is reported together with the size it needed, and a
 * write that does not fit leaves the reply as it was.
 */
#include "core/manager/NpeParamProtocol.h"

#include <string.h>

#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace android {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Result = NpeParamProtocol::Result;

// Builds a buffer from a code and the int32 words after the code word.
std::vector<uint8_t> buffer(uint8_t code, std::vector<int32_t> words = {}) {
    // The vector starts zero-filled, so bytes 0 to 2 of the code word stay 0. The words after it
    // are copied in host byte order, unlike the code, which sits in the last byte of its word.
    std::vector<uint8_t> out(4 + 4 * words.size());
    out[3] = code;
    if (!words.empty()) {
        memcpy(out.data() + 4, words.data(), 4 * words.size());
    }
    return out;
}

// Copies into a heap block of exactly size bytes, so that ASan reports any read past it.
std::unique_ptr<uint8_t[]> exact(const std::vector<uint8_t>& bytes, size_t size) {
    // A size of 0 still gets a one-byte block, so the empty case reaches the decoder with a
    // non-null pointer and length 0. The null pointer is tested separately.
    std::unique_ptr<uint8_t[]> out(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) {
        // The caller must keep size at or below bytes.size(), otherwise this copy itself would
        // read past the source.
        memcpy(out.get(), bytes.data(), size);
    }
    return out;
}

TEST(NpeParamProtocolTest, ReadCode_WhenFirstBytesNotZero_MatchesNoCode) {
    const struct {
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t code;
    } cases[] = {
            {{0, 0, 0, 1}, true, 1},  {{0, 0, 0, 0xFF}, true, 0xFF},
            {{1, 0, 0, 0}, false, 0},  // code 1 in byte 0
            {{0, 1, 0, 0}, false, 0}, {{0, 0, 1, 0}, false, 0},
            {{0, 0, 0}, false, 0},  // shorter than a word
            {{}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        uint32_t code = 1234;
        auto data = exact(c.bytes, c.bytes.size());
        EXPECT_EQ(c.ok, NpeParamProtocol::readCode(data.get(), c.bytes.size(), &code));
        if (c.ok) {
            EXPECT_EQ(c.code, code);
        }
    }
    uint32_t code;
    EXPECT_FALSE(NpeParamProtocol::readCode(nullptr, 4, &code));
}

TEST(NpeParamProtocolTest, DecodeCommand_WhenComplete_ReadsTheFixedWordsAndValues) {
    NpeParamProtocol::Command c;
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeCommand(buffer(0, {0, 1}).data(), 12, &c));
    EXPECT_EQ(0u, c.code);
    EXPECT_EQ(1, c.value);

    // The first word, 99, must be skipped: it differs from the expected profile 3 and parameter
    // 103, so a decoder that is off by one word fails here.
    auto b = buffer(1, {99, 3, 103, 7, -8});
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeCommand(b.data(), b.size(), &c));
    EXPECT_EQ(1u, c.code);
    EXPECT_EQ(3, c.profile);
    EXPECT_EQ(103, c.parameter);
    EXPECT_THAT(c.values, ElementsAre(7, -8));

    b = buffer(2, {99, 1, 4, 108, 10});
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeCommand(b.data(), b.size(), &c));
    EXPECT_EQ(2u, c.code);
    EXPECT_EQ(1, c.profile);
    EXPECT_EQ(4, c.port);
    EXPECT_EQ(108, c.parameter);
    // The same Command is decoded into again, so the values must be replaced and not appended: the
    // 7 and -8 of the previous decode have to be gone.
    EXPECT_THAT(c.values, ElementsAre(10));

    for (uint8_t code : {10, 12}) {
        b = buffer(code, {0, 42});
        ASSERT_EQ(Result::OK, NpeParamProtocol::decodeCommand(b.data(), b.size(), &c));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(42, c.value);
    }
}

TEST(NpeParamProtocolTest, DecodeCommand_WhenNoOrPartialValueWords_CountsWholeWordsOnly) {
    // Code 1 with no value words at all, and with 1..3 stray bytes after the fixed words.
    std::vector<uint8_t> b = buffer(1, {0, 0, 103, 0x01020304});
    NpeParamProtocol::Command c;
    // Code 1 needs 4 + 3 * 4 = 16 bytes before its values, so sizes 16 to 19 leave 0 to 3 bytes,
    // which is less than one value word. Size 20 completes the first value.
    for (size_t size = 16; size < 20; ++size) {
        SCOPED_TRACE(size);
        auto data = exact(b, size);
        ASSERT_EQ(Result::OK, NpeParamProtocol::decodeCommand(data.get(), size, &c));
        EXPECT_THAT(c.values, IsEmpty());
    }
    auto data = exact(b, 20);
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeCommand(data.get(), 20, &c));
    EXPECT_THAT(c.values, ElementsAre(0x01020304));
}

TEST(NpeParamProtocolTest, DecodeCommand_WhenShorterThanItsFixedWords_IsTruncated) {
    const struct {
        uint8_t code;
        size_t needed;
    } cases[] = {{0, 12}, {1, 16}, {2, 20}, {10, 12}, {12, 12}};
    // The needed sizes are the code word plus the fixed words: 4 + 2 * 4 = 12 for codes 0, 10 and
    // 12, 4 + 3 * 4 = 16 for code 1 and 4 + 4 * 4 = 20 for code 2. Sizes start at 4 because
    // without a whole code word the result is UNKNOWN_CODE instead.
    for (const auto& c : cases) {
        const std::vector<uint8_t> full = buffer(c.code, {1, 2, 3, 4});
        for (size_t size = 4; size < c.needed; ++size) {
            SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " size " << size);
            auto data = exact(full, size);
            NpeParamProtocol::Command command;
            size_t needed = 0;
            EXPECT_EQ(Result::TRUNCATED,
                      NpeParamProtocol::decodeCommand(data.get(), size, &command, &needed));
            // The code is filled in even when the rest is missing.
            EXPECT_EQ(c.code, command.code);
            EXPECT_EQ(c.needed, needed);
        }
    }
}

TEST(NpeParamProtocolTest, DecodeCommand_WhenCodeNotInTable_IsUnknown) {
    // Codes 3, 11 and 13 are valid for decodeQuery, so this also shows that commands and queries
    // have separate code tables.
    for (uint8_t code : {3, 4, 9, 11, 13, 255}) {
        SCOPED_TRACE(int(code));
        auto b = buffer(code, {1, 2, 3, 4, 5});
        NpeParamProtocol::Command c;
        EXPECT_EQ(Result::UNKNOWN_CODE, NpeParamProtocol::decodeCommand(b.data(), b.size(), &c));
    }
    // Sixteen bytes would be enough for code 1, so the result depends on the position of the 1
    // alone and not on the length.
    std::vector<uint8_t> byte0 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    NpeParamProtocol::Command c;
    EXPECT_EQ(Result::UNKNOWN_CODE, NpeParamProtocol::decodeCommand(byte0.data(), 16, &c));
    EXPECT_EQ(Result::UNKNOWN_CODE, NpeParamProtocol::decodeCommand(nullptr, 0, &c));
}

TEST(NpeParamProtocolTest, DecodeQuery_ReadsEachCodesFields) {
    NpeParamProtocol::Query q;
    // A query names the parameter first and the profile second, the reverse of the command with
    // the same code.
    auto b = buffer(1, {110, 2});
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeQuery(b.data(), b.size(), &q));
    EXPECT_EQ(110, q.parameter);
    EXPECT_EQ(2, q.profile);

    // Byte 8 packs the profile (high four bits) and the port (low four bits); bytes 9..11 are
    // not part of the query and may be absent.
    b = buffer(2, {108, 0x7F7F7F13});
    // Nine bytes are the code word, the parameter word and the packed byte. On a little-endian
    // host that byte is 0x13, giving profile 1 and port 3.
    for (size_t size : {9u, 12u}) {
        SCOPED_TRACE(size);
        auto data = exact(b, size);
        ASSERT_EQ(Result::OK, NpeParamProtocol::decodeQuery(data.get(), size, &q));
        EXPECT_EQ(108, q.parameter);
        EXPECT_EQ(1, q.profile);
        EXPECT_EQ(3, q.port);
    }
    // Both halves are unsigned: 0xFF gives 15 and 15, not -1.
    b = buffer(2, {108, 0xFF});
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeQuery(b.data(), b.size(), &q));
    EXPECT_EQ(15, q.profile);
    EXPECT_EQ(15, q.port);

    b = buffer(11, {4});
    ASSERT_EQ(Result::OK, NpeParamProtocol::decodeQuery(b.data(), b.size(), &q));
    EXPECT_EQ(4, q.profile);

    for (uint8_t code : {0, 3, 10, 13}) {
        SCOPED_TRACE(int(code));
        auto data = exact(buffer(code), 4);
        ASSERT_EQ(Result::OK, NpeParamProtocol::decodeQuery(data.get(), 4, &q));
        EXPECT_EQ(code, q.code);
    }
}

TEST(NpeParamProtocolTest, DecodeQuery_WhenTruncatedOrUnknown_ReadsNothingPastTheBuffer) {
    const struct {
        uint8_t code;
        size_t needed;
    } truncated[] = {{1, 12}, {2, 9}, {11, 8}};
    // Code 1 needs two words after the code (12 bytes), code 2 one word and the packed byte (9),
    // and code 11 one word (8). The source has 12 bytes, so the largest size tried, 11, stays
    // inside it.
    for (const auto& c : truncated) {
        const std::vector<uint8_t> full = buffer(c.code, {1, 2});
        for (size_t size = 4; size < c.needed; ++size) {
            SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " size " << size);
            auto data = exact(full, size);
            NpeParamProtocol::Query q;
            size_t needed = 0;
            EXPECT_EQ(Result::TRUNCATED,
                      NpeParamProtocol::decodeQuery(data.get(), size, &q, &needed));
            EXPECT_EQ(c.needed, needed);
        }
    }
    // Code 12 is a valid command but not a query.
    for (uint8_t code : {4, 5, 6, 7, 8, 9, 12, 14, 200}) {
        SCOPED_TRACE(int(code));
        auto b = buffer(code, {1, 2});
        NpeParamProtocol::Query q;
        EXPECT_EQ(Result::UNKNOWN_CODE, NpeParamProtocol::decodeQuery(b.data(), b.size(), &q));
    }
}

TEST(NpeParamProtocolTest, WriteWordAndValues_WhenTheyDoNotFit_WriteNothing) {
    std::vector<uint8_t> reply(8, 0xAA);
    // The third argument is a word index, so index 1 covers bytes 4 to 7. It fits in 8 bytes but
    // not in the 7 of the next call, and the 0xAA filler shows that word 0 is left alone.
    EXPECT_TRUE(NpeParamProtocol::writeWord(reply.data(), 8, 1, 5));
    EXPECT_THAT(reply, ElementsAre(0xAA, 0xAA, 0xAA, 0xAA, 5, 0, 0, 0));
    EXPECT_FALSE(NpeParamProtocol::writeWord(reply.data(), 7, 1, 6));
    EXPECT_FALSE(NpeParamProtocol::writeWord(nullptr, 8, 0, 6));

    EXPECT_TRUE(NpeParamProtocol::writeValues(reply.data(), 8, {-1, 2}));
    EXPECT_THAT(reply, ElementsAre(0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0));
    std::vector<uint8_t> before = reply;
    // Three values need 12 bytes. The two that would fit must not be written either, so a reply is
    // complete or untouched.
    EXPECT_FALSE(NpeParamProtocol::writeValues(reply.data(), 8, {1, 2, 3}));
    EXPECT_THAT(reply, ElementsAreArray(before));
    // Nothing to write into an empty buffer counts as success, even with a null pointer.
    EXPECT_TRUE(NpeParamProtocol::writeValues(nullptr, 0, {}));

    int32_t value = 0;
    EXPECT_TRUE(NpeParamProtocol::readWord(reply.data(), 8, 1, &value));
    EXPECT_EQ(2, value);
    EXPECT_FALSE(NpeParamProtocol::readWord(reply.data(), 7, 1, &value));
}

}  // namespace
}  // namespace android
