#pragma once

#include <cstdint>
#include <vector>

#include "core/context/SvContext.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// How one public parameter number reaches the global context: which Parameter it stands for,
// the range its values are limited to, how many values it carries, and (in the subclass) which
// object of the profile holds it. Stateless beyond these constants.
class ParameterStrategy {
  public:
    using ValueList = std::vector<int32_t>;

    ParameterStrategy(Parameter parameter, int32_t min, int32_t max, int32_t length);
    virtual ~ParameterStrategy() = default;
    ParameterStrategy(const ParameterStrategy&) = delete;
    ParameterStrategy& operator=(const ParameterStrategy&) = delete;

    // May limit `values` in place before storing them, so the caller sees what was stored.
    virtual void setParameter(SvContext* context, int profile, ValueList& values) = 0;
    // For one endpoint of the profile; strategies that are not endpoint-based ignore it.
    virtual void setParameter(SvContext* context, int profile, Endpoint e, ValueList& values);
    virtual ValueList getParameter(SvContext* context, int profile) = 0;
    // Empty for strategies that are not endpoint-based.
    virtual ValueList getParameter(SvContext* context, int profile, Endpoint e);
    virtual Parameter getParameter() const { return parameter; }
    virtual int getParamLength() const { return length; }

  protected:
    // Replaces every value below min by min and every value above max by max; the list keeps
    // its length.
    void limit(ValueList& values) const;

    const int32_t min;
    const int32_t max;
    const Parameter parameter;
    const int32_t length;
};

}  // namespace nuvora
