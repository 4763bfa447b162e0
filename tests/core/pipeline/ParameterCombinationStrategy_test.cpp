/*
 * Checks how an enable value stored on the profile-endpoint layer and one on the tuning layer are
 * brought together. One test asks which pairs of layer and parameter need combining, the other
 * fetches the value held by the opposite layer from a DeviceParameters. The strategy object takes
 * no setup, and -1 stands for "no answer" throughout.
 */
#include "core/pipeline/ParameterCombinationStrategy.h"

#include <gtest/gtest.h>

#include "core/pipeline/DeviceParameters.h"

namespace nuvora {
namespace {

using Strategy = ParameterCombinationStrategy;

TEST(ParameterCombinationStrategy, NeedsCombining_WhenAskedPerLayer_OnlyEndpointAndTuningShared) {
    const struct {
        Strategy::CombinationStrategy strategy;
        Parameter parameter;
        bool expected;
    } cases[] = {
            {Strategy::PROFILE_ENDPOINT, VIRTUALIZER_ENABLE, true},
            {Strategy::TUNING, VIRTUALIZER_ENABLE, true},
            {Strategy::TUNING, BASS_ENHANCER_ENABLE, true},
            {Strategy::PROFILE_ENDPOINT, VIRTUAL_BASS_ENABLE, true},
            {Strategy::PROFILE, VIRTUALIZER_ENABLE, false},
            {static_cast<Strategy::CombinationStrategy>(0), VIRTUALIZER_ENABLE, false},
            {Strategy::TUNING, VOLUME_LEVELER_ENABLE, false},
            {Strategy::PROFILE_ENDPOINT, REGULATOR_ENABLE, false},
    };
    // The rows with 0 and PROFILE use a parameter that does combine from the other two layers, so
    // their false result can come only from the layer.
    Strategy strategy;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kParameterNames[c.parameter]) + " from layer " +
                     std::to_string(c.strategy));
        EXPECT_EQ(strategy.needsCombining(c.strategy, c.parameter), c.expected);
    }
}

TEST(ParameterCombinationStrategy, GetOtherValue_WhenOtherLayerCannotAnswer_ReturnsMinusOne) {
    Strategy strategy;
    DeviceParameters device(nullptr);
    EXPECT_EQ(strategy.getOtherValue(Strategy::TUNING, nullptr, VIRTUALIZER_ENABLE), -1);
    EXPECT_EQ(strategy.getOtherValue(Strategy::TUNING, &device, VIRTUALIZER_ENABLE), -1);
    EXPECT_EQ(strategy.getOtherValue(Strategy::PROFILE_ENDPOINT, &device, VIRTUALIZER_ENABLE), -1);

    // Until here the device holds neither layer, so both directions gave -1.
    ProfileEndpoint endpoint(1, Endpoint::SPEAKER);
    endpoint.set(VIRTUALIZER_ENABLE, {1});
    // REGULATOR_ENABLE is not a profile-endpoint parameter, so a stored value does not count.
    endpoint.set(REGULATOR_ENABLE, {1});
    device.setProfileEndpoint(endpoint);
    // Asked from the tuning side, the answer is the endpoint's stored 1.
    EXPECT_EQ(strategy.getOtherValue(Strategy::TUNING, &device, VIRTUALIZER_ENABLE), 1);
    EXPECT_EQ(strategy.getOtherValue(Strategy::TUNING, &device, REGULATOR_ENABLE), -1);
    EXPECT_EQ(strategy.getOtherValue(Strategy::TUNING, &device, BASS_ENHANCER_ENABLE), -1);
    // The endpoint's 1 is still stored, so this -1 is due to the unknown layer 9 alone.
    EXPECT_EQ(strategy.getOtherValue(static_cast<Strategy::CombinationStrategy>(9), &device,
                                     VIRTUALIZER_ENABLE),
              -1);
}

}  // namespace
}  // namespace nuvora
