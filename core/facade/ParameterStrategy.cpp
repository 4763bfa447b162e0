/*
 * Supplies what strategies share: the constants, the clamping, and endpoint overloads that do
 * nothing unless a subclass overrides them.
 */
#include "core/facade/ParameterStrategy.h"

namespace nuvora {

ParameterStrategy::ParameterStrategy(Parameter parameter, int32_t min, int32_t max, int32_t length)
    : min(min), max(max), parameter(parameter), length(length) {}

void ParameterStrategy::setParameter(SvContext* /*context*/, int /*profile*/, Endpoint /*e*/,
                                     ValueList& /*values*/) {}

ParameterStrategy::ValueList ParameterStrategy::getParameter(SvContext* /*context*/,
                                                             int /*profile*/, Endpoint /*e*/) {
    return {};
}

// With a range of 0 to 16, the list -3, 8, 20 becomes 0, 8, 16.
void ParameterStrategy::limit(ValueList& values) const {
    for (int32_t& v : values) {
        if (v < min) {
            v = min;
        } else if (v > max) {
            v = max;
        }
    }
}

}  // namespace nuvora
