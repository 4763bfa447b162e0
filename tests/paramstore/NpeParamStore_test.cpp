/*
 * Checks a store that keeps value lists by device and parameter id and counts commits in a version
 * that starts at 1. setParam() changes the content and commitChange() raises the version and
 * publishes a snapshot. Readers either copy the content into a map of their own with
 * getStoredParams(), optionally only when the version differs from the one they hold, or share the
 * snapshot from committed(). Most tests turn the result into one line of text and compare that,
 * and the last one runs a writer and a reader at the same time.
 */
#include "paramstore/NpeParamStore.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/command/NpeParameter.h"
#include "tests/support/CacheText.h"

namespace nuvora {
namespace {

using CacheMap = android::KeyedVector<uint32_t, NpeParamCache*>;

// Packing lower-cases the code and puts its first letter in the lowest byte. DEON becomes
// 0x6e6f6564 and DOM becomes 0x6d6f64, which is how they appear in the expected dumps and why DOM
// is listed before DEON.
const NpeParameterId kDeon = packNpeParameterId("DEON");
const NpeParameterId kDom = packNpeParameterId("DOM");

// The whole content of a copied-out map as one line: "dev:{id=[v,v] id=[]} dev:{...}", devices
// and ids in hex, in the map's order.
std::string dump(const CacheMap& map) {
    std::string s;
    char buf[32];
    for (size_t d = 0; d < map.size(); ++d) {
        snprintf(buf, sizeof(buf), "%x:{", map.keyAt(d));
        s += (d ? " " : "") + std::string(buf);
        s += testing_support::cacheText(*map.valueAt(d)) + "}";
    }
    return s;
}

// Each test gets a new store of its own, not the process-wide one, so expected versions can be
// counted from 1. The map in out owns its caches through raw pointers.
class NpeParamStoreTest : public ::testing::Test {
  protected:
    ~NpeParamStoreTest() override { clear(); }

    void clear() {
        // The map does not delete what its pointers refer to, so the caches have to go before the
        // map forgets them.
        for (size_t i = 0; i < out.size(); ++i) {
            delete out.valueAt(i);
        }
        out.clear();
    }

    // Does not commit. A test that reads by version or through committed() has to call
    // commitChange() itself.
    void set(uint32_t device, NpeParameterId id, const std::vector<int32_t>& values) {
        EXPECT_TRUE(store.setParam(device, id, values.data(), static_cast<int32_t>(values.size())));
    }

    NpeParamStore store;
    CacheMap out;
};

TEST_F(NpeParamStoreTest, GetStoredParams_WhenFresh_ComparesAgainstVersionOne) {
    int32_t v = 1;
    // The caller's version equals that of a new store, so nothing is copied. With 0 below, the
    // versions differ and the call succeeds, although the copied content is empty.
    EXPECT_FALSE(store.getStoredParams(&out, true, &v));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(v, 1);

    v = 0;
    EXPECT_TRUE(store.getStoredParams(&out, true, &v));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(v, 1);
}

TEST_F(NpeParamStoreTest, GetStoredParams_AfterCommit_CopiesOnceThenReportsUnchanged) {
    set(2, kDeon, {1, 2, 3});
    store.commitChange();

    int32_t v = 1;
    EXPECT_TRUE(store.getStoredParams(&out, true, &v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(dump(out), "2:{6e6f6564=[1,2,3]}");
    // The copy carries the updated flag of each record along with its values.
    EXPECT_TRUE(out.valueAt(0)->get(kDeon)->updated);

    clear();
    // The first copy moved v to 2, the store's version, so the same call now finds no change and
    // leaves both out and v alone.
    EXPECT_FALSE(store.getStoredParams(&out, true, &v));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(v, 2);
}

TEST_F(NpeParamStoreTest, GetStoredParams_WithoutOnlyIfChanged_AlwaysCopiesAndLeavesVersion) {
    set(2, kDeon, {1});
    int32_t v = 12345;
    // There has been no commit, yet the new value is copied: without onlyIfChanged the current
    // content is taken. The version is not written either, which is why a null pointer for it is
    // accepted below.
    EXPECT_TRUE(store.getStoredParams(&out, false, &v));
    EXPECT_EQ(v, 12345);
    EXPECT_EQ(dump(out), "2:{6e6f6564=[1]}");

    clear();
    EXPECT_TRUE(store.getStoredParams(&out, false, nullptr));
    EXPECT_EQ(dump(out), "2:{6e6f6564=[1]}");
    EXPECT_FALSE(store.getStoredParams(nullptr, false, &v));
}

TEST_F(NpeParamStoreTest, GetStoredParams_CopiesEverythingStoredNotOnlyTheLastSet) {
    set(2, kDeon, {1});
    set(4, kDom, {1, 0, 0});
    store.commitChange();
    int32_t v = 1;
    ASSERT_TRUE(store.getStoredParams(&out, true, &v));

    set(2, kDeon, {0});
    store.commitChange();
    clear();
    ASSERT_TRUE(store.getStoredParams(&out, true, &v));
    EXPECT_EQ(v, 3);
    // Only device 2 changed in the second commit, but device 4 is copied as well. Version 3 is the
    // initial 1 plus two commits.
    EXPECT_EQ(dump(out), "2:{6e6f6564=[0]} 4:{6d6f64=[1,0,0]}");
}

TEST_F(NpeParamStoreTest, GetStoredParams_WhenOutHoldsCache_ReusesItAndKeepsOtherIds) {
    set(2, kDeon, {1, 2, 3});
    NpeParamCache* mine = new NpeParamCache();
    const int32_t old[] = {9, 9, 9, 9};
    mine->set(kDeon, old, 4);
    mine->set(kDom, old, 1);
    // From here on out owns the cache, and the fixture deletes it.
    out.add(2, mine);

    EXPECT_TRUE(store.getStoredParams(&out, false, nullptr));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.valueAt(0), mine);
    // DEON is overwritten with the stored list, while DOM, which the store does not have, keeps
    // its 9. Copying merges into the caller's cache and removes nothing from it.
    EXPECT_EQ(dump(out), "2:{6d6f64=[9] 6e6f6564=[1,2,3]}");
}

// A caller that keeps its copy from call to call (the service's adapter does) gets what a fresh
// copy holds after every kind of change, and its records are refilled, not replaced.
TEST_F(NpeParamStoreTest, GetStoredParams_IntoThePreviousCopy_EqualsAFreshCopy) {
    const NpeParameterId kVol = packNpeParameterId("VOL");
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on one another, since store and out both live through the whole list. Taken
    // together, the two steps that add an id to device 2 put one at each end of its sorted ids.
    const Step steps[] = {
            {"first copy",
             [&] {
                 set(2, kDom, {1, 2});
             }},
            {"longer list",
             [&] {
                 set(2, kDom, {1, 2, 3, 4});
             }},
            {"shorter list", [&] { set(2, kDom, {5}); }},
            {"empty list", [&] { set(2, kDom, {}); }},
            {"id before the existing one", [&] { set(2, kDeon, {7}); }},
            {"id after the existing ones",
             [&] {
                 set(2, kVol, {8, 9});
             }},
            {"new device", [&] { set(1, kDom, {3}); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        store.commitChange();
        // out is deliberately not cleared, so each step updates what the previous one left. The
        // second map starts empty and shows what the result should be.
        EXPECT_TRUE(store.getStoredParams(&out, false, nullptr));
        CacheMap fresh;
        EXPECT_TRUE(store.getStoredParams(&fresh, false, nullptr));
        EXPECT_EQ(dump(out), dump(fresh));
        // This map is local and outside the fixture's care, so its caches are deleted here.
        for (size_t i = 0; i < fresh.size(); ++i) {
            delete fresh.valueAt(i);
        }
    }
    // A copy with nothing new keeps every record object.
    std::vector<const NpeParamCache::Cache*> records;
    for (size_t p = 0; p < out.valueFor(2)->size(); ++p) {
        records.push_back(out.valueFor(2)->valueAt(p));
    }
    // Nothing was set since the last copy. The record addresses must match, not just the values,
    // so records in the caller's cache are refilled in place.
    EXPECT_TRUE(store.getStoredParams(&out, false, nullptr));
    for (size_t p = 0; p < records.size(); ++p) {
        EXPECT_EQ(records[p], out.valueFor(2)->valueAt(p));
    }
}

TEST_F(NpeParamStoreTest, SetParam_WhenListShrinksThenGrows_StoresEachLatestList) {
    set(2, kDeon, {1, 2, 3});
    set(2, kDeon, {7});
    ASSERT_TRUE(store.getStoredParams(&out, false, nullptr));
    int32_t dst[4] = {0, 0, 0, 0};
    int32_t n = 4;
    EXPECT_EQ(out.valueAt(0)->get(kDeon, dst, &n), 0);
    // The count is that of the latest list, 1, and not of the longer one stored before it.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(dst[0], 7);

    set(2, kDeon, {4, 5, 6, 7, 8});
    clear();
    ASSERT_TRUE(store.getStoredParams(&out, false, nullptr));
    EXPECT_EQ(dump(out), "2:{6e6f6564=[4,5,6,7,8]}");
}

TEST_F(NpeParamStoreTest, SetParam_WhenValuesNullOrCountNegative_StoresEmptyList) {
    // Both bad inputs are accepted and leave the id stored with an empty list, so the ids still
    // show up in the dump as [].
    EXPECT_TRUE(store.setParam(2, kDeon, nullptr, 3));
    const int32_t v[] = {1};
    EXPECT_TRUE(store.setParam(2, kDom, v, -1));
    ASSERT_TRUE(store.getStoredParams(&out, false, nullptr));
    EXPECT_EQ(dump(out), "2:{6d6f64=[] 6e6f6564=[]}");
}

TEST_F(NpeParamStoreTest, GetStoredParams_ListsDevicesUnsignedAndIdsSigned) {
    set(0x40000000, kDeon, {1});
    set(0x80000000, kDeon, {2});
    set(2, -5, {3});
    set(2, 7, {4});
    set(2, static_cast<NpeParameterId>(0x80000000), {5});
    ASSERT_TRUE(store.getStoredParams(&out, false, nullptr));
    // The same bit pattern sorts differently in the two roles: 0x80000000 is the last device,
    // being unsigned, but the first id, being negative. The id -5 is printed as fffffffb.
    EXPECT_EQ(dump(out),
              "2:{80000000=[5] fffffffb=[3] 7=[4]} 40000000:{6e6f6564=[1]} "
              "80000000:{6e6f6564=[2]}");
}

TEST(NpeParamStoreStaticTest, IsContentProcDisableParam_HoldsExactlyTheElevenSwitches) {
    const std::vector<std::string> switches = {"DOM",  "MSCE", "MDEE", "MIEE", "MDLE", "DVLE",
                                               "DVME", "MAVE", "DEON", "NGON", "IEON"};
    // Goes through the whole code table and expects false for each code not listed above. Any
    // change to the set of switches must therefore be made in this list too.
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        const std::string code = kNpeParameterCodes[i];
        SCOPED_TRACE(code);
        const bool expected = std::find(switches.begin(), switches.end(), code) != switches.end();
        EXPECT_EQ(NpeParamStore::isContentProcDisableParam(packNpeParameterId(code.c_str())),
                  expected);
    }
    EXPECT_FALSE(NpeParamStore::isContentProcDisableParam(0));
    EXPECT_FALSE(NpeParamStore::isContentProcDisableParam(packNpeParameterId("XYZ")));
}

TEST(NpeParamStoreStaticTest, IsSharedParam_IsTrueForAnyId) {
    for (NpeParameterId id : {0, -1, 0x7fffffff, packNpeParameterId("CEON")}) {
        EXPECT_TRUE(NpeParamStore::isSharedParam(id)) << id;
    }
}

TEST(NpeParamStoreStaticTest, GetDeviceParamCache_FindsOrCreatesTheDeviceCache) {
    CacheMap map;
    EXPECT_EQ(NpeParamStore::getDeviceParamCache(nullptr, 2), nullptr);
    // The new cache is also added to the map, so a second lookup returns the same pointer and the
    // size stays 1. The map will not free it, hence the delete at the end.
    NpeParamCache* created = NpeParamStore::getDeviceParamCache(&map, 2);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isEmpty());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(NpeParamStore::getDeviceParamCache(&map, 2), created);
    EXPECT_EQ(map.size(), 1u);
    delete created;
}

TEST(NpeParamStoreStaticTest, GetInstance_ReturnsOneProcessWideStore) {
    NpeParamStore& first = NpeParamStore::getInstance();
    // Asked only after getInstance(), so the result does not depend on which tests ran earlier in
    // the process.
    EXPECT_TRUE(NpeParamStore::hasInstance());
    EXPECT_EQ(&NpeParamStore::getInstance(), &first);
}

// A writer commits complete sets while a reader polls with onlyIfChanged: every copy the reader
// gets comes with a version newer than its previous one, and nothing is lost or torn.
// A snapshot's content as one line, like dump: "version dev:{id=[v,v]} ...".
std::string dump(const CommittedParams& snapshot) {
    std::string s = std::to_string(snapshot.version());
    char buf[32];
    for (const CommittedParams::Device& device : snapshot.devices()) {
        snprintf(buf, sizeof(buf), " %x:{", device.device);
        s += buf;
        for (uint32_t p = 0; p < device.count; ++p) {
            // Entries of all devices share one array. A device marks its own part by the position
            // of its first entry and a count.
            const CommittedParams::Entry& entry = snapshot.entries()[device.first + p];
            snprintf(buf, sizeof(buf), "%s%x=[", p ? " " : "", static_cast<uint32_t>(entry.id));
            s += buf;
            for (uint32_t v = 0; v < entry.count; ++v) {
                s += (v ? "," : "") + std::to_string(snapshot.valuesOf(entry)[v]);
            }
            s += "]";
        }
        s += "}";
    }
    return s;
}

TEST_F(NpeParamStoreTest, Committed_ShowsTheLastCommitAndStaysAsItWas) {
    // Before any commit there is already a snapshot, with version 1 and no devices.
    EXPECT_EQ("1", dump(*store.committed()));
    EXPECT_EQ(1, store.committedVersion());
    set(0x40000000u, 3, {1, 2, 3});
    set(2, -1, {});
    // Written, not committed yet.
    const std::shared_ptr<const CommittedParams> fresh = store.committed();
    EXPECT_EQ("1", dump(*fresh));

    store.commitChange();
    const std::shared_ptr<const CommittedParams> first = store.committed();
    // A commit publishes a new block and leaves the old one as it was. The shared pointer keeps a
    // block readable for as long as a reader holds it.
    EXPECT_NE(fresh, first);
    EXPECT_EQ(2, store.committedVersion());
    EXPECT_EQ("2 2:{ffffffff=[]} 40000000:{3=[1,2,3]}", dump(*first));
    set(2, 5, {7});
    set(0x40000000u, 3, {4});
    // Until the next commit the snapshot is the same block, unchanged by the writes.
    EXPECT_EQ(first, store.committed());
    EXPECT_EQ("2 2:{ffffffff=[]} 40000000:{3=[1,2,3]}", dump(*first));
    store.commitChange();
    EXPECT_EQ(first->serial() + 1, store.committed()->serial());
    EXPECT_EQ("3 2:{ffffffff=[] 5=[7]} 40000000:{3=[4]}", dump(*store.committed()));
    // Still the content of version 2, after two more writes and another commit.
    EXPECT_EQ("2 2:{ffffffff=[]} 40000000:{3=[1,2,3]}", dump(*first));
}

TEST_F(NpeParamStoreTest, GetStoredParams_WhileWriterCommits_SeesGrowingVersions) {
    constexpr int kSets = 300;
    constexpr uint32_t kDevices[] = {2, 4, 8};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<int32_t> values(16);
        for (int s = 0; s < kSets; ++s) {
            for (int32_t& x : values) {
                x = s;
            }
            for (uint32_t device : kDevices) {
                store.setParam(device, kDom, values.data(), static_cast<int32_t>(values.size()));
                // The list length runs through 1, 2, 3, 4 and starts over, so the reader copies
                // lists that keep growing and shrinking.
                store.setParam(device, kDeon, values.data(), 1 + s % 4);
            }
            store.commitChange();
        }
        // Set after the last commit, so once the reader sees it, the final version is there to be
        // fetched.
        done = true;
    });
    int32_t v = 1;
    int32_t copies = 0;
    // Each of the 300 sets is one commit, so the last version is 301. The loop goes on after the
    // writer is done until the reader has that version, and it would not end if a commit were
    // lost.
    while (!done || v != 1 + kSets) {
        const int32_t before = v;
        CacheMap map;
        if (store.getStoredParams(&map, true, &v)) {
            ++copies;
            EXPECT_GT(v, before);
            for (size_t d = 0; d < map.size(); ++d) {
                const NpeParamCache::Cache* dom = map.valueAt(d)->get(kDom);
                // The writer always stores 16 values under this id, so any other count would mean
                // a copy taken in the middle of a write.
                EXPECT_TRUE(dom != nullptr && dom->values.count == 16);
                delete map.valueAt(d);
            }
        }
    }
    writer.join();
    EXPECT_EQ(v, 1 + kSets);
    // The reader may skip versions when the writer is faster, so no more than one copy can be
    // relied on.
    EXPECT_GE(copies, 1);
}

}  // namespace
}  // namespace nuvora
