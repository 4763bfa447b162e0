/*
 * Builds the effect's DOM entry from the virtualizer enable, the endpoint kind, the orientation
 * and sometimes the mix matrix.
 */
#include "core/pipeline/OutputModeTranslator.h"

#include "core/command/NpeParameter.h"

namespace nuvora {

void OutputModeTranslator::npeTranslate(SetParamCommand& command, ParameterValues& source,
                                        Endpoint endpoint) const {
    const std::vector<int32_t> endpointValue{static_cast<int32_t>(endpoint)};
    std::vector<const std::vector<int32_t>*> lists{&valuesOf(source, VIRTUALIZER_ENABLE),
                                                   &endpointValue, &valuesOf(source, ORIENTATION)};
    // Only a speaker's entry ends with the matrix, so other endpoints send three lists instead of
    // four.
    if (endpoint == Endpoint::SPEAKER) {
        lists.push_back(&valuesOf(source, OUTPUT_MIX_MATRIX));
    }
    command.add(NpeParameter::DOM, lists);
}

}  // namespace nuvora
