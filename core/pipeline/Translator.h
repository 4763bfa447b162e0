#pragma once

#include <vector>

#include "core/command/SetParamCommand.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// Turns user-level parameter values into effect-parameter entries of a parameter-set command.
// Instances are immutable and shared by every device.
class Translator {
  public:
    virtual ~Translator() = default;

    // The parameters this translator reads, in a fixed order; lives as long as the translator.
    virtual const std::vector<Parameter>& getSrcParams() const = 0;

    // Appends this translator's entries, computed from the current values in `source`, for a
    // device of kind `endpoint`.
    virtual void npeTranslate(SetParamCommand& command, ParameterValues& source,
                              Endpoint endpoint) const = 0;

  protected:
    // The values of `p` in `source`; an empty list when it has none.
    static const ParameterValues::ValueList& valuesOf(const ParameterValues& source, Parameter p);
};

}  // namespace nuvora
