#pragma once

#include <memory>

#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/pipeline/ParamChangeObserver.h"
#include "core/pipeline/ParameterCombinationStrategy.h"
#include "core/pipeline/ProfileParameters.h"

namespace nuvora {

// The effective device-level values of one output device, layered from the profile, the
// profile endpoint of the device's port and the tuning selected for it. Values only accumulate.
class DeviceParameters : public ParameterValues {
  public:
    // Every parameter that is not profile-level.
    static constexpr ParameterSet kValidParams =
            ParameterSet::all() - ProfileParameters::kValidParams;

    // Tells `observer` (not owned, may be null) that this object is its source, endpoint OTHER.
    explicit DeviceParameters(ParamChangeObserver* observer);
    ~DeviceParameters() override;
    DeviceParameters(const DeviceParameters&) = delete;
    DeviceParameters& operator=(const DeviceParameters&) = delete;

    int64_t getId() const override { return -1; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    // Each remembers the object (not owned; it must outlive this one) and applies its values.
    void setProfile(Profile& profile);
    void setProfileEndpoint(ProfileEndpoint& endpoint);
    // Also switches the observer to the tuning's endpoint kind before any value is applied.
    void setTuning(Tuning& tuning);

    Profile* getProfile() const { return mProfile; }
    ProfileEndpoint* getProfileEndpoint() const { return mProfileEndpoint; }
    Tuning* getTuning() const { return mTuning; }

    // Stores every valid, changed effective value of `source` and notifies the observer.
    void updateParams(ParameterValues& source,
                      ParameterCombinationStrategy::CombinationStrategy strategy);

  private:
    Profile* mProfile = nullptr;
    ProfileEndpoint* mProfileEndpoint = nullptr;
    Tuning* mTuning = nullptr;
    ParamChangeObserver* const mObserver;
    const std::unique_ptr<ParameterCombinationStrategy> mStrategy;
};

}  // namespace nuvora
