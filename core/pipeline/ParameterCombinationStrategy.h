#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ParameterSet.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

class DeviceParameters;

// Decides the effective value of the enables that both a profile endpoint and a tuning may
// carry: the AND of the two layers. Stateless.
class ParameterCombinationStrategy {
  public:
    // Which layer an update comes from.
    enum CombinationStrategy : int32_t {
        PROFILE = 1,
        PROFILE_ENDPOINT = 2,
        TUNING = 3,
    };

    // The enables whose effective value combines the profile endpoint and the tuning.
    static constexpr ParameterSet kProfileEndpointAndTuningParams{
            BASS_ENHANCER_ENABLE,
            VIRTUAL_BASS_ENABLE,
            VIRTUALIZER_ENABLE,
    };

    bool isIntermediateProfileEndpointParam(Parameter p) const;
    bool needsCombining(CombinationStrategy s, Parameter p) const;

    // First value of `p` in the layer the update does not come from; -1 when that layer is
    // missing or has no value for `p`.
    int32_t getOtherValue(CombinationStrategy s, DeviceParameters* device, Parameter p) const;

    // The list to store as the effective value of `p` for an update from layer `s`.
    std::vector<int32_t> getValue(CombinationStrategy s, DeviceParameters* device, Parameter p,
                                  std::vector<int32_t> values) const;
};

}  // namespace nuvora
