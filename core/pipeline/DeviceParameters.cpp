/*
 * Layers profile, endpoint and tuning values into the effective values of one device. Each setter
 * remembers its source object and passes it to updateParams, which has the strategy work out every
 * effective value, stores it and reports it to the observer if it changed.
 */
#include "core/pipeline/DeviceParameters.h"

namespace nuvora {

DeviceParameters::DeviceParameters(ParamChangeObserver* observer)
    : mObserver(observer), mStrategy(std::make_unique<ParameterCombinationStrategy>()) {
    if (mObserver != nullptr) {
        mObserver->setSource(this, Endpoint::OTHER);
    }
}

DeviceParameters::~DeviceParameters() = default;

void DeviceParameters::setProfile(Profile& profile) {
    // Remembered before updateParams runs, because the strategy receives this object and can reach
    // the current sources through its getters.
    mProfile = &profile;
    updateParams(profile, ParameterCombinationStrategy::PROFILE);
}

void DeviceParameters::setProfileEndpoint(ProfileEndpoint& endpoint) {
    mProfileEndpoint = &endpoint;
    updateParams(endpoint, ParameterCombinationStrategy::PROFILE_ENDPOINT);
}

void DeviceParameters::setTuning(Tuning& tuning) {
    mTuning = &tuning;
    if (mObserver != nullptr) {
        mObserver->setSource(this, tuning.getEndpoint());
    }
    updateParams(tuning, ParameterCombinationStrategy::TUNING);
}

void DeviceParameters::updateParams(ParameterValues& source,
                                    ParameterCombinationStrategy::CombinationStrategy strategy) {
    for (const auto& [parameter, list] : source.values) {
        std::vector<int32_t> effective = mStrategy->getValue(strategy, this, parameter, list);
        // checkAndUpdate stays on the left of the condition: it stores the value, which must
        // happen even when there is no observer.
        if (checkAndUpdate(parameter, effective) && mObserver != nullptr) {
            mObserver->onParameterChanged(parameter);
        }
    }
}

}  // namespace nuvora
