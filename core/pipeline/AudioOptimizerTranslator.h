#pragma once

#include <vector>

#include "core/pipeline/Translator.h"

namespace nuvora {

// Audio optimizer bands: band count, channel count, frequencies, then the gains of every
// channel in the effect's channel order (L, R, C, LFE, Ls, Lrs, Rs, Rrs, Ltm, Rtm).
class AudioOptimizerTranslator : public Translator {
  public:
    static const std::vector<Parameter> kSrcParams;

    const std::vector<Parameter>& getSrcParams() const override { return kSrcParams; }
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;
};

}  // namespace nuvora
