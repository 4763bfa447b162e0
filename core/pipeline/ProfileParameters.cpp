/*
 * Merges the values of a profile and its presets into one set and reports each change to the
 * observer.
 */
#include "core/pipeline/ProfileParameters.h"

namespace nuvora {

ProfileParameters::ProfileParameters(ParamChangeObserver* observer) : mObserver(observer) {
    if (mObserver != nullptr) {
        // Runs during construction, so the observer should only keep the pointer here, as
        // ParameterTranslator does.
        mObserver->setSource(this, Endpoint::OTHER);
    }
}

void ProfileParameters::setProfile(Profile& profile) {
    mProfile = &profile;
    updateParams(profile);
}

void ProfileParameters::setIeqPreset(IeqPreset& preset) {
    mIeqPreset = &preset;
    updateParams(preset);
}

void ProfileParameters::setGeqPreset(GeqPreset& preset) {
    mGeqPreset = &preset;
    updateParams(preset);
}

void ProfileParameters::updateParams(ParameterValues& source) {
    for (const auto& [parameter, list] : source.values) {
        // The value is stored before the notice goes out.
        if (checkAndUpdate(parameter, list) && mObserver != nullptr) {
            mObserver->onParameterChanged(parameter);
        }
    }
}

}  // namespace nuvora
