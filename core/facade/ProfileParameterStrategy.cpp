/*
 * Stores a profile setting that names no endpoint, limiting it first, and reads it from the
 * context.
 */
#include "core/facade/ProfileParameterStrategy.h"

namespace nuvora {

void ProfileParameterStrategy::setParameter(SvContext* context, int profile, ValueList& values) {
    // Must come before the store, since the context receives the same list.
    limit(values);
    context->setProfileParameter(profile, parameter, values);
}

ProfileParameterStrategy::ValueList ProfileParameterStrategy::getParameter(SvContext* context,
                                                                           int profile) {
    return context->getProfileParameter(profile, parameter);
}

}  // namespace nuvora
