/*
 * Works out the list to store when an enable shared by two layers is updated. getValue asks
 * needsCombining whether the parameter is shared, then takes the opposite layer's first value from
 * getOtherValue. Without such a value the incoming list passes through unchanged.
 */
#include "core/pipeline/ParameterCombinationStrategy.h"

#include "core/pipeline/DeviceParameters.h"

namespace nuvora {

bool ParameterCombinationStrategy::isIntermediateProfileEndpointParam(Parameter p) const {
    return kProfileEndpointAndTuningParams.contains(p);
}

// A PROFILE update is never combined, whatever the parameter.
bool ParameterCombinationStrategy::needsCombining(CombinationStrategy s, Parameter p) const {
    return (s == PROFILE_ENDPOINT || s == TUNING) && isIntermediateProfileEndpointParam(p);
}

int32_t ParameterCombinationStrategy::getOtherValue(CombinationStrategy s, DeviceParameters* device,
                                                    Parameter p) const {
    if (device == nullptr) {
        return -1;
    }
    ParameterValues* other = nullptr;
    switch (s) {
        case PROFILE:
        case PROFILE_ENDPOINT:
            other = device->getTuning();
            break;
        case TUNING:
            other = device->getProfileEndpoint();
            break;
        default:
            return -1;
    }
    if (other == nullptr || !other->getValidParams().contains(p)) {
        return -1;
    }
    const auto& values = other->values;
    const auto it = values.find(p);
    if (it == values.end() || it->second.empty()) {
        return -1;
    }
    return it->second.front();
}

std::vector<int32_t> ParameterCombinationStrategy::getValue(CombinationStrategy s,
                                                            DeviceParameters* device, Parameter p,
                                                            std::vector<int32_t> values) const {
    // An empty incoming list has no enable to combine; it is stored as it came.
    if (!needsCombining(s, p) || values.empty()) {
        return values;
    }
    const int32_t other = getOtherValue(s, device, p);
    // Here -1 means the other layer has no say, so the update stands alone.
    if (other == -1) {
        return values;
    }
    // Any nonzero incoming value counts as 1. A tuning's {1} against an endpoint's {0} stores {0};
    // against {1} it stores {1}.
    const int32_t flag = values.front() != 0 ? 1 : 0;
    return {other & flag};
}

}  // namespace nuvora
