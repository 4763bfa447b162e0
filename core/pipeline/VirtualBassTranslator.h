#pragma once

#include <vector>

#include "core/pipeline/Translator.h"

namespace nuvora {

// Virtual bass ranges: the source frequency range, then the mix frequency range.
class VirtualBassTranslator : public Translator {
  public:
    static const std::vector<Parameter> kSrcParams;

    const std::vector<Parameter>& getSrcParams() const override { return kSrcParams; }
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;
};

}  // namespace nuvora
