#pragma once

#include <cstdint>
#include <string>

#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// The settings of one profile for one endpoint kind.
class ProfileEndpoint : public ParameterValues {
  public:
    static constexpr ParameterSet kValidParams{
            BASS_ENHANCER_ENABLE,
            CALIBRATION_BOOST,
            DIALOG_ENHANCER_AMOUNT,
            DIALOG_ENHANCER_DUCKING,
            DIALOG_ENHANCER_ENABLE,
            GRAPHIC_EQUALIZER_ENABLE,
            SURROUND_BOOST,
            SURROUND_DECODER_ENABLE,
            VIRTUAL_BASS_ENABLE,
            VIRTUALIZER_ENABLE,
            VOLMAX_BOOST,
            VOLUME_LEVELER_AMOUNT,
            VOLUME_LEVELER_ENABLE,
            VOLUME_LEVELER_IN_TARGET,
            VOLUME_LEVELER_OUT_TARGET,
    };

    // A new, unsaved endpoint: id -1, dirty.
    ProfileEndpoint(int profileId, Endpoint endpoint);
    // A stored endpoint: not dirty.
    ProfileEndpoint(int64_t id, int profileId, Endpoint endpoint);

    int64_t getId() const override { return id; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    int getProfileId() const { return profileId; }
    Endpoint getEndpoint() const { return endpoint; }

    // Same endpoint, profile id and values.
    bool equals(const ProfileEndpoint& o) const;

    // "id=", "profileId=", "endpoint=" lines, then the value text.
    std::string toString() const;

  private:
    int32_t profileId;
    Endpoint endpoint;
};

}  // namespace nuvora
