/*
 * Checks the bytes a parcel writes and the limits it keeps when it reads. Tests move raw bytes in
 * and out through two helpers, so they can compare the layout exactly and hand a reader truncated
 * or oversized input. Items are read back in the order they were written, and a read that would
 * pass the end must return BAD_VALUE.
 */
#include "platform/hidl/Parcel.h"

#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {
namespace {

// Tests pass temporary vectors and read the parcel after these are gone, so they depend on
// setData() keeping its own copy.
Parcel parcelOf(const std::vector<uint8_t>& bytes) {
    Parcel parcel;
    parcel.setData(bytes.data(), bytes.size());
    return parcel;
}

std::vector<uint8_t> contentOf(const Parcel& parcel) {
    return std::vector<uint8_t>(parcel.data(), parcel.data() + parcel.dataSize());
}

TEST(ParcelTest, Write_WhenItemsOfEveryKind_LaysThemOutLittleEndianPaddedToFour) {
    Parcel parcel;
    ASSERT_EQ(OK, parcel.writeInt32(-2));
    ASSERT_EQ(OK, parcel.writeBool(true));
    ASSERT_EQ(OK, parcel.writeInt64(0x0102030405060708ll));
    const uint8_t bytes[] = {0xA, 0xB, 0xC, 0xD, 0xE};
    ASSERT_EQ(OK, parcel.writeBytes(bytes, sizeof(bytes)));
    ASSERT_EQ(OK, parcel.writeString("abc"));
    // -2 becomes FE FF FF FF, the bool fills a word, and the int64 starts with its lowest byte.
    // The five raw bytes get three zeros to reach 8. The string is its length 3, without the
    // terminator, then "abc" and a zero: 32 bytes in all.
    EXPECT_EQ((std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 1, 0,   0,   0,   8,   7,   6,
                                    5,    4,    3,    2,    1, 0xA, 0xB, 0xC, 0xD, 0xE, 0,
                                    0,    0,    3,    0,    0, 0,   'a', 'b', 'c', 0}),
              contentOf(parcel));

    Parcel reader = parcelOf(contentOf(parcel));
    int32_t word;
    bool flag;
    int64_t wide;
    const void* raw;
    hidl_string text;
    ASSERT_EQ(OK, reader.readInt32(&word));
    ASSERT_EQ(OK, reader.readBool(&flag));
    ASSERT_EQ(OK, reader.readInt64(&wide));
    ASSERT_EQ(OK, reader.readBytes(sizeof(bytes), &raw));
    ASSERT_EQ(OK, reader.readString(&text));
    EXPECT_EQ(-2, word);
    EXPECT_TRUE(flag);
    EXPECT_EQ(0x0102030405060708ll, wide);
    EXPECT_EQ(0, memcmp(bytes, raw, sizeof(bytes)));
    EXPECT_EQ(hidl_string("abc"), text);
    // Nothing is left, so the reads skipped the padding as well.
    EXPECT_EQ(0u, reader.dataAvail());
}

TEST(ParcelTest, Read_WhenItemRunsPastTheEnd_FailsWithoutReadingIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<status_t(Parcel&)> read;
    } cases[] = {
            {"word from 3 bytes",
             {1, 2, 3},
             [](Parcel& p) {
                 int32_t v;
                 return p.readInt32(&v);
             }},
            {"int64 from 7 bytes",
             {1, 2, 3, 4, 5, 6, 7},
             [](Parcel& p) {
                 int64_t v;
                 return p.readInt64(&v);
             }},
            {"bytes whose padding is missing",
             {1, 2, 3, 4, 5},
             [](Parcel& p) {
                 const void* v;
                 // Five bytes take up 8 with their padding, and only 5 are there.
                 return p.readBytes(5, &v);
             }},
            {"bytes of SIZE_MAX",
             {1, 2, 3, 4},
             [](Parcel& p) {
                 const void* v;
                 // Rounding SIZE_MAX up to a multiple of four wraps to 0, a size that would seem
                 // to fit.
                 return p.readBytes(SIZE_MAX, &v);
             }},
            {"string longer than the rest",
             {9, 0, 0, 0, 'a', 'b', 'c', 0},
             [](Parcel& p) {
                 hidl_string v;
                 // The length says 9 while 4 bytes follow it.
                 return p.readString(&v);
             }},
            {"string of 2^32 - 1",
             {0xFF, 0xFF, 0xFF, 0xFF},
             [](Parcel& p) {
                 hidl_string v;
                 // Adding one for the terminator wraps this length to 0 in 32 bits.
                 return p.readString(&v);
             }},
            {"count whose elements cannot fit",
             {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
             [](Parcel& p) {
                 uint32_t v;
                 // Three elements of 4 bytes need 12, and 8 are left after the count.
                 return p.readCount(4, &v);
             }},
            {"count whose byte size overflows 32 bits",
             {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
             [](Parcel& p) {
                 uint32_t v;
                 return p.readCount(8, &v);
             }},
            {"interface without a connection",
             {5, 0, 0, 0},
             [](Parcel& p) {
                 sp<IBase> v;
                 // A handle other than 0 needs a connection to be resolved; 0 stands for a null
                 // object and is read without one below.
                 return p.readInterface(nullptr, &v);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel parcel = parcelOf(c.bytes);
        EXPECT_EQ(BAD_VALUE, c.read(parcel));
    }
    // The limits themselves are fine.
    Parcel exact = parcelOf({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    uint32_t count;
    EXPECT_EQ(OK, exact.readCount(4, &count));
    EXPECT_EQ(2u, count);
    Parcel null = parcelOf({0, 0, 0, 0});
    sp<IBase> object;
    EXPECT_EQ(OK, null.readInterface(nullptr, &object));
    EXPECT_EQ(nullptr, object);
}

TEST(ParcelTest, EnforceInterface_WhenDescriptorDiffersOrIsCut_IsFalse) {
    Parcel written;
    written.writeInterfaceToken("a.b@1.0::IFoo");
    std::vector<uint8_t> token = contentOf(written);
    EXPECT_TRUE(parcelOf(token).enforceInterface("a.b@1.0::IFoo"));
    // A shorter prefix, a longer name, an empty one and one of equal length: neither a prefix
    // match nor a length comparison is enough.
    for (const char* other : {"a.b@1.0::IFo", "a.b@1.0::IFoo2", "", "a.b@1.0::IBar"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(parcelOf(token).enforceInterface(other));
    }
    // Takes off the last word, so the length written at the front promises more than is there.
    token.resize(token.size() - 4);
    EXPECT_FALSE(parcelOf(token).enforceInterface("a.b@1.0::IFoo"));
    EXPECT_FALSE(parcelOf({}).enforceInterface("a.b@1.0::IFoo"));
}

}  // namespace
}  // namespace hardware
}  // namespace android
