#include "effect/dsp/EffectProcessor.h"

#include <algorithm>
#include <cmath>

#include "effect/dsp/EffectConstants.h"

namespace nmsfx {

// One section of one channel: its coefficients and its Direct Form I state (the last two
// inputs and outputs).
struct EffectProcessor::Slot {
    Biquad current;  // in effect when not ramping; the ramp's start while ramping
    Biquad target;   // the ramp's end
    bool ramping = false;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    bool live() const { return ramping || !current.isIdentity(); }
};

struct EffectProcessor::State {
    Slot slots[kMaxChannels][FilterPlan::kSlots];
    // The slots each channel runs, ascending.
    uint16_t live[kMaxChannels][FilterPlan::kSlots];
    size_t liveCount[kMaxChannels] = {};
    // The last two samples that entered each channel's chain.
    double inputHistory[kMaxChannels][2] = {};
    double buffer[kMaxChannels][kChunkFrames];
    // The ramp's weight of the new coefficients for each frame of the chunk.
    double weights[kChunkFrames];
    size_t rampLength = 0;
    size_t rampDone = 0;
    bool ramping = false;
};

namespace {

constexpr double kTiny = 1e-30;

// The smooth step from 0 to 1: no jump at either end and no kink where the ramp ends.
double smoothStep(double t) {
    return t * t * (3 - 2 * t);
}

double lerp(double a, double b, double w) {
    return a + w * (b - a);
}

Biquad interpolated(const Biquad& from, const Biquad& to, double w) {
    Biquad q;
    q.b0 = lerp(from.b0, to.b0, w);
    q.b1 = lerp(from.b1, to.b1, w);
    q.b2 = lerp(from.b2, to.b2, w);
    q.a1 = lerp(from.a1, to.a1, w);
    q.a2 = lerp(from.a2, to.a2, w);
    return q;
}

}  // namespace

EffectProcessor::EffectProcessor(size_t channels)
    : mChannels(std::min(std::max<size_t>(channels, 1), kMaxChannels)),
      mState(std::make_unique<State>()) {}

EffectProcessor::~EffectProcessor() = default;

void EffectProcessor::prime(const FilterPlan& plan) {
    if (plan.channels != mChannels) {
        mRefused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    takePlan(plan, false);
}

void EffectProcessor::post(const FilterPlan& plan) {
    if (plan.channels != mChannels) {
        mRefused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    mExchange.publish(plan);
}

void EffectProcessor::rebuildLive(size_t channel) {
    State& s = *mState;
    size_t n = 0;
    for (size_t i = 0; i < FilterPlan::kSlots; ++i) {
        if (s.slots[channel][i].live()) {
            s.live[channel][n++] = static_cast<uint16_t>(i);
        }
    }
    s.liveCount[channel] = n;
}

void EffectProcessor::takePlan(const FilterPlan& plan, bool ramp) {
    State& s = *mState;
    // Where a ramp is under way, the coefficients reached so far are the new ramp's start.
    const double reached =
            s.ramping ? smoothStep(static_cast<double>(s.rampDone) / s.rampLength) : 0;
    bool anyRamping = false;
    for (size_t c = 0; c < mChannels; ++c) {
        // A slot that joins the chain has passed its input through so far: its state is the
        // history of the signal where it sits, i.e. that of the live slot before it.
        double h1 = s.inputHistory[c][0], h2 = s.inputHistory[c][1];
        for (size_t i = 0; i < FilterPlan::kSlots; ++i) {
            Slot& slot = s.slots[c][i];
            if (!slot.live()) {
                slot.x1 = slot.y1 = h1;
                slot.x2 = slot.y2 = h2;
            }
            h1 = slot.y1;
            h2 = slot.y2;
            const Biquad now =
                    slot.ramping ? interpolated(slot.current, slot.target, reached) : slot.current;
            const Biquad& next = plan.sections[c][i];
            slot.current = ramp ? now : next;
            slot.target = next;
            slot.ramping = ramp && now != next;
            anyRamping = anyRamping || slot.ramping;
        }
        rebuildLive(c);
    }
    s.ramping = anyRamping;
    s.rampDone = 0;
    s.rampLength =
            std::max<size_t>(1, static_cast<size_t>(std::lround(kRampSeconds * plan.sampleRate)));
    mPlanRate.store(plan.sampleRate, std::memory_order_relaxed);
}

void EffectProcessor::finishRamp() {
    State& s = *mState;
    for (size_t c = 0; c < mChannels; ++c) {
        for (size_t k = 0; k < s.liveCount[c]; ++k) {
            Slot& slot = s.slots[c][s.live[c][k]];
            if (slot.ramping) {
                slot.current = slot.target;
                slot.ramping = false;
            }
        }
        rebuildLive(c);
    }
    s.ramping = false;
}

void EffectProcessor::processChunk(size_t frames) {
    State& s = *mState;
    if (s.ramping) {
        for (size_t n = 0; n < frames; ++n) {
            s.weights[n] = smoothStep(static_cast<double>(s.rampDone + n + 1) / s.rampLength);
        }
    }
    for (size_t c = 0; c < mChannels; ++c) {
        double* buf = s.buffer[c];
        // The chain's input history before the chunk is consumed.
        if (frames >= 2) {
            s.inputHistory[c][1] = buf[frames - 2];
            s.inputHistory[c][0] = buf[frames - 1];
        } else if (frames == 1) {
            s.inputHistory[c][1] = s.inputHistory[c][0];
            s.inputHistory[c][0] = buf[0];
        }
        for (size_t k = 0; k < s.liveCount[c]; ++k) {
            Slot& slot = s.slots[c][s.live[c][k]];
            double x1 = slot.x1, x2 = slot.x2, y1 = slot.y1, y2 = slot.y2;
            if (slot.ramping) {
                const Biquad& from = slot.current;
                const Biquad& to = slot.target;
                for (size_t n = 0; n < frames; ++n) {
                    const double w = s.weights[n];
                    const double x = buf[n];
                    const double y = lerp(from.b0, to.b0, w) * x + lerp(from.b1, to.b1, w) * x1 +
                                     lerp(from.b2, to.b2, w) * x2 - lerp(from.a1, to.a1, w) * y1 -
                                     lerp(from.a2, to.a2, w) * y2;
                    x2 = x1;
                    x1 = x;
                    y2 = y1;
                    y1 = y;
                    buf[n] = y;
                }
            } else {
                const double b0 = slot.current.b0, b1 = slot.current.b1, b2 = slot.current.b2;
                const double a1 = slot.current.a1, a2 = slot.current.a2;
                for (size_t n = 0; n < frames; ++n) {
                    const double x = buf[n];
                    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                    x2 = x1;
                    x1 = x;
                    y2 = y1;
                    y1 = y;
                    buf[n] = y;
                }
            }
            // State that decays towards zero is set to zero before it becomes denormal.
            if (std::abs(y1) < kTiny && std::abs(y2) < kTiny && std::abs(x1) < kTiny &&
                std::abs(x2) < kTiny) {
                x1 = x2 = y1 = y2 = 0;
            }
            slot.x1 = x1;
            slot.x2 = x2;
            slot.y1 = y1;
            slot.y2 = y2;
        }
        // A NaN or infinity in the input would stay in the state for good: the channel starts
        // again from silence, and the chunk that carried it is silenced.
        if (s.liveCount[c] > 0) {
            const Slot& last = s.slots[c][s.live[c][s.liveCount[c] - 1]];
            if (!std::isfinite(last.y1) || !std::isfinite(last.y2)) {
                for (Slot& slot : s.slots[c]) {
                    slot.x1 = slot.x2 = slot.y1 = slot.y2 = 0;
                }
                s.inputHistory[c][0] = s.inputHistory[c][1] = 0;
                std::fill(buf, buf + frames, 0.0);
            }
        }
    }
    if (s.ramping) {
        s.rampDone += frames;
        if (s.rampDone >= s.rampLength) {
            finishRamp();
        }
    }
}

void EffectProcessor::processInterleaved(const float* in, float* out, size_t frames) {
    if (const FilterPlan* plan = mExchange.takeNewest()) {
        takePlan(*plan, true);
        mTaken.fetch_add(1, std::memory_order_relaxed);
    }
    State& s = *mState;
    const size_t ch = mChannels;
    while (frames > 0) {
        size_t n = std::min(frames, kChunkFrames);
        if (s.ramping) {
            n = std::min(n, s.rampLength - s.rampDone);
        }
        for (size_t c = 0; c < ch; ++c) {
            for (size_t i = 0; i < n; ++i) {
                s.buffer[c][i] = in[i * ch + c];
            }
        }
        processChunk(n);
        for (size_t c = 0; c < ch; ++c) {
            for (size_t i = 0; i < n; ++i) {
                out[i * ch + c] = static_cast<float>(s.buffer[c][i]);
            }
        }
        in += n * ch;
        out += n * ch;
        frames -= n;
    }
}

void EffectProcessor::processPlanar(const float* const* in, float* const* out, size_t frames) {
    if (const FilterPlan* plan = mExchange.takeNewest()) {
        takePlan(*plan, true);
        mTaken.fetch_add(1, std::memory_order_relaxed);
    }
    State& s = *mState;
    for (size_t done = 0; done < frames;) {
        size_t n = std::min(frames - done, kChunkFrames);
        if (s.ramping) {
            n = std::min(n, s.rampLength - s.rampDone);
        }
        for (size_t c = 0; c < mChannels; ++c) {
            if (in[c] == nullptr) {
                std::fill(s.buffer[c], s.buffer[c] + n, 0.0);
            } else {
                for (size_t i = 0; i < n; ++i) {
                    s.buffer[c][i] = in[c][done + i];
                }
            }
        }
        processChunk(n);
        for (size_t c = 0; c < mChannels; ++c) {
            if (out[c] != nullptr) {
                for (size_t i = 0; i < n; ++i) {
                    out[c][done + i] = static_cast<float>(s.buffer[c][i]);
                }
            }
        }
        done += n;
    }
}

}  // namespace nmsfx
