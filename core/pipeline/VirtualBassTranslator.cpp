/*
 * Sends the four virtual bass frequency bounds as two entries of two lists each.
 */
#include "core/pipeline/VirtualBassTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

void VirtualBassTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                         Endpoint /*endpoint*/) const {
    // The indexes follow the order of kSrcParams: low bound first, then high.
    command.add(NpeParameter::VBSF,
                {&valuesOf(source, kSrcParams[0]), &valuesOf(source, kSrcParams[1])});
    command.add(NpeParameter::VBMF,
                {&valuesOf(source, kSrcParams[2]), &valuesOf(source, kSrcParams[3])});
}

}  // namespace nuvora
