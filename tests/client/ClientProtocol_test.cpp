// The client's command and query buffers read back through the service's own decoder: what
// the library builds is what the service understands, field by field.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nms/client/Command.h>
#include <nms/client/Query.h>

#include "core/manager/NpeParamProtocol.h"

namespace nms_client_test {
namespace {

using ::android::NpeParamProtocol;
using nms::client::Command;
using nms::client::Query;
using ::testing::ElementsAre;

// Reads whole words only and drops a shorter rest: 9 bytes give two words. The index passed to
// readWord counts words, not bytes, and the loop condition keeps it inside the buffer.
std::vector<int32_t> wordsOf(const std::vector<uint8_t>& bytes) {
    std::vector<int32_t> out;
    for (size_t i = 0; 4 * (i + 1) <= bytes.size(); ++i) {
        int32_t w = 0;
        NpeParamProtocol::readWord(bytes.data(), bytes.size(), i, &w);
        out.push_back(w);
    }
    return out;
}

// Each command is decoded by the service's decoder and compared field by field, then its echo is
// compared with the words the case lists.
TEST(ClientProtocolTest, Commands_DecodeAsTheServiceReadsThem_AndEchoTheWrittenBackWords) {
    struct Case {
        const char* what;
        Command command;
        NpeParamProtocol::Command expected;
        // The words after the code word of the buffer every client receives once it ran.
        std::vector<int32_t> echo;
    };
    // The expected fields are code, value, profile, port, parameter and values; those a command
    // does not use are 0. In the echo, the short commands repeat their value, so selecting profile
    // 3 gives 3, 3. The parameter commands have a 0 there, followed by the words that were sent:
    // 0, 2, 110, 1, -2, 3.
    const std::vector<Case> cases = {
            {"on", Command::setEnabled(true), {0, 1, 0, 0, 0, {}}, {1, 1}},
            {"off", Command::setEnabled(false), {0, 0, 0, 0, 0, {}}, {0, 0}},
            {"select", Command::selectProfile(3), {10, 3, 0, 0, 0, {}}, {3, 3}},
            {"reset", Command::resetProfile(-1), {12, -1, 0, 0, 0, {}}, {-1, -1}},
            {"set",
             Command::setParameter(2, 110, {1, -2, 3}),
             {1, 0, 2, 0, 110, {1, -2, 3}},
             {0, 2, 110, 1, -2, 3}},
            {"set without values",
             Command::setParameter(0, 103, {}),
             {1, 0, 0, 0, 103, {}},
             {0, 0, 103}},
            {"set per port",
             Command::setPortParameter(1, 4, 108, {9}),
             {2, 0, 1, 4, 108, {9}},
             {0, 1, 4, 108, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NpeParamProtocol::Command decoded;
        ASSERT_EQ(NpeParamProtocol::Result::OK,
                  NpeParamProtocol::decodeCommand(c.command.bytes().data(),
                                                  c.command.bytes().size(), &decoded));
        EXPECT_EQ(c.expected.code, decoded.code);
        EXPECT_EQ(c.command.code(), decoded.code);
        EXPECT_EQ(c.expected.value, decoded.value);
        EXPECT_EQ(c.expected.profile, decoded.profile);
        EXPECT_EQ(c.expected.port, decoded.port);
        EXPECT_EQ(c.expected.parameter, decoded.parameter);
        EXPECT_EQ(c.expected.values, decoded.values);
        // Same code word, then the words as the service leaves them.
        ASSERT_EQ(c.command.bytes().size(), c.command.echo().size());
        EXPECT_EQ(std::vector<uint8_t>(c.command.bytes().begin(), c.command.bytes().begin() + 4),
                  std::vector<uint8_t>(c.command.echo().begin(), c.command.echo().begin() + 4));
        std::vector<int32_t> echo = wordsOf(c.command.echo());
        // The code word was compared as raw bytes just above, so it is removed to leave the words
        // the case lists.
        echo.erase(echo.begin());
        EXPECT_EQ(c.echo, echo);
    }
}

// The reply comes back in a buffer of the query's size, so a query has to be built long enough for
// the values it asks for. Both the decoded fields and that size are checked.
TEST(ClientProtocolTest, Queries_DecodeAsTheServiceReadsThem_WithRoomForTheReply) {
    struct Case {
        const char* what;
        Query query;
        NpeParamProtocol::Query expected;
        size_t bytes;
    };
    // The expected fields are code, parameter, profile and port, then the buffer size. With 4
    // bytes to a value, 20 values need 80 bytes and 32 need 128. A single value would fit in 4,
    // but the request itself is longer, so the buffer stays at 12.
    const std::vector<Case> cases = {
            {"on", Query::enabled(), {0, 0, 0, 0}, 4},
            {"profiles", Query::profileCount(), {3, 0, 0, 0}, 4},
            {"selected", Query::selectedProfile(), {10, 0, 0, 0}, 4},
            {"modified", Query::profileModified(4), {11, 0, 4, 0}, 8},
            {"mono", Query::monoSpeaker(), {13, 0, 0, 0}, 4},
            {"parameter", Query::parameter(110, 2, 20), {1, 110, 2, 0}, 80},
            {"one value", Query::parameter(107, 0, 1), {1, 107, 0, 0}, 12},
            {"per port", Query::portParameter(108, 15, 6, 32), {2, 108, 15, 6}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.query.valid());
        NpeParamProtocol::Query decoded;
        ASSERT_EQ(NpeParamProtocol::Result::OK,
                  NpeParamProtocol::decodeQuery(c.query.bytes().data(), c.query.bytes().size(),
                                                &decoded));
        EXPECT_EQ(c.expected.code, decoded.code);
        EXPECT_EQ(c.expected.parameter, decoded.parameter);
        EXPECT_EQ(c.expected.profile, decoded.profile);
        EXPECT_EQ(c.expected.port, decoded.port);
        EXPECT_EQ(c.bytes, c.query.bytes().size());
    }
    // Four bits each for profile and port: beyond, the query cannot say what is meant.
    EXPECT_FALSE(Query::portParameter(108, 16, 0, 1).valid());
    EXPECT_FALSE(Query::portParameter(108, 0, 16, 1).valid());
    // A negative number has to be refused as well: the low four bits of -1 are all ones and would
    // read as profile 15, which the last case of the table uses as a valid one.
    EXPECT_FALSE(Query::portParameter(108, -1, 0, 1).valid());
}

// The reply has 9 bytes. Word 1 is bytes 4 to 7, all 0xFF, which is -1 as a signed number. Word 2
// would need bytes 8 to 11, of which only the first is there, so it is refused and not filled up.
// An empty reply has no word 0 either.
TEST(ClientProtocolTest, ReplyWord_ReadsOnlyInsideTheReply) {
    const std::vector<uint8_t> reply = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9};
    int32_t word = 0;
    EXPECT_TRUE(Query::replyWord(reply, 1, &word));
    EXPECT_EQ(-1, word);
    EXPECT_FALSE(Query::replyWord(reply, 2, &word));
    EXPECT_FALSE(Query::replyWord({}, 0, &word));
}

}  // namespace
}  // namespace nms_client_test
