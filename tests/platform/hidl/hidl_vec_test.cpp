/*
 * Checks which hidl_vec operations share the caller's array and which copy it, and how a Return
 * tells a delivered value from a failed call.
 */
#include "platform/hidl/hidl_vec.h"

#include <gtest/gtest.h>

#include "platform/hidl/Return.h"

namespace android {
namespace hardware {
namespace {

TEST(HidlVecTest, SetToExternal_RefersWithoutCopyAndCopiesOwnTheirElements) {
    uint8_t bytes[] = {1, 2, 3};
    hidl_vec<uint8_t> external;
    external.setToExternal(bytes, sizeof(bytes));
    EXPECT_EQ(bytes, external.data());
    bytes[1] = 9;
    EXPECT_EQ(9, external[1]);

    hidl_vec<uint8_t> copy = external;
    EXPECT_NE(bytes, copy.data());
    bytes[1] = 5;
    // The copy was taken while the element was 9, so the later write of 5 shows only through the
    // external vector.
    EXPECT_EQ(9, copy[1]);

    // Resizing an external vector copies into storage of its own; the caller's bytes stay.
    external.resize(5);
    EXPECT_NE(bytes, external.data());
    // The live bytes {1, 5, 3} are copied and the two added elements are zero.
    EXPECT_EQ((hidl_vec<uint8_t>{1, 5, 3, 0, 0}), external);
    EXPECT_EQ(5, bytes[1]);
}

TEST(ReturnTest, Value_WhenCallFailed_IsDefaultAndStatusTellsWhy) {
    Return<int32_t> ok = 7;
    EXPECT_TRUE(ok.isOk());
    EXPECT_EQ(7, static_cast<int32_t>(ok));
    Return<int32_t> dead = Status::fromStatusT(DEAD_OBJECT);
    EXPECT_FALSE(dead.isOk());
    EXPECT_TRUE(dead.isDeadObject());
    EXPECT_EQ(3, dead.withDefault(3));
    EXPECT_EQ(0, static_cast<int32_t>(dead));
    Return<void> rejected = Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_FALSE(rejected.isOk());
    // Both failures make isOk false; isDeadObject is what tells a lost peer from a refused
    // argument.
    EXPECT_FALSE(rejected.isDeadObject());
    EXPECT_NE(std::string::npos, rejected.description().find("EX_ILLEGAL_ARGUMENT"));
}

}  // namespace
}  // namespace hardware
}  // namespace android
