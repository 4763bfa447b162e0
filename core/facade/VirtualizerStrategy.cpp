/*
 * Binds a setting to the endpoint chosen at construction, so callers give only a profile and both
 * directions use that endpoint.
 */
#include "core/facade/VirtualizerStrategy.h"

namespace nuvora {

VirtualizerStrategy::VirtualizerStrategy(Endpoint endpoint, Parameter parameter, int32_t min,
                                         int32_t max, int32_t length)
    : ParameterStrategy(parameter, min, max, length), endpoint(endpoint) {}

void VirtualizerStrategy::setParameter(SvContext* context, int profile, ValueList& values) {
    // There is no limit call here: the range given to the constructor does not alter the list.
    context->setProfileParameter(profile, endpoint, parameter, values);
}

VirtualizerStrategy::ValueList VirtualizerStrategy::getParameter(SvContext* context, int profile) {
    return context->getProfileParameter(profile, endpoint, parameter);
}

}  // namespace nuvora
