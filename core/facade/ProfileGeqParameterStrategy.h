#pragma once

#include "core/facade/ParameterStrategy.h"

namespace nuvora {

// A setting of the profile's GEQ preset, limited to its range.
class ProfileGeqParameterStrategy : public ParameterStrategy {
  public:
    using ParameterStrategy::getParameter;
    using ParameterStrategy::ParameterStrategy;
    using ParameterStrategy::setParameter;

    void setParameter(SvContext* context, int profile, ValueList& values) override;
    ValueList getParameter(SvContext* context, int profile) override;
};

}  // namespace nuvora
