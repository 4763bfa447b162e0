/*
 * Sends the left and right complex equalizer tunings together as one CEQT parameter behind a
 * two-value header.
 */
#include "core/pipeline/ComplexEqualizerTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

namespace {
constexpr int32_t kChannelCount = 2;
}  // namespace

void ComplexEqualizerTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                              Endpoint /*endpoint*/) const {
    const auto& left = valuesOf(source, COMPLEX_EQUALIZER_TUNING_LEFT);
    // The channel count leads here, while the audio optimizer header starts with the band count: a
    // left tuning of 40 values gives {2, 40}.
    const std::vector<int32_t> counts{kChannelCount, static_cast<int32_t>(left.size())};
    command.add(NpeParameter::CEQT,
                {&counts, &left, &valuesOf(source, COMPLEX_EQUALIZER_TUNING_RIGHT)});
}

}  // namespace nuvora
