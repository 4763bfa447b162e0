// Cost of the reference effect: 48 kHz stereo float in quanta of 1024 frames with every stage
// on (graphic equalizer, IEQ, bass enhancer and audio optimizer: 61 sections per channel),
// against plain cascades of the same sections with the same coefficients, measured in the same
// run: the textbook one (each sample through every section in turn) and one that runs each
// section over the whole quantum of a channel, as the effect does. Target: the effect at most
// 1.2 times either. The real-time factor of the effect on one core is printed beside it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectProcessor.h"
#include "effect/dsp/EffectSettings.h"

namespace {

constexpr double kRate = 48000;
constexpr size_t kChannels = 2;
constexpr size_t kQuantum = 1024;

const std::vector<int32_t> kHz = {22,  31,   44,   63,   88,   125,  177,  250,  354,   500,
                                  707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000};

// Every stage on, every band with a gain, the optimizer's channels apart.
nmsfx::DeviceParameters everyStageOn() {
    std::vector<int32_t> gebs = {20}, iebs = {20}, aobs = {20, 10};
    gebs.insert(gebs.end(), kHz.begin(), kHz.end());
    iebs.insert(iebs.end(), kHz.begin(), kHz.end());
    aobs.insert(aobs.end(), kHz.begin(), kHz.end());
    for (size_t i = 0; i < kHz.size(); ++i) {
        gebs.push_back(static_cast<int32_t>(i % 4) * 16 - 24);
        iebs.push_back(static_cast<int32_t>(i) * 4 - 36);
    }
    for (int c = 0; c < 10; ++c) {
        for (size_t i = 0; i < kHz.size(); ++i) {
            aobs.push_back(static_cast<int32_t>((i + c) % 5) * 12 - 20);
        }
    }
    return {{"GEON", {1}},  {"GEBS", gebs}, {"IEON", {1}}, {"IEA", {12}},
            {"IEBS", iebs}, {"BEON", {1}},  {"BEB", {96}}, {"BECF", {150}},
            {"BEW", {16}},  {"AOON", {1}},  {"AOBS", aobs}};
}

struct Setup {
    nmsfx::EffectDesign design{nmsfx::EffectSettings::read(everyStageOn()), kRate,
                               nmsfx::ChannelLayout::standard(kChannels)};
    std::vector<float> audio;
    Setup() {
        uint32_t state = 1;
        for (size_t i = 0; i < kQuantum * kChannels; ++i) {
            state = state * 1664525u + 1013904223u;
            audio.push_back(static_cast<float>(state / 4294967296.0 - 0.5) * 0.1f);
        }
    }
    size_t sectionsPerChannel() const { return design.plan().activeSections() / kChannels; }
};

// The textbook cascade: per frame and channel, the sample through every section in turn,
// Direct Form I in double precision.
class PlainCascade {
  public:
    explicit PlainCascade(const nmsfx::FilterPlan& plan) {
        for (size_t c = 0; c < kChannels; ++c) {
            for (const nmsfx::Biquad& q : plan.sections[c]) {
                if (!q.isIdentity()) {
                    sections[c].push_back({q, 0, 0, 0, 0});
                }
            }
        }
    }
    void process(float* audio, size_t frames) {
        for (size_t n = 0; n < frames; ++n) {
            for (size_t c = 0; c < kChannels; ++c) {
                double x = audio[n * kChannels + c];
                for (Section& s : sections[c]) {
                    const double y = s.q.b0 * x + s.q.b1 * s.x1 + s.q.b2 * s.x2 - s.q.a1 * s.y1 -
                                     s.q.a2 * s.y2;
                    s.x2 = s.x1;
                    s.x1 = x;
                    s.y2 = s.y1;
                    s.y1 = y;
                    x = y;
                }
                audio[n * kChannels + c] = static_cast<float>(x);
            }
        }
    }

    // Each section over the whole quantum of a channel, in double precision.
    void processBySection(float* audio, size_t frames) {
        for (size_t c = 0; c < kChannels; ++c) {
            for (size_t n = 0; n < frames; ++n) {
                buffer[n] = audio[n * kChannels + c];
            }
            for (Section& s : sections[c]) {
                for (size_t n = 0; n < frames; ++n) {
                    const double x = buffer[n];
                    const double y = s.q.b0 * x + s.q.b1 * s.x1 + s.q.b2 * s.x2 - s.q.a1 * s.y1 -
                                     s.q.a2 * s.y2;
                    s.x2 = s.x1;
                    s.x1 = x;
                    s.y2 = s.y1;
                    s.y1 = y;
                    buffer[n] = y;
                }
            }
            for (size_t n = 0; n < frames; ++n) {
                audio[n * kChannels + c] = static_cast<float>(buffer[n]);
            }
        }
    }

  private:
    struct Section {
        nmsfx::Biquad q;
        double x1, x2, y1, y2;
    };
    std::vector<Section> sections[kChannels];
    double buffer[kQuantum];
};

void BM_Effect(benchmark::State& state) {
    Setup setup;
    nmsfx::EffectProcessor processor(kChannels);
    processor.prime(setup.design.plan());
    for (auto _ : state) {
        processor.processInterleaved(setup.audio.data(), setup.audio.data(), kQuantum);
        benchmark::DoNotOptimize(setup.audio.data());
        // Keeps the signal from decaying into denormals over the iterations.
        setup.audio[0] += 0.01f;
    }
    state.counters["sections/channel"] = static_cast<double>(setup.sectionsPerChannel());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kQuantum),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Effect)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainCascade(benchmark::State& state) {
    Setup setup;
    PlainCascade cascade(setup.design.plan());
    for (auto _ : state) {
        cascade.process(setup.audio.data(), kQuantum);
        benchmark::DoNotOptimize(setup.audio.data());
        setup.audio[0] += 0.01f;
    }
    state.counters["sections/channel"] = static_cast<double>(setup.sectionsPerChannel());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kQuantum),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCascade)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainCascadeBySection(benchmark::State& state) {
    Setup setup;
    PlainCascade cascade(setup.design.plan());
    for (auto _ : state) {
        cascade.processBySection(setup.audio.data(), kQuantum);
        benchmark::DoNotOptimize(setup.audio.data());
        setup.audio[0] += 0.01f;
    }
    state.counters["sections/channel"] = static_cast<double>(setup.sectionsPerChannel());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kQuantum),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCascadeBySection)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    nuvora::bench_support::RatioReporter reporter;
    if (!nuvora::bench_support::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    const auto& times = reporter.times();
    const auto effect = times.find("BM_Effect");
    const auto plain = times.find("BM_PlainCascade");
    const auto bySection = times.find("BM_PlainCascadeBySection");
    if (effect != times.end() && plain != times.end() && bySection != times.end() &&
        plain->second > 0 && bySection->second > 0) {
        // The times are per quantum, in the reporter's unit (ns by default).
        const double quantumSeconds = kQuantum / kRate;
        std::printf("effect / plain cascade, sample by sample = %.3f (target at most 1.2)\n",
                    effect->second / plain->second);
        std::printf("effect / plain cascade, section by section = %.3f (target at most 1.2)\n",
                    effect->second / bySection->second);
        std::printf(
                "real-time factor of the effect on one core: %.0f (48 kHz stereo, %zu "
                "sections per channel)\n",
                quantumSeconds / (effect->second * 1e-9), Setup().sectionsPerChannel());
    }
    return 0;
}
