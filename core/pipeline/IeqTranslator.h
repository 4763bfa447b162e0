/*
 * Declares a translator without instance fields that writes the IEQ curve into a command; its
 * source parameter list is static and returned by reference.
 */
#pragma once

#include <vector>

#include "core/pipeline/Translator.h"

namespace nuvora {

// IEQ curve: band count, frequencies, targets.
class IeqTranslator : public Translator {
  public:
    static const std::vector<Parameter> kSrcParams;

    const std::vector<Parameter>& getSrcParams() const override { return kSrcParams; }
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;
};

}  // namespace nuvora
