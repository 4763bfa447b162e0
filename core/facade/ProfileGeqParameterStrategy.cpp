/*
 * Passes a GEQ setting to the context after limiting it, and returns what the context holds when
 * read.
 */
#include "core/facade/ProfileGeqParameterStrategy.h"

namespace nuvora {

void ProfileGeqParameterStrategy::setParameter(SvContext* context, int profile, ValueList& values) {
    // Works on the caller's own list, so afterwards the caller sees the limited numbers.
    limit(values);
    context->setProfileGeqParameter(profile, parameter, values);
}

ProfileGeqParameterStrategy::ValueList ProfileGeqParameterStrategy::getParameter(SvContext* context,
                                                                                 int profile) {
    return context->getProfileGeqParameter(profile, parameter);
}

}  // namespace nuvora
