#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/model/DeviceTuning.h"
#include "core/model/EntityOrder.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"

namespace nuvora {

// The result of parsing one tuning file: its versions, its signature and its entities.
// Each collection is kept in EntityOrder: by the entities' identities (preset type, profile id,
// endpoint, tuning name, device) and then their content, never by address or by the order of the
// file, so everything that walks them (the database rebuild above all) does the same for the
// same file. The entities are not owned: they belong to the parser that made them, and a
// DeviceData must not outlive it.
class DeviceData {
  public:
    DeviceData() = default;
    virtual ~DeviceData() = default;

    virtual std::string getFormatVersion() const { return formatVersion; }
    virtual std::string getToolVersion() const { return toolVersion; }
    virtual const std::vector<IeqPreset*>& getIeqPresets() const { return ieqPresets; }
    virtual const std::vector<GeqPreset*>& getGeqPresets() const { return geqPresets; }
    virtual const std::vector<Profile*>& getProfiles() const { return profiles; }
    virtual const std::vector<ProfileEndpoint*>& getProfileEndpoints() const {
        return profileEndpoints;
    }
    virtual const std::vector<Tuning*>& getTunings() const { return tunings; }
    virtual const std::vector<DeviceTuning*>& getDeviceTunings() const { return deviceTunings; }
    virtual void setFormatVersion(std::string v) { formatVersion = std::move(v); }
    virtual void setToolVersion(std::string v) { toolVersion = std::move(v); }
    // Each collection setter makes the collection a copy of s, in EntityOrder.
    virtual void setIeqPresets(std::vector<IeqPreset*> s) { ieqPresets = sorted(std::move(s)); }
    virtual void setGeqPresets(std::vector<GeqPreset*> s) { geqPresets = sorted(std::move(s)); }
    virtual void setProfiles(std::vector<Profile*> s) { profiles = sorted(std::move(s)); }
    virtual void setProfileEndPoints(std::vector<ProfileEndpoint*> s) {
        profileEndpoints = sorted(std::move(s));
    }
    virtual void setTunings(std::vector<Tuning*> s) { tunings = sorted(std::move(s)); }
    virtual void setDeviceTunings(std::vector<DeviceTuning*> s) {
        deviceTunings = sorted(std::move(s));
    }
    virtual std::string getSignature() const { return signature; }
    virtual void setSignature(std::string s) { signature = std::move(s); }

    // Selects the "off" IEQ preset in every profile whose IEQ_ENABLE value starts with 0.
    // A profile without an IEQ_ENABLE value is left as it is. The profiles stay in EntityOrder.
    virtual void validateData();

  private:
    // Null entries are dropped.
    template <typename Entity>
    static std::vector<Entity*> sorted(std::vector<Entity*> entities) {
        entities.erase(std::remove(entities.begin(), entities.end(), nullptr), entities.end());
        EntityOrder::sort(entities);
        return entities;
    }

    std::string formatVersion;
    std::string toolVersion;
    std::string signature;
    std::vector<IeqPreset*> ieqPresets;
    std::vector<GeqPreset*> geqPresets;
    std::vector<Profile*> profiles;
    std::vector<ProfileEndpoint*> profileEndpoints;
    std::vector<Tuning*> tunings;
    std::vector<DeviceTuning*> deviceTunings;
};

}  // namespace nuvora
