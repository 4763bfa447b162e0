/*
 * Evaluates the intended gain curve of a set of effect settings at one sample rate. The
 * constructor keeps the usable bands of the stages that are on, their common frequency span and
 * the shelf; gainDb() then sums the interpolated band lines and the shelf's response. A stage that
 * is off leaves an empty list, which lineDb() counts as 0 dB.
 */
#include "effect/dsp/DesignedResponse.h"

#include <algorithm>
#include <cmath>

#include "effect/dsp/BandEqualizer.h"

namespace nmsfx {

namespace {

using State = EffectSettings::State;

}  // namespace

DesignedResponse::DesignedResponse(const EffectSettings& settings, double sampleRate)
    : mSampleRate(sampleRate) {
    if (settings.geq.state == State::ON) {
        mGeq = BandEqualizer::usableBands(settings.geq.bands, sampleRate);
    }
    if (settings.ieq.state == State::ON) {
        mIeq = BandEqualizer::usableBands(settings.ieq.bands, sampleRate);
    }
    if (settings.optimizer.state == State::ON) {
        mOptimizerOn = true;
        for (size_t c = 0; c < kOptimizerChannels; ++c) {
            mOptimizer[c] = BandEqualizer::usableBands(settings.optimizer.bands(c), sampleRate);
        }
    }
    // Takes the first and last band as the extremes, so the bands must be in ascending order. A
    // lowest frequency of 0 means that no band has been seen yet; the first non-empty list
    // replaces it.
    auto span = [this](const std::vector<Band>& bands) {
        if (!bands.empty()) {
            mLowestHz = mLowestHz > 0 ? std::min(mLowestHz, bands.front().hz) : bands.front().hz;
            mHighestHz = std::max(mHighestHz, bands.back().hz);
        }
    };
    span(mGeq);
    span(mIeq);
    for (const std::vector<Band>& bands : mOptimizer) {
        span(bands);
    }
    if (settings.bass.state == State::ON &&
        settings.bass.cutoffHz < kBandLimitFraction * sampleRate) {
        mShelfOn = true;
        mShelf = Biquad::lowShelf(settings.bass.cutoffHz, sampleRate, settings.bass.boostDb,
                                  settings.bass.slope);
    }
}

double DesignedResponse::lineDb(const std::vector<Band>& bands, double hz) {
    if (bands.empty()) {
        return 0;
    }
    if (hz <= bands.front().hz) {
        return bands.front().db;
    }
    if (hz >= bands.back().hz) {
        return bands.back().db;
    }
    // The two returns above leave hz strictly between the outermost centres, so the search stops
    // at the last band at the latest and k - 1 is valid.
    size_t k = 1;
    while (bands[k].hz < hz) {
        ++k;
    }
    const Band& lo = bands[k - 1];
    const Band& hi = bands[k];
    // The fraction is measured in octaves: between 0 dB at 1000 Hz and 6 dB at 4000 Hz, 2000 Hz
    // gives t = 0.5 and 3 dB.
    const double t = std::log(hz / lo.hz) / std::log(hi.hz / lo.hz);
    return lo.db + t * (hi.db - lo.db);
}

double DesignedResponse::gainDb(double hz, int optimizerChannel) const {
    double db = lineDb(mGeq, hz) + lineDb(mIeq, hz);
    if (mOptimizerOn && optimizerChannel >= 0 &&
        optimizerChannel < static_cast<int>(kOptimizerChannels)) {
        db += lineDb(mOptimizer[static_cast<size_t>(optimizerChannel)], hz);
    }
    // Above half the sample rate phi would fall again and mirror the shelf's response from below
    // it, so the shelf is added only inside that range.
    if (mShelfOn && hz > 0 && hz < mSampleRate / 2) {
        db += mShelf.magnitudeDb(hz, mSampleRate);
    }
    return db;
}

std::vector<double> DesignedResponse::curve(const std::vector<double>& hz,
                                            int optimizerChannel) const {
    std::vector<double> out;
    out.reserve(hz.size());
    for (double f : hz) {
        out.push_back(gainDb(f, optimizerChannel));
    }
    return out;
}

std::vector<double> DesignedResponse::logFrequencies(double low, double high, size_t points) {
    std::vector<double> hz;
    // A single point is handled apart because the formula below divides by points - 1. With 0
    // points the result is empty.
    if (points == 1) {
        hz.push_back(low);
    }
    for (size_t i = 0; points > 1 && i < points; ++i) {
        // Both ends are included: 4 points from 20 to 20000 give 20, 200, 2000 and 20000. `low`
        // must be above 0.
        hz.push_back(low * std::pow(high / low, static_cast<double>(i) / (points - 1)));
    }
    return hz;
}

}  // namespace nmsfx
