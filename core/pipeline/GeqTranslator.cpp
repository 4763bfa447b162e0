/*
 * Sends the graphic equalizer as two parameters: GEBS with band count, frequencies and gains, then
 * VCBF, which is given the same frequency list alone.
 */
#include "core/pipeline/GeqTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

void GeqTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                 Endpoint /*endpoint*/) const {
    const auto& frequencies = valuesOf(source, GEQ_FREQUENCY);
    command.add(NpeParameter::GEBS, static_cast<int32_t>(frequencies.size()),
                {&frequencies, &valuesOf(source, GEQ_GAIN)});
    command.add(NpeParameter::VCBF, &frequencies);
}

}  // namespace nuvora
