#pragma once

#include "core/facade/ParameterStrategy.h"

namespace nuvora {

// The virtualizer switch of one fixed endpoint of the profile. Values pass unlimited, and the
// endpoint-based operations do not apply to it.
class VirtualizerStrategy : public ParameterStrategy {
  public:
    VirtualizerStrategy(Endpoint endpoint, Parameter parameter, int32_t min, int32_t max,
                        int32_t length);

    using ParameterStrategy::getParameter;
    using ParameterStrategy::setParameter;

    void setParameter(SvContext* context, int profile, ValueList& values) override;
    ValueList getParameter(SvContext* context, int profile) override;

  private:
    const Endpoint endpoint;
};

}  // namespace nuvora
