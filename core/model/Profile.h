#pragma once

#include <cstdint>
#include <string>

#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// A user-selectable sound profile: profile-level switches plus the selected IEQ preset type and
// the selected GEQ preset (named by the profile id it belongs to).
class Profile : public ParameterValues {
  public:
    static constexpr ParameterSet kValidParams{
            IEQ_AMOUNT,
            IEQ_ENABLE,
            MI_ADAPTIVE_VIRTUALIZER_STEERING_ENABLE,
            MI_DIALOG_ENHANCER_STEERING_ENABLE,
            MI_DV_LEVELER_STEERING_ENABLE,
            MI_IEQ_STEERING_ENABLE,
            MI_SURROUND_COMPRESSOR_STEERING_ENABLE,
            VOLUME_MODELER_ENABLE,
    };

    // A new, unsaved profile on its own GEQ preset: id -1, dirty.
    Profile(int profileId, std::string name, PresetType selectedIeqPreset);
    // A stored profile on its own GEQ preset: not dirty.
    Profile(int64_t id, int profileId, std::string name, PresetType selectedIeqPreset);

    int64_t getId() const override { return id; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    int getProfileId() const { return profileId; }
    std::string getName() const { return name; }
    PresetType getSelectedIeqPreset() const { return selectedIeqPreset; }
    int getSelectedGeqPreset() const { return selectedGeqPreset; }

    // Each setter marks the profile dirty.
    void setName(std::string n);
    void setSelectedIeqPreset(PresetType type);
    void setSelectedGeqPreset(int geqProfileId);

    // Same profile id, selected IEQ preset and values; name and selected GEQ preset are not
    // compared.
    bool equals(const Profile& o) const;

    // "id=", "profileId=", "name=", "selectedIeqPreset=", "selectedGeqPreset=" lines, then the
    // value text.
    std::string toString() const;

  private:
    int32_t profileId;
    std::string name;
    PresetType selectedIeqPreset;
    int32_t selectedGeqPreset;
};

}  // namespace nuvora
