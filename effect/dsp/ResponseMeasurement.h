#pragma once

#include <vector>

#include "effect/dsp/FilterPlan.h"

namespace nmsfx {

// Measures what a filter plan does to audio by running it: periodic white noise (one period of
// 2^k frames, about 0.34 s, played twice) through an EffectProcessor, and the spectrum of the
// second period of the output divided by that of the input. Once the processor has settled on
// the periodic input, that quotient is its frequency response at every bin of the period's
// spectrum (about 3 Hz apart), exactly but for rounding. Each frequency asked for is measured
// at the bin nearest to it.
class ResponseMeasurement {
  public:
    struct Result {
        // The bins measured, one per frequency asked for (equal for frequencies that share a
        // bin).
        std::vector<double> hz;
        // Per channel of the plan, the magnitude in dB at each of them.
        std::vector<std::vector<double>> db;
    };

    // The noise is the same for every channel and every run, so equal plans measure equal.
    static Result measure(const FilterPlan& plan, const std::vector<double>& hz);
};

}  // namespace nmsfx
