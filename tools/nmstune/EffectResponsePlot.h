#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/dsp/FilterPlan.h"
#include "effect/dsp/ParameterSet.h"
#include "effect/dsp/ResponseMeasurement.h"
#include "tools/common/StoreText.h"

namespace nmstune {

// What the reference effect (libnmsfx, as nmsfx runs it) does for an output device, as one
// plot: per channel of a stereo stream at 48 kHz the intended response (the effect's designed
// response: the GEQ over the IEQ, the bass enhancer's shelf, the audio optimizer's channel gains,
// each stage that is on) and the response measured by running the effect on white noise, so a
// tuning engineer sees the two agree. Devices whose effect designs the same filters share one
// measurement.
class EffectResponsePlot {
  public:
    static constexpr double kSampleRate = 48000;

    explicit EffectResponsePlot(const nms::StoreContent& content);

    std::string svg(uint32_t device);

  private:
    struct Measured {
        std::unique_ptr<nmsfx::FilterPlan> plan;
        nmsfx::ResponseMeasurement::Result result;
    };

    const nmsfx::ResponseMeasurement::Result& measure(const nmsfx::FilterPlan& plan);

    nmsfx::ParameterSet mParameters;
    std::vector<double> mGrid;
    std::vector<Measured> mMeasured;
};

}  // namespace nmstune
