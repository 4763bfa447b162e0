#pragma once

#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// Observer of one effective parameter set: learns which set it translates from and is told of
// every parameter whose effective value changed.
class ParamChangeObserver {
  public:
    virtual ~ParamChangeObserver() = default;

    // The value set this observer translates from and the endpoint kind of its device.
    virtual void setSource(ParameterValues* source, Endpoint endpoint) = 0;

    // The effective value of `parameter` in the source changed.
    virtual void onParameterChanged(Parameter parameter) = 0;
};

}  // namespace nuvora
