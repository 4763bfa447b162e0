/*
 * Tests a set of parameters held as bits in two mask words. Members come out in ascending order
 * however they were added, values that are no parameter are ignored, and the operators combine
 * whole sets. Iteration, size, lookup and equality all have to agree on the same bits.
 */
#include "core/model/ParameterSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvora {
namespace {

// Collects through the iterators, so comparing the result with a vector checks the order as well
// as the members.
std::vector<Parameter> members(const ParameterSet& s) {
    return std::vector<Parameter>(s.begin(), s.end());
}

TEST(ParameterSetTest, Iteration_WhenBuiltInAnyOrder_VisitsAscending) {
    // 63 and 64 sit on both sides of the boundary between the two mask words.
    const ParameterSet s{VOLUME_MODELER_ENABLE,
                         VIRTUALIZER_SURROUND_SPEAKER_ANGLE,
                         AUDIO_OPTIMIZER_ENABLE,
                         VIRTUALIZER_HEIGHT_SPEAKER_ANGLE,
                         IEQ_ID,
                         IEQ_ID};
    EXPECT_EQ(members(s), (std::vector<Parameter>{
                                  AUDIO_OPTIMIZER_ENABLE, IEQ_ID, VIRTUALIZER_HEIGHT_SPEAKER_ANGLE,
                                  VIRTUALIZER_SURROUND_SPEAKER_ANGLE, VOLUME_MODELER_ENABLE}));
    // Six initialisers give five members because IEQ_ID is listed twice.
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(*s.find(IEQ_ID), IEQ_ID);
    EXPECT_EQ(s.find(IEQ_TARGET), s.end());
    EXPECT_TRUE(members(ParameterSet{}).empty());
    EXPECT_EQ(ParameterSet::all().size(), 72u);
}

TEST(ParameterSetTest, Membership_WhenValueOutsideParameters_IsFalseAndInsertIgnored) {
    ParameterSet s = ParameterSet::all();
    // 72 and 127 lie past the last parameter but would still fit in two 64-bit words, 128 would
    // not, and -1 would be an invalid shift count. A check against the mask size alone would
    // therefore let 72 in.
    for (int32_t value : {-1, 72, 127, 128, 1 << 30}) {
        SCOPED_TRACE(value);
        s.insert(static_cast<Parameter>(value));
        EXPECT_FALSE(s.contains(static_cast<Parameter>(value)));
        EXPECT_EQ(s.count(static_cast<Parameter>(value)), 0u);
    }
    EXPECT_EQ(s, ParameterSet::all());
}

TEST(ParameterSetTest, SetOperators_CombineMembers) {
    const ParameterSet a{GEQ_GAIN, IEQ_ID, ORIENTATION};
    const ParameterSet b{IEQ_ID, VOLMAX_BOOST};
    EXPECT_EQ(a | b, (ParameterSet{GEQ_GAIN, IEQ_ID, ORIENTATION, VOLMAX_BOOST}));
    EXPECT_EQ(a & b, ParameterSet{IEQ_ID});
    EXPECT_EQ(a - b, (ParameterSet{GEQ_GAIN, ORIENTATION}));
    // All 72 parameters less the three in a leave 69.
    EXPECT_EQ((ParameterSet::all() - a).size(), 69u);
}

}  // namespace
}  // namespace nuvora
