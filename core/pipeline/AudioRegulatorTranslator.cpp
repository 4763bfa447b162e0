/*
 * Sends the regulator bands as one ARBS parameter, list after list rather than band by band. The
 * leading count is the length of the frequency list; the other three lists are passed at their own
 * length.
 */
#include "core/pipeline/AudioRegulatorTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

void AudioRegulatorTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                            Endpoint /*endpoint*/) const {
    const auto& frequencies = valuesOf(source, REGULATOR_FREQUENCY);
    command.add(NpeParameter::ARBS, static_cast<int32_t>(frequencies.size()),
                {&frequencies, &valuesOf(source, REGULATOR_THRESHOLD_LOW),
                 &valuesOf(source, REGULATOR_THRESHOLD_HIGH),
                 &valuesOf(source, REGULATOR_ISOLATED_BAND)});
}

}  // namespace nuvora
