#pragma once

#include <vector>

#include "core/pipeline/Translator.h"

namespace nuvora {

// Virtualizer output mode: enable, the device's endpoint kind, orientation and, for a speaker
// only, the output mix matrix.
class OutputModeTranslator : public Translator {
  public:
    static const std::vector<Parameter> kSrcParams;

    const std::vector<Parameter>& getSrcParams() const override { return kSrcParams; }
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;
};

}  // namespace nuvora
