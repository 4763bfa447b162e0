// The processor as an audio thread meets it: every supported rate and channel count, both
// buffer layouts, a live change of 12 dB, a NaN in the input, and no allocation while it runs.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/DesignedResponse.h"
#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectProcessor.h"
#include "effect/dsp/EffectSettings.h"

// Counts the allocations of this test program, to show that processing makes none. The
// ThreadSanitizer runtime brings its own operator new, so that build counts nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NMSFX_TEST_NO_ALLOCATION_COUNT 1
#endif
#endif

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

#ifndef NMSFX_TEST_NO_ALLOCATION_COUNT
// The replacements pair malloc with free, which GCC cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using nmsfx::DeviceParameters;
using nmsfx::EffectProcessor;

const std::vector<int32_t> kHz = {22,  31,   44,   63,   88,   125,  177,  250,  354,   500,
                                  707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000};

// All four stages on with gains that differ from band to band and, for the optimizer, from
// channel to channel; `boost` is the graphic equalizer's gain at `boostHz` in file units.
DeviceParameters parameters(int32_t boost = 0, int32_t boostHz = 1000) {
    std::vector<int32_t> gebs = {20}, iebs = {20}, aobs = {20, 10};
    gebs.insert(gebs.end(), kHz.begin(), kHz.end());
    iebs.insert(iebs.end(), kHz.begin(), kHz.end());
    aobs.insert(aobs.end(), kHz.begin(), kHz.end());
    for (size_t i = 0; i < kHz.size(); ++i) {
        gebs.push_back(kHz[i] == boostHz ? boost : static_cast<int32_t>(i % 3) * 16 - 16);
        iebs.push_back(static_cast<int32_t>(i) * 4 - 40);
    }
    for (int c = 0; c < 10; ++c) {
        for (size_t i = 0; i < kHz.size(); ++i) {
            aobs.push_back(static_cast<int32_t>((i + c) % 5) * 12 - 24);
        }
    }
    return {{"GEON", {1}},  {"GEBS", gebs}, {"IEON", {1}}, {"IEA", {12}},
            {"IEBS", iebs}, {"BEON", {1}},  {"BEB", {96}}, {"BECF", {150}},
            {"BEW", {12}},  {"AOON", {1}},  {"AOBS", aobs}};
}

// White noise repeating every `period` frames, the same on every channel.
std::vector<float> periodicNoise(size_t channels, size_t period, size_t periods) {
    std::vector<float> one(period);
    uint32_t state = 7;
    for (float& v : one) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(state) / 4294967296.0 - 0.5);
    }
    std::vector<float> out;
    for (size_t p = 0; p < periods; ++p) {
        for (size_t i = 0; i < period; ++i) {
            out.insert(out.end(), channels, one[i]);
        }
    }
    return out;
}

// |DFT| at bin k of one channel over the last period (the Goertzel recursion).
double binMagnitude(const std::vector<float>& audio, size_t channels, size_t channel, size_t period,
                    size_t k) {
    const size_t start = audio.size() / channels - period;
    const double coeff = 2 * std::cos(2 * M_PI * k / period);
    double s1 = 0, s2 = 0;
    for (size_t n = 0; n < period; ++n) {
        const double s = audio[(start + n) * channels + channel] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

TEST(EffectProcessorTest, EverySupportedRateAndChannelCount_MeetsTheDesignAtTheBandCentres) {
    const nmsfx::EffectSettings settings = nmsfx::EffectSettings::read(parameters());
    for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        for (size_t channels : {1u, 2u, 6u, 8u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            const nmsfx::ChannelLayout layout = nmsfx::ChannelLayout::standard(channels);
            const nmsfx::EffectDesign design(settings, rate, layout);
            const nmsfx::DesignedResponse designed(settings, rate);
            // Bins about 1.5 Hz apart or closer.
            size_t period = 1;
            while (rate / period > 1.5) {
                period <<= 1;
            }
            const std::vector<float> in = periodicNoise(channels, period, 2);

            std::vector<float> interleaved = in;
            EffectProcessor a(channels);
            a.prime(design.plan());
            // Quanta of an uneven size, in place.
            for (size_t done = 0, step = 997; done < in.size() / channels; done += step) {
                const size_t n = std::min(step, in.size() / channels - done);
                a.processInterleaved(&interleaved[done * channels], &interleaved[done * channels],
                                     n);
            }

            std::vector<std::vector<float>> planes(channels);
            for (size_t c = 0; c < channels; ++c) {
                for (size_t i = c; i < in.size(); i += channels) {
                    planes[c].push_back(in[i]);
                }
            }
            EffectProcessor b(channels);
            b.prime(design.plan());
            std::vector<const float*> ins(channels);
            std::vector<float*> outs(channels);
            for (size_t c = 0; c < channels; ++c) {
                ins[c] = outs[c] = planes[c].data();
            }
            b.processPlanar(ins.data(), outs.data(), planes[0].size());
            for (size_t c = 0; c < channels; ++c) {
                for (size_t i = 0; i < planes[c].size(); i += 4099) {
                    ASSERT_EQ(planes[c][i], interleaved[i * channels + c]) << "planar differs";
                }
            }

            for (size_t c = 0; c < channels; ++c) {
                for (int32_t hz : kHz) {
                    if (hz >= 0.45 * rate) {
                        continue;
                    }
                    const size_t k = static_cast<size_t>(std::lround(hz * period / rate));
                    const double binHz = k * rate / period;
                    const double measured =
                            20 * std::log10(binMagnitude(interleaved, channels, c, period, k) /
                                            binMagnitude(in, channels, 0, period, k));
                    EXPECT_NEAR(measured, designed.gainDb(binHz, layout.optimizerChannel(c)), 0.5)
                            << "channel " << c << " at " << binHz << " Hz";
                }
            }
        }
    }
}

// The largest step between neighbouring samples of channel 0 in [begin, end).
double largestStep(const std::vector<float>& audio, size_t channels, size_t begin, size_t end) {
    double step = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        step = std::max(step, static_cast<double>(
                                      std::abs(audio[i * channels] - audio[(i - 1) * channels])));
    }
    return step;
}

// The largest magnitude of channel 0 in [begin, end).
double peak(const std::vector<float>& audio, size_t begin, size_t end) {
    double p = 0;
    for (size_t i = begin; i < end; ++i) {
        p = std::max(p, static_cast<double>(std::abs(audio[i * 2])));
    }
    return p;
}

TEST(EffectProcessorTest, LiveGainChangeOf12Db_MakesNoStepBeyondTheSteadySignalAfterIt) {
    // A 1 kHz tone at 48 kHz in quanta of 256 frames; after one second the graphic
    // equalizer's 1 kHz band goes from 0 to +12 dB (and back from +12 dB to 0), as a live edit
    // does. No sample-to-sample step while the coefficients ramp may exceed the largest step
    // of the steady signal at the louder of the two settings. (The sections' Direct Form
    // keeps even an abrupt change within that bound; the ramp is checked by the level's
    // course below.)
    const double rate = 48000;
    const int32_t kToneHz = 1000;
    const size_t quantum = 256;
    const size_t frames = 2 * 48000;
    const size_t change = 48000 - 48000 % quantum;
    const nmsfx::ChannelLayout layout = nmsfx::ChannelLayout::standard(2);
    const nmsfx::EffectDesign flat(nmsfx::EffectSettings::read(parameters(0, kToneHz)), rate,
                                   layout);
    const nmsfx::EffectDesign boosted(nmsfx::EffectSettings::read(parameters(192, kToneHz)), rate,
                                      layout);
    struct Case {
        const char* name;
        const nmsfx::FilterPlan& before;
        const nmsfx::FilterPlan& after;
    };
    const Case kCases[] = {{"up", flat.plan(), boosted.plan()},
                           {"down", boosted.plan(), flat.plan()}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> audio(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            audio[2 * i] = audio[2 * i + 1] =
                    static_cast<float>(0.1 * std::sin(2 * M_PI * kToneHz * i / rate));
        }
        EffectProcessor p(2);
        p.prime(c.before);
        for (size_t done = 0; done < frames; done += quantum) {
            if (done == change) {
                p.post(c.after);
            }
            p.processInterleaved(&audio[2 * done], &audio[2 * done], quantum);
        }
        // The transition: from the change until the filters have settled (the ramp is 5 ms).
        const size_t settled = change + 4800;
        const double during = largestStep(audio, 2, change - 1, settled);
        const double before = largestStep(audio, 2, change - 4800, change);
        const double after = largestStep(audio, 2, settled, frames);
        const double louder = std::max(before, after);
        RecordProperty(std::string("step_ratio_") + c.name, std::to_string(during / louder));
        std::printf(
                "%s: largest step during the change %.9f, steady %.9f before, %.9f after "
                "(ratio %.7f)\n",
                c.name, during, before, after, during / louder);
        // Within float rounding of the steady signal's largest step; a click would exceed it
        // by far.
        EXPECT_LE(during, louder * (1 + 1e-5));
        // The change did happen: 12 dB is four times the amplitude.
        EXPECT_NEAR(std::max(after, before) / std::min(after, before), 3.98, 0.1);

        // It starts in the quantum after the post and is a ramp: over the first period of the
        // tone (1 ms) the level has moved less than a tenth of the way (an abrupt change of the
        // coefficients moves it a third, as fast as the sections respond); by the end of that
        // quantum (5.3 ms) more than half, and a quantum later it is there.
        const double levelBefore = peak(audio, change - 480, change);
        const double levelAfter = peak(audio, settled, frames);
        const double way = levelAfter - levelBefore;
        const double firstPeriod = peak(audio, change, change + 48) - levelBefore;
        const double firstQuantum =
                peak(audio, change + quantum - 48, change + quantum) - levelBefore;
        const double secondQuantum =
                peak(audio, change + 2 * quantum - 48, change + 2 * quantum) - levelBefore;
        std::printf(
                "%s: the level moved %.3f of the way after 1 ms, %.3f after one quantum, "
                "%.3f after two\n",
                c.name, firstPeriod / way, firstQuantum / way, secondQuantum / way);
        EXPECT_LT(firstPeriod / way, 0.1);
        EXPECT_GT(firstQuantum / way, 0.5);
        EXPECT_NEAR(secondQuantum / way, 1.0, 0.02);
    }
}

TEST(EffectProcessorTest, NanInTheInput_SilencesThatChunkAndTheChannelRecovers) {
    const nmsfx::EffectDesign design(nmsfx::EffectSettings::read(parameters(96)), 48000,
                                     nmsfx::ChannelLayout::standard(2));
    EffectProcessor p(2);
    p.prime(design.plan());
    std::vector<float> audio(2 * 48000, 0.25f);
    audio[2 * 1000] = NAN;
    audio[2 * 2000 + 1] = INFINITY;
    p.processInterleaved(audio.data(), audio.data(), 48000);
    for (size_t i = 24000; i < 48000; ++i) {
        ASSERT_TRUE(std::isfinite(audio[2 * i]) && std::isfinite(audio[2 * i + 1])) << i;
    }
    // A constant input settles to the filters' gain at 0 Hz again.
    EXPECT_NEAR(audio[2 * 47999], audio[2 * 47999 + 1], 1e-6);
    EXPECT_GT(std::abs(audio[2 * 47999]), 0.01);
}

TEST(EffectProcessorTest, Processing_AllocatesNothingAndRefusesAPlanOfAnotherChannelCount) {
    const nmsfx::EffectSettings settings = nmsfx::EffectSettings::read(parameters(96));
    const nmsfx::EffectDesign stereo(settings, 48000, nmsfx::ChannelLayout::standard(2));
    const nmsfx::EffectDesign other(nmsfx::EffectSettings::read(parameters(0)), 48000,
                                    nmsfx::ChannelLayout::standard(2));
    const nmsfx::EffectDesign mono(settings, 48000, nmsfx::ChannelLayout::standard(1));
    EffectProcessor p(2);
    std::vector<float> audio(2 * 4096, 0.1f);
    std::vector<float> left(4096, 0.1f), right(4096, 0.1f);
    const float* ins[] = {left.data(), nullptr};
    float* outs[] = {left.data(), right.data()};
    p.post(stereo.plan());
    p.processInterleaved(audio.data(), audio.data(), 4096);  // the first one takes the plan

    const long before = gAllocations.load();
    for (int round = 0; round < 20; ++round) {
        p.processInterleaved(audio.data(), audio.data(), 4096);
        p.processPlanar(ins, outs, 4096);
    }
    EXPECT_EQ(gAllocations.load(), before);

    // Posting is the designer's side; taking the plan and ramping to it is the audio
    // thread's, which is what is counted.
    p.post(other.plan());
    const long posted = gAllocations.load();
    p.processInterleaved(audio.data(), audio.data(), 4096);
    p.processPlanar(ins, outs, 4096);
    EXPECT_EQ(gAllocations.load(), posted) << "taking and ramping to a plan allocates nothing";
    EXPECT_EQ(p.takenPlans(), 2u);

    p.post(mono.plan());
    EXPECT_EQ(p.refusedPlans(), 1u);
    p.processInterleaved(audio.data(), audio.data(), 4096);
    EXPECT_EQ(p.takenPlans(), 2u);
    EXPECT_EQ(p.planSampleRate(), 48000);
}

}  // namespace
