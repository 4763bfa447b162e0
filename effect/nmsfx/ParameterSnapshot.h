#pragma once

#include <cstdint>
#include <string>

#include "effect/dsp/ParameterSet.h"

namespace nmsfx {

// One immutable state of the effect parameters, as a parameter source publishes it.
struct ParameterSnapshot {
    ParameterSet parameters;
    // The parameter store's version the parameters come with.
    int32_t version = 0;
    // 1 for the first parameters a source obtained, one more for each later load (a file read
    // again) or connection (a service found again), so that a store version that starts over
    // is not taken for an older state.
    uint64_t generation = 0;
};

}  // namespace nmsfx
