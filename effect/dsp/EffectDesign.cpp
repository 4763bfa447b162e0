/*
 * Builds the filter plan for one combination of settings, sample rate and channel layout. The
 * graphic equalizer, the IEQ and the shelf are designed once and copied to each channel, while the
 * optimizer's sections are chosen by the channel's position in the layout. What does not fit below
 * the band limit is recorded as left out, so that it can be told apart from a stage that is off.
 */
#include "effect/dsp/EffectDesign.h"

#include <algorithm>

namespace nmsfx {

namespace {

using State = EffectSettings::State;

// Stops at kMaxBands sections so that a longer design cannot write past its stage's slots. Slots
// beyond the design's last section are not touched.
void place(const BandEqualizer::Design& d, size_t firstSlot, Biquad* channel) {
    for (size_t k = 0; k < d.sections.size() && k < kMaxBands; ++k) {
        channel[firstSlot + k] = d.sections[k];
    }
}

}  // namespace

EffectDesign::EffectDesign(const EffectSettings& settings, double sampleRate,
                           const ChannelLayout& layout)
    : mSampleRate(sampleRate), mLayout(layout), mPlan(std::make_unique<FilterPlan>()) {
    mPlan->sampleRate = sampleRate;
    mPlan->channels = std::min(layout.channels(), kMaxChannels);

    if (settings.geq.state == State::ON) {
        mGeq = BandEqualizer::design(
                BandEqualizer::usableBands(settings.geq.bands, sampleRate, &mGeqLeftOut),
                sampleRate);
    }
    if (settings.ieq.state == State::ON) {
        mIeq = BandEqualizer::design(
                BandEqualizer::usableBands(settings.ieq.bands, sampleRate, &mIeqLeftOut),
                sampleRate);
    }
    // Stays the identity when the bass stage is off or its cutoff is too high, so the shelf slot
    // can be filled without a condition.
    Biquad shelf;
    if (settings.bass.state == State::ON) {
        if (settings.bass.cutoffHz < kBandLimitFraction * sampleRate) {
            shelf = Biquad::lowShelf(settings.bass.cutoffHz, sampleRate, settings.bass.boostDb,
                                     settings.bass.slope);
            mShelfApplied = true;
        } else {
            mShelfLeftOut = true;
        }
    }
    // Marks the entries of mOptimizer that are filled, so an optimizer channel shared by several
    // stream channels is designed once.
    std::array<bool, kOptimizerChannels> designed{};
    if (settings.optimizer.state == State::ON) {
        for (double hz : settings.optimizer.hz) {
            // The opposite of the test in usableBands(), made once for the frequencies all
            // optimizer channels share. At 44100 Hz the limit is 19845 Hz, so a 20000 Hz band is
            // listed here; at 48000 Hz it is used.
            if (hz >= kBandLimitFraction * sampleRate) {
                mOptimizerLeftOut.push_back(hz);
            }
        }
    }
    for (size_t c = 0; c < mPlan->channels; ++c) {
        Biquad* channel = mPlan->sections[c];
        channel[FilterPlan::kShelfSlot] = shelf;
        place(mGeq, FilterPlan::kGeqSlot, channel);
        place(mIeq, FilterPlan::kIeqSlot, channel);
        const int o = layout.optimizerChannel(c);
        if (settings.optimizer.state == State::ON && o != ChannelLayout::kNoOptimizerChannel) {
            const size_t oc = static_cast<size_t>(o);
            if (!designed[oc]) {
                const std::vector<Band> bands =
                        BandEqualizer::usableBands(settings.optimizer.bands(oc), sampleRate);
                // Channels with the same gains share one solve.
                size_t same = 0;
                // Compares usable bands with usable bands, since a design stores the list it was
                // made from. For FL FR with equal gains, L is solved first and R finds it at index
                // 0 and copies it; when nothing matches, `same` ends at kOptimizerChannels.
                while (same < kOptimizerChannels &&
                       !(designed[same] && mOptimizer[same].bands == bands)) {
                    ++same;
                }
                mOptimizer[oc] = same < kOptimizerChannels
                                         ? mOptimizer[same]
                                         : BandEqualizer::design(bands, sampleRate);
                designed[oc] = true;
            }
            place(mOptimizer[oc], FilterPlan::kOptimizerSlot, channel);
        }
    }
}

}  // namespace nmsfx
