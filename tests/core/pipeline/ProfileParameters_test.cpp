/*
 * Checks the profile-level value set and what it tells its observer. Applying a profile or a
 * preset copies its values into the set, reports each parameter whose value changed and remembers
 * the object it came from. A RecordingObserver turns these calls into text, so the tests can
 * compare both content and order. Its log is cleared after setup to leave only the calls under
 * test.
 */
#include "core/pipeline/ProfileParameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pipeline/DeviceParameters.h"
#include "tests/core/pipeline/PipelineTestSupport.h"

namespace nuvora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordingObserver;

// Sizes 13 and 59, an empty intersection and a union equal to the full set together prove that
// each parameter belongs to exactly one level. A new parameter must therefore be added to one of
// the two sets, and its size here adjusted.
TEST(ProfileParameters, ValidParams_WhenCombinedWithDeviceParameters_PartitionAllParameters) {
    EXPECT_EQ(ProfileParameters::kValidParams.size(), 13u);
    EXPECT_EQ(DeviceParameters::kValidParams.size(), 59u);
    EXPECT_TRUE((ProfileParameters::kValidParams & DeviceParameters::kValidParams).empty());
    EXPECT_EQ(ProfileParameters::kValidParams | DeviceParameters::kValidParams,
              ParameterSet::all());
    // The volume modeler is split between the two levels.
    EXPECT_TRUE(ProfileParameters::kValidParams.contains(VOLUME_MODELER_ENABLE));
    EXPECT_TRUE(DeviceParameters::kValidParams.contains(VOLUME_MODELER_CALIBRATION));
}

TEST(ProfileParameters, Constructor_WhenCreated_IsObserversSourceWithEndpointOther) {
    RecordingObserver observer;
    ProfileParameters params(&observer);

    EXPECT_EQ(observer.lastSource, &params);
    EXPECT_THAT(observer.calls, ElementsAre("source other"));
    EXPECT_EQ(params.getId(), -1);
    EXPECT_FALSE(params.isDirty());
    EXPECT_EQ(params.getProfile(), nullptr);
    EXPECT_EQ(params.getIeqPreset(), nullptr);
    EXPECT_EQ(params.getGeqPreset(), nullptr);
}

TEST(ProfileParameters, SetProfile_WhenAppliedTwice_NotifiesOnlyTheFirstTime) {
    RecordingObserver observer;
    ProfileParameters params(&observer);
    Profile profile(1, "music", BALANCED);
    profile.set(IEQ_AMOUNT, {7});
    profile.set(IEQ_ENABLE, {1});
    // Drops the "source other" call that the constructor made.
    observer.calls.clear();

    params.setProfile(profile);
    EXPECT_THAT(observer.calls, ElementsAre("changed ieq_amount", "changed ieq_enable"));
    // The address is kept, not a copy, so a profile has to stay alive for as long as getProfile()
    // is used.
    EXPECT_EQ(params.getProfile(), &profile);
    EXPECT_TRUE(params.isDirty());

    observer.calls.clear();
    // The stored values already equal the profile's, so nothing counts as a change and no
    // translator would be made pending.
    params.setProfile(profile);
    EXPECT_THAT(observer.calls, IsEmpty());
}

TEST(ProfileParameters, SetProfile_WhenLaterProfileLacksAValue_KeepsTheEarlierValue) {
    RecordingObserver observer;
    ProfileParameters params(&observer);
    Profile first(1, "music", BALANCED);
    first.set(IEQ_AMOUNT, {7});
    first.set(IEQ_ENABLE, {1});
    Profile second(2, "movie", WARM);
    second.set(IEQ_ENABLE, {0});
    params.setProfile(first);
    observer.calls.clear();

    params.setProfile(second);

    // Applying a profile merges it over the current values instead of replacing them. IEQ_ENABLE
    // goes from 1 to 0 and is reported, while IEQ_AMOUNT, absent from the second profile, stays 7
    // without a call.
    EXPECT_THAT(observer.calls, ElementsAre("changed ieq_enable"));
    EXPECT_EQ(params.values.at(IEQ_AMOUNT), std::vector<int32_t>{7});
    EXPECT_EQ(params.values.at(IEQ_ENABLE), std::vector<int32_t>{0});
}

TEST(ProfileParameters, SetPresets_WhenApplied_StoreCurvesAndRememberThePresets) {
    RecordingObserver observer;
    ProfileParameters params(&observer);
    IeqPreset ieq(WARM);
    ieq.set(IEQ_FREQUENCY, {65, 136});
    ieq.set(IEQ_TARGET, {-3, 0});
    GeqPreset geq(1);
    geq.set(GEQ_FREQUENCY, {100, 1000});
    geq.set(GEQ_GAIN, {2, -2});
    observer.calls.clear();

    params.setIeqPreset(ieq);
    params.setGeqPreset(geq);

    // The test never sets IEQ_ID: it comes with the preset's own identity, WARM. It is reported
    // between frequency and target, and the GEQ calls follow because that preset was applied
    // second.
    EXPECT_THAT(observer.calls,
                ElementsAre("changed ieq_frequency", "changed ieq_id", "changed ieq_target",
                            "changed geq_frequency", "changed geq_gain"));
    EXPECT_EQ(params.getIeqPreset(), &ieq);
    EXPECT_EQ(params.getGeqPreset(), &geq);
    EXPECT_EQ(params.values.at(IEQ_ID), std::vector<int32_t>{WARM});
    EXPECT_EQ(params.values.at(GEQ_GAIN), (std::vector<int32_t>{2, -2}));
}

}  // namespace
}  // namespace nuvora
