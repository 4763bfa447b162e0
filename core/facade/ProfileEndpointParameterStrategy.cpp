/*
 * Stores a setting that each endpoint of a profile holds separately. Without an endpoint, a write
 * goes to all three and a read asks the speaker; with one, only that endpoint is touched.
 */
#include "core/facade/ProfileEndpointParameterStrategy.h"

namespace nuvora {

void ProfileEndpointParameterStrategy::setParameter(SvContext* context, int profile,
                                                    ValueList& values) {
    // Done once before the loop, so the three endpoints receive identical values.
    limit(values);
    for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
        context->setProfileParameter(profile, e, parameter, values);
    }
}

ProfileEndpointParameterStrategy::ValueList ProfileEndpointParameterStrategy::getParameter(
        SvContext* context, int profile) {
    // Speaks for the whole profile only until an endpoint is set on its own.
    return context->getProfileParameter(profile, Endpoint::SPEAKER, parameter);
}

void ProfileEndpointParameterStrategy::setParameter(SvContext* context, int profile, Endpoint e,
                                                    ValueList& values) {
    limit(values);
    context->setProfileParameter(profile, e, parameter, values);
}

ProfileEndpointParameterStrategy::ValueList ProfileEndpointParameterStrategy::getParameter(
        SvContext* context, int profile, Endpoint e) {
    return context->getProfileParameter(profile, e, parameter);
}

}  // namespace nuvora
