/*
 * Covers the value map shared by the entities, using a minimal subclass that accepts two
 * parameters. There are two ways in: set stores without any check and always raises the dirty
 * flag, while checkAndUpdate stores only a valid parameter whose list really changes, and reports
 * whether it did. equals and valuesToString then read the map, so what these two leave behind
 * decides both comparison and text.
 */
#include "core/model/ParameterValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace nuvora {
namespace {

using List = std::vector<int32_t>;

// Smallest concrete value set: accepts two parameters.
class TestValues : public ParameterValues {
  public:
    // Static, so the reference returned by getValidParams stays valid for as long as the program
    // runs.
    static constexpr ParameterSet kValidParams{IEQ_AMOUNT, IEQ_ENABLE};
    int64_t getId() const override { return id; }
    const ParameterSet& getValidParams() const override { return kValidParams; }
};

TEST(ParameterValuesTest, Fresh_HasEmptyMapAndIsClean) {
    TestValues v;
    EXPECT_TRUE(v.values.empty());
    EXPECT_FALSE(v.isDirty());
    EXPECT_EQ(v.getId(), -1);
}

TEST(ParameterValuesTest, Set_WhenListAlreadyStored_StillMarksDirty) {
    TestValues v;
    v.set(IEQ_AMOUNT, {4});
    // The first set has already raised the flag; it must be lowered for the second, identical set
    // to prove anything.
    v.setDirty(false);
    v.set(IEQ_AMOUNT, {4});
    EXPECT_TRUE(v.isDirty());
}

TEST(ParameterValuesTest, Set_IgnoresValidParamsAndKeepsItsOwnCopy) {
    TestValues v;
    List caller{1, 2};
    // ORIENTATION is not among the valid parameters, yet set takes it. Filtering is left to
    // checkAndUpdate.
    v.set(ORIENTATION, caller);
    caller.push_back(3);
    EXPECT_EQ(v.values.at(ORIENTATION), (List{1, 2}));
}

TEST(ParameterValuesTest, CheckAndUpdate_WhenParameterNotValid_ChangesNothing) {
    TestValues v;
    EXPECT_FALSE(v.checkAndUpdate(ORIENTATION, {1}));
    EXPECT_TRUE(v.values.empty());
    EXPECT_FALSE(v.isDirty());
}

// A missing parameter is treated as an empty list, so an empty list is no change and the result is
// false. The entry is created all the same, which matters to other methods: equals sees an
// additional entry and valuesToString writes an additional "name=" line.
TEST(ParameterValuesTest, CheckAndUpdate_WhenAbsentAndEmptyList_CreatesEmptyEntryWithoutDirty) {
    TestValues v;
    EXPECT_FALSE(v.checkAndUpdate(IEQ_ENABLE, {}));
    ASSERT_EQ(v.values.count(IEQ_ENABLE), 1u);
    EXPECT_TRUE(v.values.at(IEQ_ENABLE).empty());
    EXPECT_FALSE(v.isDirty());
}

// Lists are compared by length, order and value, so {2, 1} counts as a change from {1, 2}. An
// empty list is also a change here: it replaces the stored one and the entry remains.
TEST(ParameterValuesTest, CheckAndUpdate_StoresOnlyAChangedList) {
    const struct {
        List next;
        bool changed;
    } cases[] = {
            {{1, 2}, false}, {{1, 2, 3}, true}, {{2, 1}, true},
            {{1}, true},     {{}, true},        {{1, -2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.next));
        TestValues v;
        v.set(IEQ_AMOUNT, {1, 2});
        v.setDirty(false);
        EXPECT_EQ(v.checkAndUpdate(IEQ_AMOUNT, c.next), c.changed);
        EXPECT_EQ(v.values.at(IEQ_AMOUNT), c.changed ? c.next : (List{1, 2}));
        EXPECT_EQ(v.isDirty(), c.changed);
    }
}

TEST(ParameterValuesTest, CheckAndUpdate_WhenAbsentAndNonEmptyList_StoresAndMarksDirty) {
    TestValues v;
    // {0} differs from the empty list assumed for a missing parameter, so a zero is stored and
    // reported as a change.
    EXPECT_TRUE(v.checkAndUpdate(IEQ_ENABLE, {0}));
    EXPECT_EQ(v.values.at(IEQ_ENABLE), List{0});
    EXPECT_TRUE(v.isDirty());
}

TEST(ParameterValuesTest, Equals_ComparesEntriesOnly) {
    using Map = ParameterValues::ValueMap;
    const struct {
        const char* what;
        Map other;
        bool equal;
    } cases[] = {
            {"same entries", {{IEQ_AMOUNT, {1, 2}}, {IEQ_ENABLE, {1}}}, true},
            {"list longer", {{IEQ_AMOUNT, {1, 2, 0}}, {IEQ_ENABLE, {1}}}, false},
            {"list shorter", {{IEQ_AMOUNT, {1}}, {IEQ_ENABLE, {1}}}, false},
            {"element differs", {{IEQ_AMOUNT, {1, 3}}, {IEQ_ENABLE, {1}}}, false},
            {"other parameter", {{IEQ_AMOUNT, {1, 2}}, {IEQ_ID, {1}}}, false},
            {"fewer entries", {{IEQ_AMOUNT, {1, 2}}}, false},
            {"extra empty entry", {{IEQ_AMOUNT, {1, 2}}, {IEQ_ENABLE, {1}}, {GEQ_GAIN, {}}}, false},
    };
    TestValues base;
    base.values = {{IEQ_AMOUNT, {1, 2}}, {IEQ_ENABLE, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestValues other;
        other.values = c.other;
        // Id and dirty flag are made to differ in every case, including the equal one, to show
        // that neither takes part.
        other.id = 99;
        other.dirty = true;
        EXPECT_EQ(base.equals(other), c.equal);
        // Asked in both directions, because a comparison that walks only one map would miss
        // entries found only in the other, as in the "fewer entries" case.
        EXPECT_EQ(other.equals(base), c.equal);
    }
    EXPECT_TRUE(base.equals(base));
}

// The map's order fixes the order of the lines, not the order of insertion. IEQ_ID is skipped, so
// a map that holds nothing else gives the same empty text as an empty map.
TEST(ParameterValuesTest, ValuesToString_WritesOneLinePerEntryInParameterOrder) {
    using Map = ParameterValues::ValueMap;
    const struct {
        const char* what;
        Map values;
        std::string text;
    } cases[] = {
            {"empty map", {}, ""},
            {"only IEQ_ID", {{IEQ_ID, {2}}}, ""},
            {"IEQ_ID skipped between others",
             {{IEQ_TARGET, {-3, 0}}, {IEQ_ID, {1}}, {IEQ_FREQUENCY, {65, 136}}},
             "ieq_frequency=65,136,\nieq_target=-3,0,\n"},
            {"empty list", {{GEQ_GAIN, {}}}, "geq_gain=\n"},
            {"extremes",
             {{ORIENTATION, {INT32_MIN, INT32_MAX, 0}}},
             "orientation=-2147483648,2147483647,0,\n"},
            {"first and last parameter",
             {{VOLUME_MODELER_ENABLE, {1}}, {AUDIO_OPTIMIZER_ENABLE, {0}}},
             "audio_optimizer_enable=0,\nvolume_modeler_enable=1,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestValues v;
        // Assigned directly, so parameters outside the two valid ones can be used; the text does
        // not depend on validity.
        v.values = c.values;
        EXPECT_EQ(v.valuesToString(), c.text);
    }
}

}  // namespace
}  // namespace nuvora
