#pragma once

#include <array>
#include <memory>
#include <vector>

#include "effect/dsp/BandEqualizer.h"
#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/EffectSettings.h"
#include "effect/dsp/FilterPlan.h"

namespace nmsfx {

// The effect made for one stream: the sections of every applied stage at a sample rate for a
// channel layout, and what went into them (the bands each stage uses and leaves out, how
// closely the solved sections meet the band gains). Stages that are off or invalid contribute
// identity sections.
class EffectDesign {
  public:
    EffectDesign(const EffectSettings& settings, double sampleRate, const ChannelLayout& layout);

    const FilterPlan& plan() const { return *mPlan; }
    double sampleRate() const { return mSampleRate; }
    const ChannelLayout& layout() const { return mLayout; }

    // Band stages as designed; empty designs for stages that are not on.
    const BandEqualizer::Design& geq() const { return mGeq; }
    const BandEqualizer::Design& ieq() const { return mIeq; }
    // The optimizer's design for an optimizer channel that the layout uses.
    const BandEqualizer::Design& optimizer(int optimizerChannel) const {
        return mOptimizer[static_cast<size_t>(optimizerChannel)];
    }
    // Bands at or above 0.45 times the sample rate, per stage.
    const std::vector<Band>& geqLeftOut() const { return mGeqLeftOut; }
    const std::vector<Band>& ieqLeftOut() const { return mIeqLeftOut; }
    const std::vector<double>& optimizerLeftOut() const { return mOptimizerLeftOut; }
    // Whether the bass enhancer's shelf is in the plan (on, valid and below 0.45 fs).
    bool shelfApplied() const { return mShelfApplied; }
    bool shelfLeftOut() const { return mShelfLeftOut; }

  private:
    double mSampleRate;
    ChannelLayout mLayout;
    std::unique_ptr<FilterPlan> mPlan;
    BandEqualizer::Design mGeq;
    BandEqualizer::Design mIeq;
    std::array<BandEqualizer::Design, kOptimizerChannels> mOptimizer;
    std::vector<Band> mGeqLeftOut;
    std::vector<Band> mIeqLeftOut;
    std::vector<double> mOptimizerLeftOut;
    bool mShelfApplied = false;
    bool mShelfLeftOut = false;
};

}  // namespace nmsfx
