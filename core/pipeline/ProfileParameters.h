#pragma once

#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Profile.h"
#include "core/pipeline/ParamChangeObserver.h"

namespace nuvora {

// The effective profile-level values (IEQ, GEQ, MI steering, volume modeler enable) that feed the
// default device. Values only accumulate: a source without a parameter leaves its value alone.
class ProfileParameters : public ParameterValues {
  public:
    static constexpr ParameterSet kValidParams{
            GEQ_FREQUENCY,
            GEQ_GAIN,
            IEQ_AMOUNT,
            IEQ_ENABLE,
            IEQ_FREQUENCY,
            IEQ_ID,
            IEQ_TARGET,
            MI_ADAPTIVE_VIRTUALIZER_STEERING_ENABLE,
            MI_DIALOG_ENHANCER_STEERING_ENABLE,
            MI_DV_LEVELER_STEERING_ENABLE,
            MI_IEQ_STEERING_ENABLE,
            MI_SURROUND_COMPRESSOR_STEERING_ENABLE,
            VOLUME_MODELER_ENABLE,
    };

    // Tells `observer` (not owned, may be null) that this object is its source, endpoint OTHER.
    explicit ProfileParameters(ParamChangeObserver* observer);
    ProfileParameters(const ProfileParameters&) = delete;
    ProfileParameters& operator=(const ProfileParameters&) = delete;

    int64_t getId() const override { return -1; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    // Each remembers the object (not owned; it must outlive this one) and applies its values.
    void setProfile(Profile& profile);
    void setIeqPreset(IeqPreset& preset);
    void setGeqPreset(GeqPreset& preset);

    Profile* getProfile() const { return mProfile; }
    IeqPreset* getIeqPreset() const { return mIeqPreset; }
    GeqPreset* getGeqPreset() const { return mGeqPreset; }

    // Stores every valid, changed value of `source` and notifies the observer of each one.
    void updateParams(ParameterValues& source);

  private:
    Profile* mProfile = nullptr;
    IeqPreset* mIeqPreset = nullptr;
    GeqPreset* mGeqPreset = nullptr;
    ParamChangeObserver* const mObserver;
};

}  // namespace nuvora
