// The generator's marshalling of every type kind, on a package that uses them all.
#include <test/rich/1.0/IRich.h>
#include <test/rich/1.0/hwtypes.h>

#include <gtest/gtest.h>

namespace {

using ::android::OK;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using namespace ::test::rich::V1_0;

Outer sample() {
    Outer outer;
    outer.flag = true;
    outer.tiny = -5;
    outer.big = 0xFEDCBA9876543210ull;
    outer.ratio = 0.25f;
    outer.precise = -1e300;
    outer.wide = Wide::LOWEST;
    outer.inners.resize(2);
    outer.inners[0].name = "first";
    outer.inners[0].shorts = {-1, 32767, 0};
    outer.inners[0].small = Small::THIRD;
    outer.inners[1].name = hidl_string("a\0b", 3);
    outer.blobs = {{}, {1}, {1, 2, 3, 4, 5}};
    outer.names = {"", "xyz"};
    outer.words = {-1, 0x12345678, 0};
    outer.levels = {0.5f, -3.25f};
    return outer;
}

std::vector<uint8_t> encoded(const Outer& outer) {
    Parcel parcel;
    EXPECT_EQ(OK, writeEmbeddedToParcel(outer, parcel));
    return std::vector<uint8_t>(parcel.data(), parcel.data() + parcel.dataSize());
}

TEST(HidlGenTest, Struct_WhenWrittenAndRead_ComesBackEqual) {
    Outer outer = sample();
    std::vector<uint8_t> bytes = encoded(outer);
    EXPECT_EQ(0u, bytes.size() % 4);
    Parcel parcel;
    parcel.setData(bytes.data(), bytes.size());
    Outer copy;
    ASSERT_EQ(OK, readEmbeddedFromParcel(parcel, &copy));
    EXPECT_EQ(0u, parcel.dataAvail());
    EXPECT_TRUE(outer == copy);
    EXPECT_EQ(static_cast<uint8_t>(201), static_cast<uint8_t>(copy.inners[0].small));
}

// Vectors of 32-bit words are read without a copy: they refer to the parcel's bytes, which hold
// them as memory does on this host, so a reply of many value lists allocates none of them.
TEST(HidlGenTest, WordVectors_WhenRead_ReferToTheParcelsBytes) {
    const Outer outer = sample();
    std::vector<uint8_t> bytes = encoded(outer);
    Parcel parcel;
    parcel.setData(bytes.data(), bytes.size());
    Outer copy;
    ASSERT_EQ(OK, readEmbeddedFromParcel(parcel, &copy));
    const auto inside = [&](const void* p) {
        const uint8_t* at = static_cast<const uint8_t*>(p);
        return at >= parcel.data() && at < parcel.data() + parcel.dataSize();
    };
    EXPECT_TRUE(inside(copy.words.data()));
    EXPECT_TRUE(inside(copy.levels.data()));
    EXPECT_EQ(outer.words, copy.words);
    EXPECT_EQ(outer.levels, copy.levels);
    // A copy of the struct owns its words and outlives the parcel.
    const Outer kept = copy;
    parcel.clear();
    EXPECT_FALSE(inside(kept.words.data()));
    EXPECT_TRUE(outer == kept);
}

TEST(HidlGenTest, Struct_WhenCutAnywhere_FailsToRead) {
    std::vector<uint8_t> bytes = encoded(sample());
    for (size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        Parcel parcel;
        parcel.setData(bytes.data(), size);
        Outer copy;
        EXPECT_NE(OK, readEmbeddedFromParcel(parcel, &copy));
    }
}

TEST(HidlGenTest, Interface_HasTheMappingOfItsMethods) {
    // Several results, or one that is not a scalar, come through a callback; one interface or
    // scalar result is the return value.
    static_assert(
            std::is_same<decltype(&IRich::echo), ::android::hardware::Return<void> (IRich::*)(
                                                         const Outer&, IRich::echo_cb)>::value);
    static_assert(std::is_same<decltype(&IRich::same),
                               ::android::hardware::Return<::android::sp<IRich>> (IRich::*)(
                                       const ::android::sp<IRich>&)>::value);
    EXPECT_STREQ("test.rich@1.0::IRich", IRich::descriptor);
}

}  // namespace
