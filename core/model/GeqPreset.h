#pragma once

#include <cstdint>
#include <string>

#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// The graphic equalizer curve of one profile, identified by that profile's id.
class GeqPreset : public ParameterValues {
  public:
    static constexpr ParameterSet kValidParams{GEQ_FREQUENCY, GEQ_GAIN};

    // A new, unsaved preset: id -1, dirty.
    explicit GeqPreset(int profileId);
    // A stored preset: not dirty.
    GeqPreset(int64_t id, int profileId);

    int64_t getId() const override { return id; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    int getProfileId() const { return profileId; }

    // Same profile id and equal values.
    bool equals(const GeqPreset& o) const;

    // "id=", "profileId=" lines, then the value text.
    std::string toString() const;

  private:
    int32_t profileId;
};

}  // namespace nuvora
