#pragma once

#include <set>
#include <string>
#include <utility>

#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"

namespace nuvora {

// The result of parsing one tuning file: its versions, its signature and its entities.
// The collections hold pointers ordered by address, so their order carries no meaning. The
// entities are not owned: they belong to the parser that made them, and a DeviceData must not
// outlive it.
class DeviceData {
  public:
    DeviceData() = default;
    virtual ~DeviceData() = default;

    virtual std::string getFormatVersion() const { return formatVersion; }
    virtual std::string getToolVersion() const { return toolVersion; }
    virtual std::set<IeqPreset*>& getIeqPresets() { return ieqPresets; }
    virtual std::set<GeqPreset*>& getGeqPresets() { return geqPresets; }
    virtual std::set<Profile*>& getProfiles() { return profiles; }
    virtual std::set<ProfileEndpoint*>& getProfileEndpoints() { return profileEndpoints; }
    virtual std::set<Tuning*>& getTunings() { return tunings; }
    virtual std::set<DeviceTuning*>& getDeviceTunings() { return deviceTunings; }
    virtual void setFormatVersion(std::string v) { formatVersion = std::move(v); }
    virtual void setToolVersion(std::string v) { toolVersion = std::move(v); }
    // Each collection setter makes the collection a copy of s.
    virtual void setIeqPresets(const std::set<IeqPreset*>& s) { ieqPresets = s; }
    virtual void setGeqPresets(const std::set<GeqPreset*>& s) { geqPresets = s; }
    virtual void setProfiles(const std::set<Profile*>& s) { profiles = s; }
    virtual void setProfileEndPoints(const std::set<ProfileEndpoint*>& s) { profileEndpoints = s; }
    virtual void setTunings(const std::set<Tuning*>& s) { tunings = s; }
    virtual void setDeviceTunings(const std::set<DeviceTuning*>& s) { deviceTunings = s; }
    virtual std::string getSignature() const { return signature; }
    virtual void setSignature(std::string s) { signature = std::move(s); }

    // Selects the "off" IEQ preset in every profile whose IEQ_ENABLE value starts with 0.
    // A profile without an IEQ_ENABLE value is left as it is.
    virtual void validateData();

  private:
    std::string formatVersion;
    std::string toolVersion;
    std::string signature;
    std::set<IeqPreset*> ieqPresets;
    std::set<GeqPreset*> geqPresets;
    std::set<Profile*> profiles;
    std::set<ProfileEndpoint*> profileEndpoints;
    std::set<Tuning*> tunings;
    std::set<DeviceTuning*> deviceTunings;
};

}  // namespace nuvora
