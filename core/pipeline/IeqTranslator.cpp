/*
 * Sends the IEQ curve as one IEBS parameter, whose band count is the length of the frequency list,
 * not of the target list.
 */
#include "core/pipeline/IeqTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

void IeqTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                 Endpoint /*endpoint*/) const {
    const auto& frequencies = valuesOf(source, IEQ_FREQUENCY);
    command.add(NpeParameter::IEBS, static_cast<int32_t>(frequencies.size()),
                {&frequencies, &valuesOf(source, IEQ_TARGET)});
}

}  // namespace nuvora
