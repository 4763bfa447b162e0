#include "effect/dsp/ResponseMeasurement.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/dsp/EffectProcessor.h"
#include "effect/dsp/Fft.h"

namespace nmsfx {

namespace {

// Bins at most this far apart.
constexpr double kResolutionHz = 3.0;

// A fixed pseudo-random sequence of uniform values in [-0.5, 0.5) (xorshift64*).
class Noise {
  public:
    double next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t r = state * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5;
    }

  private:
    uint64_t state = 0x9E3779B97F4A7C15ull;
};

}  // namespace

ResponseMeasurement::Result ResponseMeasurement::measure(const FilterPlan& plan,
                                                         const std::vector<double>& hz) {
    const size_t channels = plan.channels;
    Result result;
    result.db.resize(channels);
    if (channels == 0 || channels > kMaxChannels || !(plan.sampleRate > 0)) {
        return result;
    }
    size_t period = 1;
    while (plan.sampleRate / static_cast<double>(period) > kResolutionHz) {
        period <<= 1;
    }
    // One period lets the sections settle before the measured one: the slowest of them (a
    // low band's section) decays to a few millionths over it.
    const size_t settle = period;
    const size_t frames = settle + period;

    // Channels with the same sections are measured once.
    std::vector<size_t> distinct;              // plan channel of each measured channel
    std::vector<size_t> measuredAs(channels);  // measured channel of each plan channel
    auto filter = std::make_unique<FilterPlan>();
    filter->sampleRate = plan.sampleRate;
    for (size_t c = 0; c < channels; ++c) {
        size_t m = 0;
        while (m < distinct.size() &&
               !std::equal(plan.sections[c], plan.sections[c] + FilterPlan::kSlots,
                           plan.sections[distinct[m]])) {
            ++m;
        }
        if (m == distinct.size()) {
            std::copy(plan.sections[c], plan.sections[c] + FilterPlan::kSlots, filter->sections[m]);
            distinct.push_back(c);
        }
        measuredAs[c] = m;
    }
    const size_t width = distinct.size();
    filter->channels = width;

    Noise noise;
    std::vector<float> one(period);
    for (float& v : one) {
        v = static_cast<float>(noise.next());
    }
    // The measured period starts with the first value of the sequence.
    std::vector<float> audio(frames * width);
    for (size_t i = 0; i < frames; ++i) {
        const float v = one[(i + period - settle) % period];
        for (size_t m = 0; m < width; ++m) {
            audio[i * width + m] = v;
        }
    }
    EffectProcessor processor(width);
    processor.prime(*filter);
    processor.processInterleaved(audio.data(), audio.data(), frames);

    // The bin of each frequency, within 1 ... period / 2 - 1.
    std::vector<size_t> bins;
    for (double f : hz) {
        const double k = std::round(f * static_cast<double>(period) / plan.sampleRate);
        const size_t bin = static_cast<size_t>(
                std::min(std::max(k, 1.0), static_cast<double>(period / 2 - 1)));
        bins.push_back(bin);
        result.hz.push_back(static_cast<double>(bin) * plan.sampleRate /
                            static_cast<double>(period));
    }
    std::vector<std::complex<double>> x(one.begin(), one.end());
    Fft::forward(x);
    std::vector<std::vector<double>> db(width);
    for (size_t m = 0; m < width; ++m) {
        std::vector<std::complex<double>> y(period);
        for (size_t i = 0; i < period; ++i) {
            y[i] = audio[(settle + i) * width + m];
        }
        Fft::forward(y);
        for (size_t bin : bins) {
            const double in = std::abs(x[bin]);
            db[m].push_back(in > 0 ? 20 * std::log10(std::abs(y[bin]) / in) : 0);
        }
    }
    for (size_t c = 0; c < channels; ++c) {
        result.db[c] = db[measuredAs[c]];
    }
    return result;
}

}  // namespace nmsfx
