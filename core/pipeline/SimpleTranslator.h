#pragma once

#include <vector>

#include "core/command/NpeParameter.h"
#include "core/pipeline/Translator.h"

namespace nuvora {

// Sends the values of one parameter unchanged as one effect parameter.
class SimpleTranslator : public Translator {
  public:
    SimpleTranslator(NpeParameter code, Parameter source);

    const std::vector<Parameter>& getSrcParams() const override { return mSrcParams; }
    // One entry holding the parameter's values in stored order; the endpoint is not used.
    void npeTranslate(SetParamCommand& command, ParameterValues& source,
                      Endpoint endpoint) const override;

    NpeParameter getCode() const { return mCode; }

  private:
    const NpeParameter mCode;
    const std::vector<Parameter> mSrcParams;
};

}  // namespace nuvora
