#pragma once

#include <vector>

#include "core/pipeline/Translator.h"

namespace nuvora {

// Graphic equalizer: the band layout with gains, then the band frequencies on their own.
class GeqTranslator : public Translator {
  public:
    static const std::vector<Parameter> kSrcParams;

    const std::vector<Parameter>& getSrcParams() const override { return kSrcParams; }
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;
};

}  // namespace nuvora
