#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/dsp/ParameterSet.h"
#include "tools/common/StoreText.h"

namespace nmstune {

// What the reference effect (libnmsfx, as nmsfx runs it) does for an output device, as one
// plot: per channel of a stereo stream at 48 kHz the intended response (the effect's designed
// response: the GEQ over the IEQ, the bass enhancer's shelf, the audio optimizer's channel gains,
// each stage that is on) and the response measured by running the effect on white noise, so a
// tuning engineer sees the two agree. Devices with the same parameters share one design and
// one measurement.
class EffectResponsePlot {
  public:
    static constexpr double kSampleRate = 48000;

    explicit EffectResponsePlot(const nms::StoreContent& content);

    std::string svg(uint32_t device);

  private:
    // The curves of one device's plot.
    struct Curve {
        std::string name;
        std::vector<double> hz;
        std::vector<double> db;
        bool dashed;
        // The band centres, which the curve marks.
        std::vector<double> markerHz;
    };
    struct Curves {
        nmsfx::DeviceParameters parameters;
        std::vector<Curve> curves;
    };

    std::vector<Curve> curvesFor(const nmsfx::DeviceParameters& parameters);

    nmsfx::ParameterSet mParameters;
    std::vector<double> mGrid;
    // Devices with the same parameters share their curves.
    std::vector<Curves> mCurves;
};

}  // namespace nmstune
