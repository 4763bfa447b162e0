/*
 * Feeds encoded frames to a reader and checks the frames that come out, the headers it refuses and
 * the way readers with a common budget stall and resume. The caller asks space() for room, copies
 * in no more than that and hands the count to commit(), which appends each finished frame to a
 * vector. A finished frame keeps its share of the budget until it is destroyed, so clearing the
 * vector is what lets a stalled reader go on.
 */
#include "platform/hidl/FrameReader.h"

#include <string.h>

#include <vector>

#include <gtest/gtest.h>

namespace android {
namespace hardware {
namespace {

// Builds a header and payloadSize bytes that count up from fill and wrap at 256. A header can
// announce a size other than that of the payload that follows; UINT32_MAX stands for "the real
// size" and so cannot be announced itself. The handle is 3 in every frame, which the tests check.
std::vector<uint8_t> frameBytes(uint32_t kind, uint32_t sequence, uint32_t payloadSize,
                                uint8_t fill, uint32_t announced = UINT32_MAX) {
    uint8_t header[FrameHeader::kSize];
    FrameHeader{announced == UINT32_MAX ? payloadSize : announced, kind, sequence, 3, 4, 0, 0, 0}
            .encode(header);
    std::vector<uint8_t> bytes(header, header + sizeof(header));
    for (uint32_t i = 0; i < payloadSize; ++i) {
        bytes.push_back(static_cast<uint8_t>(fill + i));
    }
    return bytes;
}

// Feeds bytes in steps of at most step bytes, as the socket might deliver them.
status_t feed(FrameReader* reader, const std::vector<uint8_t>& bytes, size_t step,
              std::vector<std::unique_ptr<FrameReader::Frame>>* frames) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        size_t room;
        uint8_t* space = reader->space(&room);
        EXPECT_GT(room, 0u);
        // The reader may offer less room than a step, so a step can take several rounds of space()
        // and commit().
        size_t count = std::min({room, step, bytes.size() - offset});
        memcpy(space, bytes.data() + offset, count);
        offset += count;
        status_t status = reader->commit(count, frames);
        // Stops at the first failure; the rest of the bytes is not fed.
        if (status != OK) {
            return status;
        }
    }
    return OK;
}

TEST(FrameReaderTest, Commit_WhateverTheChunkSize_YieldsTheSameFrames) {
    std::vector<uint8_t> stream = frameBytes(FrameHeader::CALL, 1, 5, 10);
    for (auto part :
         {frameBytes(FrameHeader::REPLY, 2, 0, 0), frameBytes(FrameHeader::CALL, 3, 40000, 7),
          frameBytes(FrameHeader::RELEASE, 4, 4, 1)}) {
        stream.insert(stream.end(), part.begin(), part.end());
    }
    // A step of 1 cuts headers as well as payloads, while the last step offers the whole stream at
    // once, with several frames in it.
    for (size_t step : {size_t{1}, size_t{7}, size_t{24}, size_t{4096}, stream.size()}) {
        SCOPED_TRACE(step);
        FrameReader reader;
        std::vector<std::unique_ptr<FrameReader::Frame>> frames;
        ASSERT_EQ(OK, feed(&reader, stream, step, &frames));
        ASSERT_EQ(4u, frames.size());
        EXPECT_FALSE(reader.midFrame());
        uint32_t sizes[] = {5, 0, 40000, 4};
        uint8_t fills[] = {10, 0, 7, 1};
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(i + 1, frames[i]->header.sequence);
            EXPECT_EQ(3u, frames[i]->header.handle);
            ASSERT_EQ(sizes[i], frames[i]->payload.dataSize());
            // Samples every 997th byte. The expected value wraps as in frameBytes: with fill 7,
            // byte 997 is 1004 modulo 256, which is 236.
            for (uint32_t b = 0; b < sizes[i]; b += 997) {
                EXPECT_EQ(static_cast<uint8_t>(fills[i] + b), frames[i]->payload.data()[b]);
            }
        }
    }
}

TEST(FrameReaderTest, Commit_WhenHeaderCannotBeRight_Fails) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
            {"payload above the limit",
             frameBytes(FrameHeader::CALL, 1, 0, 0, FrameHeader::kMaxPayload + 1)},
            {"payload of 2^32 - 1", frameBytes(FrameHeader::CALL, 1, 0, 0, UINT32_MAX - 1)},
            {"kind 0", frameBytes(0, 1, 0, 0)},
            {"kind 4", frameBytes(4, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        std::vector<std::unique_ptr<FrameReader::Frame>> frames;
        // The bytes are a header alone, so the refusal cannot depend on any payload arriving.
        EXPECT_EQ(BAD_VALUE, feed(&reader, c.bytes, c.bytes.size(), &frames));
        EXPECT_TRUE(frames.empty());
    }
    // A payload of exactly the limit is taken, and waits for its bytes; its buffer is not made
    // from the announced size but grows as the bytes arrive.
    FrameReader reader;
    std::vector<std::unique_ptr<FrameReader::Frame>> frames;
    std::vector<uint8_t> header = frameBytes(FrameHeader::CALL, 1, 0, 0, FrameHeader::kMaxPayload);
    EXPECT_EQ(OK, feed(&reader, header, header.size(), &frames));
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(reader.midFrame());
    size_t room;
    reader.space(&room);
    EXPECT_GT(room, 0u);
    EXPECT_LE(room, 64u * 1024);
}

TEST(FrameReaderTest, Budget_WhenAFrameDoesNotFit_StallsUntilAnotherFrameIsServed) {
    // Room for one frame of 60 KiB but not for two, which need over 120 KiB.
    InputBudget budget(100 * 1024);
    FrameReader first(&budget);
    FrameReader second(&budget);
    std::vector<std::unique_ptr<FrameReader::Frame>> frames;
    std::vector<uint8_t> big = frameBytes(FrameHeader::CALL, 1, 60 * 1024, 5);
    // The first frame arrives whole; its bytes are held until it is destroyed.
    ASSERT_EQ(OK, feed(&first, big, big.size(), &frames));
    ASSERT_EQ(1u, frames.size());
    EXPECT_GT(budget.used(), 60u * 1024);
    // The second one's header and first bytes arrive: it cannot reserve its size.
    std::vector<uint8_t> start(big.begin(), big.begin() + 1000);
    // A stall is no error: commit() still returns OK. The next space() returns null, so feed()
    // must not be called again until resume() has succeeded.
    ASSERT_EQ(OK, feed(&second, start, start.size(), &frames));
    EXPECT_TRUE(second.stalled());
    size_t room;
    EXPECT_EQ(nullptr, second.space(&room));
    EXPECT_FALSE(second.resume());
    // A reader that waits for its reply takes budget all the same.
    second.setForced(true);
    // The reservation is made here, not in setForced(), and it stands after the flag is cleared:
    // the reader is no longer stalled.
    EXPECT_TRUE(second.resume());
    second.setForced(false);
    EXPECT_FALSE(second.stalled());
    std::vector<uint8_t> rest(big.begin() + 1000, big.end());
    // The first 1000 bytes were kept through the stall, so only the remainder is fed.
    ASSERT_EQ(OK, feed(&second, rest, rest.size(), &frames));
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(big.size() - FrameHeader::kSize, frames[1]->payload.dataSize());
    // Destroying both frames gives back everything, including what was taken beyond the limit.
    frames.clear();
    EXPECT_EQ(0u, budget.used());

    // Unforced, the stalled frame goes on once the first is served.
    ASSERT_EQ(OK, feed(&first, big, big.size(), &frames));
    ASSERT_EQ(OK, feed(&second, start, start.size(), &frames));
    EXPECT_TRUE(second.stalled());
    frames.clear();
    EXPECT_TRUE(second.resume());
    ASSERT_EQ(OK, feed(&second, rest, rest.size(), &frames));
    EXPECT_EQ(1u, frames.size());
}

}  // namespace
}  // namespace hardware
}  // namespace android
