#pragma once

#include <cstdint>
#include <string>

#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// One IEQ curve of a preset type. The preset always carries its own type under IEQ_ID.
class IeqPreset : public ParameterValues {
  public:
    static constexpr ParameterSet kValidParams{IEQ_FREQUENCY, IEQ_ID, IEQ_TARGET};

    // Both constructors store [type] under IEQ_ID with set(), so a preset always starts dirty.
    explicit IeqPreset(PresetType type);
    IeqPreset(int64_t id, PresetType type);

    int64_t getId() const override { return id; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    PresetType getType() const { return type; }

    // "id=", "type=" lines, then the value text (which leaves out IEQ_ID).
    std::string toString() const;

  private:
    PresetType type;
};

}  // namespace nuvora
