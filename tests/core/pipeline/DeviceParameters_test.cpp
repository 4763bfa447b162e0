/*
 * Drives a DeviceParameters set through construction, profiles, profile endpoints and tunings, and
 * checks both the values it ends up holding and what its observer hears. RecordingObserver logs
 * notifications as strings in order of arrival, so the expected lists pin the order as well as the
 * content. Tests that examine one later step clear that log first, which leaves just the calls
 * made by that step. The parameterized part applies endpoint and tuning steps in sequence to show
 * how the two layers combine into one VIRTUALIZER_ENABLE value.
 */
#include "core/pipeline/DeviceParameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pipeline/ProfileParameters.h"
#include "tests/core/pipeline/PipelineTestSupport.h"

namespace nuvora {
namespace {

using ::testing::ElementsAre;
using testing::RecordingObserver;

// The log is not cleared here, because the announcement under test is made from inside the
// constructor. Before any setter runs, the id reads -1 and both layer pointers are null.
TEST(DeviceParameters, Constructor_WhenCreated_IsObserversSourceWithEndpointOther) {
    RecordingObserver observer;
    DeviceParameters params(&observer);

    EXPECT_EQ(observer.lastSource, &params);
    EXPECT_THAT(observer.calls, ElementsAre("source other"));
    EXPECT_EQ(params.getId(), -1);
    EXPECT_EQ(params.getTuning(), nullptr);
    EXPECT_EQ(params.getProfileEndpoint(), nullptr);
}

TEST(DeviceParameters, SetProfile_WhenProfileFeedsBothLevels_EachSetKeepsItsOwnShare) {
    RecordingObserver profileObserver;
    RecordingObserver deviceObserver;
    ProfileParameters profileParams(&profileObserver);
    DeviceParameters deviceParams(&deviceObserver);
    Profile profile(1, "music", BALANCED);
    profile.set(IEQ_ENABLE, {1});
    profile.set(VOLUME_MODELER_ENABLE, {1});
    // A device-level value carried by a profile must reach only the device set.
    profile.set(VOLUME_MODELER_CALIBRATION, {5});
    profileObserver.calls.clear();
    // Construction has already logged "source other", which would otherwise come first in the
    // exact list expected below.
    deviceObserver.calls.clear();

    // Both sets receive the same profile object, so each has to pick its own parameters out of the
    // three: two for the profile set, one for the device set.
    profileParams.setProfile(profile);
    deviceParams.setProfile(profile);

    EXPECT_THAT(profileObserver.calls,
                ElementsAre("changed ieq_enable", "changed volume_modeler_enable"));
    EXPECT_THAT(deviceObserver.calls, ElementsAre("changed volume_modeler_calibration"));
    // The stored maps are checked besides the notifications, since a value of the other level
    // could be stored without being announced.
    EXPECT_EQ(profileParams.values.count(VOLUME_MODELER_CALIBRATION), 0u);
    EXPECT_EQ(deviceParams.values.count(VOLUME_MODELER_ENABLE), 0u);
    // Equal addresses show that the set refers to the caller's profile and not to a copy, so the
    // profile must outlive that use.
    EXPECT_EQ(deviceParams.getProfile(), &profile);
}

TEST(DeviceParameters, SetTuning_WhenApplied_TellsObserverTheEndpointBeforeAnyChange) {
    RecordingObserver observer;
    DeviceParameters params(&observer);
    Tuning tuning("speaker-tuning", Endpoint::SPEAKER, false);
    tuning.set(ORIENTATION, {0});
    tuning.set(REGULATOR_ENABLE, {1});
    observer.calls.clear();

    params.setTuning(tuning);

    // The endpoint comes ahead of both value changes, so an observer handling a change already
    // knows which endpoint it applies to.
    EXPECT_THAT(observer.calls,
                ElementsAre("source speaker", "changed orientation", "changed regulator_enable"));
    EXPECT_EQ(observer.lastSource, &params);
    EXPECT_EQ(params.getTuning(), &tuning);
}

TEST(DeviceParameters, SetTuning_WhenSameTuningAgain_TellsEndpointButNoChange) {
    RecordingObserver observer;
    DeviceParameters params(&observer);
    Tuning tuning("headphone-tuning", Endpoint::HEADPHONE, false);
    tuning.set(ORIENTATION, {1});
    // The first application stores orientation 1, so the second one finds every value already
    // equal. The endpoint is still announced again.
    params.setTuning(tuning);
    observer.calls.clear();

    params.setTuning(tuning);

    EXPECT_THAT(observer.calls, ElementsAre("source headphone"));
}

// One step applies a profile endpoint or a tuning that carries VIRTUALIZER_ENABLE with the given
// list; a tuning step without a list carries no value for it.
struct LayerStep {
    // Selects the setter for the step: ENDPOINT goes to setProfileEndpoint, TUNING to setTuning.
    enum Layer { ENDPOINT, TUNING } layer;
    // Tells an absent parameter from one that is present with an empty list, which the value alone
    // could not express.
    bool hasValue;
    std::vector<int32_t> value;
};

// The steps run in order on one DeviceParameters, and expected is the list stored after the last
// of them.
struct CombinationCase {
    const char* name;
    std::vector<LayerStep> steps;
    std::vector<int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CombinationCase. Failures then show the case name instead of raw bytes.
void PrintTo(const CombinationCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceParametersCombination : public ::testing::TestWithParam<CombinationCase> {};

TEST_P(DeviceParametersCombination, UpdateParams_WhenLayersApplied_StoresTheCombinedEnable) {
    const CombinationCase& c = GetParam();
    RecordingObserver observer;
    DeviceParameters params(&observer);
    // Every step gets its own object, as a newly selected endpoint or tuning would be.
    std::vector<std::unique_ptr<ProfileEndpoint>> endpoints;
    // Holding the objects by pointer keeps their addresses fixed while the vectors grow, which
    // matters because the parameter set refers to the applied object itself.
    std::vector<std::unique_ptr<Tuning>> tunings;
    for (const LayerStep& step : c.steps) {
        if (step.layer == LayerStep::ENDPOINT) {
            endpoints.push_back(std::make_unique<ProfileEndpoint>(1, Endpoint::SPEAKER));
            if (step.hasValue) {
                endpoints.back()->set(VIRTUALIZER_ENABLE, step.value);
            }
            params.setProfileEndpoint(*endpoints.back());
        } else {
            tunings.push_back(std::make_unique<Tuning>("t", Endpoint::SPEAKER, false));
            if (step.hasValue) {
                // A tuning does not normally hold the enable; set() stores it regardless.
                tunings.back()->set(VIRTUALIZER_ENABLE, step.value);
            }
            params.setTuning(*tunings.back());
        }
    }
    // at() throws if no step stored the enable, so an absent value fails the case instead of
    // passing for an empty list.
    EXPECT_EQ(params.values.at(VIRTUALIZER_ENABLE), c.expected);
}

using L = LayerStep;
// When a non-empty tuning list meets a stored endpoint value, the result is that value ANDed with
// 1 for a non-zero tuning and 0 otherwise: 1 with 5 gives 1 & 1 = 1, while 2 with 1 gives 2 & 1 =
// 0. An absent or empty endpoint list lets the tuning's value through.
INSTANTIATE_TEST_SUITE_P(
        Layers, DeviceParametersCombination,
        ::testing::Values(
                CombinationCase{"EndpointWithoutTuning", {{L::ENDPOINT, true, {1}}}, {1}},
                CombinationCase{"EndpointOffThenTuningOn",
                                {{L::ENDPOINT, true, {0}}, {L::TUNING, true, {1}}},
                                {0}},
                CombinationCase{"EndpointOnThenTuningOn",
                                {{L::ENDPOINT, true, {1}}, {L::TUNING, true, {1}}},
                                {1}},
                CombinationCase{"EndpointOnThenTuningOff",
                                {{L::ENDPOINT, true, {1}}, {L::TUNING, true, {0}}},
                                {0}},
                // Any non-zero tuning value counts as on.
                CombinationCase{"EndpointOnThenTuningFive",
                                {{L::ENDPOINT, true, {1}}, {L::TUNING, true, {5}}},
                                {1}},
                // The endpoint's value is ANDed bitwise, so 2 and on gives off.
                CombinationCase{"EndpointTwoThenTuningOn",
                                {{L::ENDPOINT, true, {2}}, {L::TUNING, true, {1}}},
                                {0}},
                // The tuning cannot validly hold the enable, so an endpoint passes through.
                CombinationCase{"TuningOffThenEndpointOn",
                                {{L::TUNING, true, {0}}, {L::ENDPOINT, true, {1}}},
                                {1}},
                CombinationCase{"TuningWithoutTheEnableKeepsEndpointValue",
                                {{L::ENDPOINT, true, {1}}, {L::TUNING, false, {}}},
                                {1}},
                CombinationCase{"TuningOnWhenEndpointHasNoValue",
                                {{L::ENDPOINT, false, {}}, {L::TUNING, true, {1}}},
                                {1}},
                CombinationCase{"TuningOnWhenEndpointListIsEmpty",
                                {{L::ENDPOINT, true, {}}, {L::TUNING, true, {1}}},
                                {1}},
                // An empty incoming list is stored as it came, not combined.
                CombinationCase{"EndpointOnThenTuningEmptyList",
                                {{L::ENDPOINT, true, {1}}, {L::TUNING, true, {}}},
                                {}}),
        [](const ::testing::TestParamInfo<CombinationCase>& info) { return info.param.name; });

TEST(DeviceParameters, UpdateParams_WhenCombinedValueUnchanged_DoesNotNotify) {
    RecordingObserver observer;
    DeviceParameters params(&observer);
    ProfileEndpoint endpoint(1, Endpoint::SPEAKER);
    endpoint.set(VIRTUALIZER_ENABLE, {0});
    Tuning tuning("t", Endpoint::SPEAKER, false);
    tuning.set(VIRTUALIZER_ENABLE, {1});
    params.setProfileEndpoint(endpoint);
    observer.calls.clear();

    // The change check has to use the combined value: comparing the raw incoming 1 with the stored
    // 0 would report a change.
    params.setTuning(tuning);

    // The tuning's 1 combines to the 0 already stored.
    EXPECT_THAT(observer.calls, ElementsAre("source speaker"));
}

}  // namespace
}  // namespace nuvora
