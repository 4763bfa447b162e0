/*
 * Packs the audio optimizer bands into one AOBS parameter: a two-value header, the frequency list,
 * then ten gain lists. The band count in the header comes from the frequency list alone.
 */
#include "core/pipeline/AudioOptimizerTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

namespace {
// Channels of the audio optimizer gain table.
constexpr int32_t kChannelCount = 10;
}  // namespace

void AudioOptimizerTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                            Endpoint /*endpoint*/) const {
    const auto& frequencies = valuesOf(source, AUDIO_OPTIMIZER_FREQUENCY);
    const std::vector<int32_t> counts{static_cast<int32_t>(frequencies.size()), kChannelCount};
    // The gain lists must match kChannelCount in number, so adding or dropping one means changing
    // the constant as well. With 20 frequencies the header reads {20, 10}.
    command.add(
            NpeParameter::AOBS,
            {&counts, &frequencies, &valuesOf(source, AUDIO_OPTIMIZER_GAIN_L),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_R), &valuesOf(source, AUDIO_OPTIMIZER_GAIN_C),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_LFE),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_LS),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_LRS),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_RS),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_RRS),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_LTM),
             &valuesOf(source, AUDIO_OPTIMIZER_GAIN_RTM)});
}

}  // namespace nuvora
