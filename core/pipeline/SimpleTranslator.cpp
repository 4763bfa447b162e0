/*
 * Forwards one parameter's list under a fixed effect code.
 */
#include "core/pipeline/SimpleTranslator.h"

namespace nuvora {

SimpleTranslator::SimpleTranslator(NpeParameter code, Parameter source)
    : mCode(code), mSrcParams{source} {}

void SimpleTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                    Endpoint /*endpoint*/) const {
    // A parameter missing from the source is sent as an empty list.
    command.add(mCode, &valuesOf(source, mSrcParams.front()));
}

}  // namespace nuvora
