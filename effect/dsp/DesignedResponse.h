#pragma once

#include <array>
#include <vector>

#include "effect/dsp/Biquad.h"
#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/EffectSettings.h"

namespace nmsfx {

// The response the effect is designed to have, as a tuning engineer draws it: per band stage
// the line through its band points (straight between neighbouring centres on a logarithmic
// frequency axis, level beyond the outermost centres), the IEQ's scaled by its amount, plus the
// bass enhancer's shelf, summed in dB over the stages that are on. Bands the effect leaves out
// at the sample rate are left out of the line too. nmstune draws this curve and the effect is
// measured against it, so the picture and the sound come from one definition.
class DesignedResponse {
  public:
    DesignedResponse(const EffectSettings& settings, double sampleRate);

    // The intended gain in dB at `hz` of a stream channel that gets the gains of an optimizer
    // channel (ChannelLayout::kNoOptimizerChannel for none).
    double gainDb(double hz, int optimizerChannel) const;
    std::vector<double> curve(const std::vector<double>& hz, int optimizerChannel) const;

    // Whether a band stage is on, and the span from its lowest to its highest band centre over
    // all of them: the line is drawn through the band points there. Beyond, the line holds its
    // outermost value while the effect's peaking sections return towards 0 dB, so the intended
    // response is what lies inside the span.
    bool hasBands() const { return mLowestHz > 0; }
    double lowestHz() const { return mLowestHz; }
    double highestHz() const { return mHighestHz; }

    // The line through band points at `hz`: 0 without bands.
    static double lineDb(const std::vector<Band>& bands, double hz);
    // `points` frequencies spaced evenly on a logarithmic axis from `low` to `high`.
    static std::vector<double> logFrequencies(double low, double high, size_t points);

  private:
    double mSampleRate;
    std::vector<Band> mGeq;
    std::vector<Band> mIeq;
    bool mOptimizerOn = false;
    std::array<std::vector<Band>, kOptimizerChannels> mOptimizer;
    bool mShelfOn = false;
    Biquad mShelf;
    double mLowestHz = 0;
    double mHighestHz = 0;
};

}  // namespace nmsfx
