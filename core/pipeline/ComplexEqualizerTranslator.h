#pragma once

#include <vector>

#include "core/pipeline/Translator.h"

namespace nuvora {

// Complex equalizer: channel count, the left tuning's length, the left tuning, the right tuning.
// Both channels are expected to carry tunings of the same length.
class ComplexEqualizerTranslator : public Translator {
  public:
    static const std::vector<Parameter> kSrcParams;

    const std::vector<Parameter>& getSrcParams() const override { return kSrcParams; }
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;
};

}  // namespace nuvora
