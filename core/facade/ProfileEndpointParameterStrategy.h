#pragma once

#include "core/facade/ParameterStrategy.h"

namespace nuvora {

// A setting that each endpoint of the profile carries. Without an endpoint it is written to the
// speaker, headphone and other endpoints alike and read from the speaker endpoint.
class ProfileEndpointParameterStrategy : public ParameterStrategy {
  public:
    using ParameterStrategy::getParameter;
    using ParameterStrategy::ParameterStrategy;
    using ParameterStrategy::setParameter;

    void setParameter(SvContext* context, int profile, ValueList& values) override;
    ValueList getParameter(SvContext* context, int profile) override;
    void setParameter(SvContext* context, int profile, Endpoint e, ValueList& values) override;
    ValueList getParameter(SvContext* context, int profile, Endpoint e) override;
};

}  // namespace nuvora
