/*
 * Checks that an effect commits a well-formed buffer of parameter entries to the shared store and
 * refuses a malformed one whole. A buffer holds a leading word, an entry count and then, per
 * entry, a device, a parameter id, a value count and the values. Tests write through an effect and
 * read back through StoreProbe, comparing store versions with one taken just before the write.
 */
#include "core/command/NpeEffect.h"

#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/command/SetParamCommand.h"
#include "tests/core/command/StoreProbe.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using ::testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::StoreProbe;

// Ids as they stand in a buffer word. The device texts below show them in hex, 6e6f6564 for DEON
// and 6d6f64 for DOM.
const int32_t kDeon = getNpeParameterId(DEON);
const int32_t kDom = getNpeParameterId(DOM);
const char kRejected[] = "E sendSharedStore() Invalid data for setting parameter values.";

class NpeEffectTest : public ::testing::Test {
  protected:
    NpeEffect effect{0, android::String16("SvService")};
};

// Each test writes its own devices, since the store lives for the whole process.
TEST_F(NpeEffectTest, Execute_ThenGetStoredParams_ReturnsEveryEntryLaterOneWinning) {
    const std::vector<int32_t> matrix = {1, 0, 0, 11, 12, 13, 14};
    const std::vector<int32_t> orientation = {0};
    SetParamCommand command(0x40000000);
    command.setDeviceId(0x2001);
    command.add(DEON, 1);
    // The two vectors become one value list, the seven matrix values followed by the orientation.
    command.add(DOM, {&matrix, &orientation});
    command.setDeviceId(0x2002);
    command.add(DEON, 0);
    command.setDeviceId(0x2001);
    command.add(DEON, 0);

    int32_t v = StoreProbe::version();
    // The result is -22 although the entries reach the store, so only the reads below prove the
    // write.
    EXPECT_EQ(command.execute(effect), -22);

    android::KeyedVector<uint32_t, NpeParamCache*> out;
    // v goes in with the version from before the command and must come back as the current one.
    // The caches put into out are the caller's to delete.
    ASSERT_TRUE(NpeParamStore::getInstance().getStoredParams(&out, true, &v));
    for (size_t i = 0; i < out.size(); ++i) {
        delete out.valueAt(i);
    }
    EXPECT_EQ(v, StoreProbe::version());
    EXPECT_EQ(StoreProbe::device(0x2001), "6d6f64=[1,0,0,11,12,13,14,0] 6e6f6564=[0]");
    EXPECT_EQ(StoreProbe::device(0x2002), "6e6f6564=[0]");
}

// Every buffer starts with a complete entry for its own device and breaks later, so a partial
// write would show in the store.
TEST_F(NpeEffectTest, SendSharedStore_WhenMalformed_RejectsWholeBufferAndKeepsVersion) {
    const struct {
        const char* name;
        uint32_t device;
        std::vector<int32_t> tail;  // words after [0, N, device, DEON, 1, 1]
        int32_t announced;
        uint32_t cut;  // bytes removed from the end
    } cases[] = {
            {"second entry values cut", 0x3001, {0x3001, kDom, 3, 1, 2, 3}, 2, 2},
            {"more entries announced", 0x3002, {}, 2, 0},
            {"negative value count", 0x3003, {0x3003, kDom, -1, 1}, 2, 0},
            {"value count overflowing the byte length",
             0x3004,
             {0x3004, kDom, 0x40000001, 1},
             2,
             0},
            {"negative entry count", 0x3005, {}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The announced count is written whatever entries follow. In the overflow case 0x40000001
        // values of 4 bytes make 0x100000004 bytes, which 32 bits would cut to 4, exactly the one
        // value present.
        std::vector<int32_t> words = {0, c.announced, static_cast<int32_t>(c.device), kDeon, 1, 1};
        words.insert(words.end(), c.tail.begin(), c.tail.end());
        const int32_t before = StoreProbe::version();
        {
            LogCapture log;
            effect.sendSharedStore(words.data(),
                                   static_cast<uint32_t>(words.size() * sizeof(int32_t)) - c.cut);
            EXPECT_THAT(log.messages("NpeEffect"), ElementsAre(kRejected));
        }
        EXPECT_EQ(StoreProbe::version(), before);
        EXPECT_EQ(StoreProbe::device(c.device), "absent");
    }
}

// 0x80000000 is negative when taken as a signed 32-bit size. The words themselves form a valid
// one-entry buffer, so only the size can cause that refusal.
TEST_F(NpeEffectTest, SendSharedStore_WhenDataNullOrSizeBeyondParser_RejectsAsEmpty) {
    const std::vector<int32_t> words = {0, 1, 0x3101, kDeon, 1, 1};
    const struct {
        const char* name;
        const void* data;
        uint32_t size;
    } cases[] = {
            {"null with size", nullptr, 64},
            {"size above the signed range", words.data(), 0x80000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = StoreProbe::version();
        LogCapture log;
        effect.sendSharedStore(c.data, c.size);
        EXPECT_THAT(log.messages("NvrEffectParamParser"),
                    ElementsAre("E begin() failed to extract active device id",
                                "E validate() EFFECT_PARAM_SET_VALUES header is incorrect."));
        EXPECT_EQ(StoreProbe::version(), before);
    }
    EXPECT_EQ(StoreProbe::device(0x3101), "absent");
}

TEST_F(NpeEffectTest, SendSharedStore_WhenValid_CommitsOnceIgnoringTrailingBytes) {
    std::vector<int32_t> words = {0x40000000, 2, 0x3201, kDeon, 1, 1, 0x3201, kDom, 0, 77, 78};
    const int32_t before = StoreProbe::version();
    // 44 bytes less 1 leave 43, while the two entries end after nine words, or 36 bytes. DOM
    // announces 0 values, so 77 and 78 are not its own and it is stored as an empty list.
    effect.sendSharedStore(words.data(), static_cast<uint32_t>(words.size() * 4 - 1));
    EXPECT_EQ(StoreProbe::version(), before + 1);
    EXPECT_EQ(StoreProbe::device(0x3201), "6d6f64=[] 6e6f6564=[1]");

    // An empty set is still a commit.
    words = {0x40000000, 0};
    effect.sendSharedStore(words.data(), 8);
    EXPECT_EQ(StoreProbe::version(), before + 2);
}

TEST_F(NpeEffectTest, OtherOperations_AnswerFixedValues) {
    std::vector<int32_t> reply = {5, 6};
    EXPECT_EQ(effect.receive(3, reply), 0);
    EXPECT_THAT(reply, ElementsAre(5, 6));
    EXPECT_TRUE(effect.hasControl());
    EXPECT_EQ(effect.setEnabled(true), 0);
    EXPECT_EQ(effect.setEnabled(false), 0);
    EXPECT_TRUE(effect.hasControl());

    const std::vector<int32_t> words = {0, 1, 0x3301, kDeon, 1, 1};
    // As with execute(), -22 does not mean that nothing was written: the entry is in the store
    // afterwards.
    EXPECT_EQ(effect.send(7, words), -22);
    EXPECT_EQ(StoreProbe::device(0x3301), "6e6f6564=[1]");
}

}  // namespace
}  // namespace nuvora
