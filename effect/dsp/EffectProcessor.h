#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "effect/dsp/FilterPlan.h"
#include "effect/dsp/PlanExchange.h"

namespace nmsfx {

// Runs a filter plan on float audio, interleaved or planar, 1 ... 8 channels. Everything it
// needs is allocated when it is made: processing allocates nothing, takes no lock and makes no
// system call, so it may run on a real-time audio thread.
//
// It passes the audio through until it has a plan. A plan posted while it runs takes effect at
// the start of the next process call: every section whose coefficients change is ramped from
// the coefficients it has to the new ones over 5 ms (a smooth step, so the change itself
// makes no step in the signal). Sections that are the identity are skipped.
//
// Internally samples are double precision, in chunks of up to 128 frames, with the sections of
// a channel in the plan's slot order (Direct Form I, whose state does not depend on the
// coefficients, so a ramp leaves no transient behind). Two channels with the same sections run
// in one loop, as do two sections of a channel alone, so that the processor has two independent
// recursions to work on.
class EffectProcessor {
  public:
    static constexpr size_t kChunkFrames = 128;

    explicit EffectProcessor(size_t channels);
    ~EffectProcessor();
    EffectProcessor(const EffectProcessor&) = delete;
    EffectProcessor& operator=(const EffectProcessor&) = delete;

    size_t channels() const { return mChannels; }

    // Uses a plan at once, without a ramp. Only while no process call runs (before the audio
    // starts).
    void prime(const FilterPlan& plan);

    // Hands a plan to the audio thread. Any thread but the audio thread. A plan for another
    // channel count is refused (counted in refusedPlans()).
    void post(const FilterPlan& plan);

    // The audio thread. `in` and `out` may be the same buffer. A null input channel of the
    // planar form reads as silence.
    void processInterleaved(const float* in, float* out, size_t frames);
    void processPlanar(const float* const* in, float* const* out, size_t frames);

    // The sample rate of the plan in use (0 before the first): the audio thread compares it with
    // its stream's rate to ask for a new plan when the rate changed. Any thread.
    double planSampleRate() const { return mPlanRate.load(std::memory_order_relaxed); }
    // How many plans were refused, and how many were taken by the audio thread. Any thread.
    uint64_t refusedPlans() const { return mRefused.load(std::memory_order_relaxed); }
    uint64_t takenPlans() const { return mTaken.load(std::memory_order_relaxed); }

    // One section of one channel: its coefficients and its Direct Form I state (the last two
    // inputs and outputs).
    struct Slot {
        Biquad current;  // in effect when not ramping; the ramp's start while ramping
        Biquad target;   // the ramp's end
        bool ramping = false;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        bool live() const { return ramping || !current.isIdentity(); }
    };

  private:
    struct State;

    void takePlan(const FilterPlan& plan, bool ramp);
    void processChunk(size_t frames);
    void beginChannel(size_t channel, size_t frames);
    void endChannel(size_t channel, size_t frames);
    void finishRamp();
    void rebuildLive(size_t channel);

    const size_t mChannels;
    std::unique_ptr<State> mState;
    PlanExchange mExchange;
    std::atomic<double> mPlanRate{0};
    std::atomic<uint64_t> mRefused{0};
    std::atomic<uint64_t> mTaken{0};
};

}  // namespace nmsfx
