/*
 * Checks a cache that maps parameter ids to lists of int32 values. The first tests work on Values,
 * the list inside a record, and the later ones on the cache, which creates or refills a record for
 * an id and keeps the ids sorted. Lists are mostly read back by copying them out, so the copying
 * get() is exercised along with set(). Status 0 means that a value was found, and the tests also
 * fix what happens to the caller's variables when none was.
 */
#include "paramstore/NpeParamCache.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "paramstore/NpeParameterId.h"

namespace nuvora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Sizes the result by count, then trims it to the number get() says it copied, so a get() that
// copies too little shows up as a short list. A negative count is taken as 0, since as a vector
// size it would become huge.
std::vector<int32_t> valuesOf(const NpeParamCache::Values& values) {
    std::vector<int32_t> out(values.count > 0 ? values.count : 0);
    // The arguments are evaluated before resize() runs, so get() writes while the vector still has
    // its full size.
    out.resize(values.get(out.data(), static_cast<int32_t>(out.size())));
    return out;
}

TEST(NpeParamCacheValuesTest, Set_WhenListsShrinkAndGrow_HoldsLatestList) {
    // The lengths 3, 1, 5, 0, 2, 6 make the list shrink, become empty, grow again within an
    // earlier size and twice pass the largest size so far.
    const std::vector<std::vector<int32_t>> steps = {{1, 2, 3}, {7},     {4, 5, 6, 7, 8},
                                                     {},        {9, 10}, {-1, -2, -3, -4, -5, -6}};
    NpeParamCache::Values values;
    EXPECT_EQ(values.count, 0);
    EXPECT_EQ(values.data, nullptr);
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step));
        values.set(step.data(), static_cast<int32_t>(step.size()));
        EXPECT_EQ(values.count, static_cast<int32_t>(step.size()));
        EXPECT_THAT(valuesOf(values), ElementsAreArray(step));
    }
}

TEST(NpeParamCacheValuesTest, Set_WhenCountNegativeOrSourceNull_StoresEmptyList) {
    const int32_t src[] = {1, 2, 3};
    NpeParamCache::Values values;
    // Filled before each bad call, so that a count of 0 can only come from that call clearing the
    // list and not from the initial state.
    values.set(src, 3);
    values.set(src, -4);
    EXPECT_EQ(values.count, 0);
    values.set(src, 3);
    values.set(nullptr, 3);
    EXPECT_EQ(values.count, 0);
}

TEST(NpeParamCacheValuesTest, Set_WhenSourceOverlapsItsOwnArray_KeepsTheValues) {
    const int32_t src[] = {1, 2, 3};
    NpeParamCache::Values values;
    values.set(src, 3);
    // The source lies inside the list's own array. set() has to read the values before it releases
    // or overwrites them, and {1, 2, 3} read from its second element must give {2, 3}.
    values.set(values.data + 1, 2);
    EXPECT_THAT(valuesOf(values), ElementsAre(2, 3));
}

TEST(NpeParamCacheValuesTest, Get_CopiesAtMostMaxValues) {
    const int32_t src[] = {1, 2, 3};
    NpeParamCache::Values values;
    values.set(src, 3);
    const struct {
        int32_t max;
        int32_t copied;
    } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        int32_t dst[5] = {0, 0, 0, 0, 0};
        EXPECT_EQ(values.get(dst, c.max), c.copied);
        // All five slots are checked, so those past the copied ones must still be 0. With a max of
        // 5 only 3 values exist and the last two slots stay untouched.
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(dst[i], i < c.copied ? src[i] : 0);
        }
    }
    EXPECT_EQ(values.get(nullptr, 3), 0);
}

TEST(NpeParamCacheTest, Set_CreatesUpdatedRecordAndReplacesList) {
    const NpeParameterId id = packNpeParameterId("DEON");
    NpeParamCache cache;
    EXPECT_EQ(cache.get(id), nullptr);

    const int32_t first[] = {1, 2, 3};
    EXPECT_EQ(cache.set(id, first, 3), 0);
    NpeParamCache::Cache* record = cache.get(id);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->updated);
    EXPECT_THAT(valuesOf(record->values), ElementsAre(1, 2, 3));

    const int32_t second[] = {7};
    cache.set(id, second, 1);
    // A second set() refills the existing record, so a pointer obtained before it still points to
    // the record and sees the new list.
    EXPECT_EQ(cache.get(id), record);
    EXPECT_EQ(cache.size(), 1u);

    int32_t dst[4] = {0, 0, 0, 0};
    // Goes in as the room in dst and comes back as the number of values copied, here 4 and then 1.
    int32_t n = 4;
    EXPECT_EQ(cache.get(id, dst, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_THAT(dst, ElementsAre(7, 0, 0, 0));
}

TEST(NpeParamCacheTest, Get_WhenAbsentOrEmpty_ReportsNotFoundAndDefaults) {
    const NpeParameterId present = packNpeParameterId("DOM");
    const NpeParameterId empty = packNpeParameterId("VCBF");
    const NpeParameterId absent = packNpeParameterId("IEID");
    NpeParamCache cache;
    const int32_t src[] = {42, 43};
    cache.set(present, src, 2);
    // Stores the id with no values. The single-value get() below treats it like an id that was
    // never stored.
    cache.set(empty, src, 0);

    int32_t dst[2] = {-1, -1};
    int32_t n = 2;
    EXPECT_EQ(cache.get(absent, dst, &n), -2);
    // When the id is not found, neither the count nor the destination is written. A null count
    // pointer is refused with a different status, even for a stored id.
    EXPECT_EQ(n, 2);
    EXPECT_THAT(dst, ElementsAre(-1, -1));
    EXPECT_EQ(cache.get(present, dst, nullptr), -22);

    const struct {
        NpeParameterId id;
        int32_t status;
        int32_t value;
    } cases[] = {{present, 0, 42}, {empty, -2, 5}, {absent, -2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t x = 0;
        // Gives the first value of the list, 42 of {42, 43}, or the passed default of 5. The
        // default is written to x even though the status reports a failure.
        EXPECT_EQ(cache.get(c.id, &x, 5), c.status);
        EXPECT_EQ(x, c.value);
    }
}

TEST(NpeParamCacheTest, KeyAt_ListsIdsInSignedOrder) {
    const NpeParameterId ids[] = {packNpeParameterId("IEID"),
                                  static_cast<NpeParameterId>(0x80000001), 5, -1,
                                  packNpeParameterId("VOL")};
    NpeParamCache cache;
    const int32_t v = 1;
    for (NpeParameterId id : ids) {
        cache.set(id, &v, 1);
    }
    std::vector<NpeParameterId> order;
    for (size_t i = 0; i < cache.size(); ++i) {
        order.push_back(cache.keyAt(i));
    }
    // Compared as signed numbers, so 0x80000001 is the smallest. The first letter of a code sits
    // in the lowest byte, which puts the three-letter VOL, 0x6c6f76, before the four-letter IEID,
    // 0x64696569.
    EXPECT_THAT(order, ElementsAre(static_cast<NpeParameterId>(0x80000001), -1, 5,
                                   packNpeParameterId("VOL"), packNpeParameterId("IEID")));
}

TEST(NpeParamCacheTest, Set_InAnyOrder_KeepsIdsSortedAndFindable) {
    // The fixed seed gives the same ids on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<NpeParameterId> ids;
    for (int i = 0; i < 300; ++i) {
        ids.push_back(static_cast<NpeParameterId>(random()));
    }
    // The two extreme ids come last, so they must be inserted at the very front and the very end
    // of a filled cache.
    ids.push_back(INT32_MIN);
    ids.push_back(INT32_MAX);
    NpeParamCache cache;
    for (size_t i = 0; i < ids.size(); ++i) {
        const int32_t value = static_cast<int32_t>(i);
        cache.set(ids[i], &value, 1);
        // Every id stored so far is still found with its own value.
        for (size_t j = 0; j <= i; j += 17) {
            // Stored values are positions from 0 up, so -1 cannot be mistaken for one of them.
            int32_t x = -1;
            ASSERT_EQ(cache.get(ids[j], &x, -1), 0) << j;
            EXPECT_EQ(x, static_cast<int32_t>(j));
        }
    }
    std::vector<NpeParameterId> keys;
    for (size_t i = 0; i < cache.size(); ++i) {
        keys.push_back(cache.keyAt(i));
    }
    std::sort(ids.begin(), ids.end());
    // A repeated id would take one key but two places in ids, so this comparison relies on the ids
    // being distinct.
    EXPECT_EQ(keys, ids);
    EXPECT_LT(cache.indexOfKey(0x12345), 0);
}

}  // namespace
}  // namespace nuvora
