#include "effect/dsp/EffectProcessor.h"

#include <algorithm>
#include <cmath>

#include "effect/dsp/EffectConstants.h"

namespace nmsfx {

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

namespace {

// Runs one section over a chunk in place, its coefficients ramping by `weights` when given.
void runSection(EffectProcessor::Slot& slot, double* buf, size_t frames, const double* weights) {
    double x1 = slot.x1, x2 = slot.x2, y1 = slot.y1, y2 = slot.y2;
    if (weights != nullptr && slot.ramping) {
        const Biquad& from = slot.current;
        const Biquad& to = slot.target;
        for (size_t n = 0; n < frames; ++n) {
            const double w = weights[n];
            const double x = buf[n];
            const double y = (lerp(from.b0, to.b0, w) * x + lerp(from.b1, to.b1, w) * x1 +
                              lerp(from.b2, to.b2, w) * x2 - lerp(from.a2, to.a2, w) * y2) -
                             lerp(from.a1, to.a1, w) * y1;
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
            // The term of the last output comes last: it is the one each sample waits for.
            const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            buf[n] = y;
        }
    }
    slot.x1 = x1;
    slot.x2 = x2;
    slot.y1 = y1;
    slot.y2 = y2;
}

// The same section slot of two channels at once: their recursions are independent, so the
// processor works on both while each waits for its last output.
void runSectionPair(EffectProcessor::Slot& a, EffectProcessor::Slot& b, double* bufA, double* bufB,
                    size_t frames) {
    double ax1 = a.x1, ax2 = a.x2, ay1 = a.y1, ay2 = a.y2;
    double bx1 = b.x1, bx2 = b.x2, by1 = b.y1, by2 = b.y2;
    const Biquad qa = a.current;
    const Biquad qb = b.current;
    for (size_t n = 0; n < frames; ++n) {
        const double xa = bufA[n];
        const double xb = bufB[n];
        const double ya = (qa.b0 * xa + qa.b1 * ax1 + qa.b2 * ax2 - qa.a2 * ay2) - qa.a1 * ay1;
        const double yb = (qb.b0 * xb + qb.b1 * bx1 + qb.b2 * bx2 - qb.a2 * by2) - qb.a1 * by1;
        ax2 = ax1;
        ax1 = xa;
        ay2 = ay1;
        ay1 = ya;
        bx2 = bx1;
        bx1 = xb;
        by2 = by1;
        by1 = yb;
        bufA[n] = ya;
        bufB[n] = yb;
    }
    a.x1 = ax1;
    a.x2 = ax2;
    a.y1 = ay1;
    a.y2 = ay2;
    b.x1 = bx1;
    b.x2 = bx2;
    b.y1 = by1;
    b.y2 = by2;
}

// Two sections of one channel in a row, the second one sample behind the first: within a step
// the two recursions are independent, so the processor works on both while each waits for its
// last output.
void runSectionsInRow(EffectProcessor::Slot& a, EffectProcessor::Slot& b, double* buf,
                      size_t frames) {
    if (frames == 0) {
        return;
    }
    double ax1 = a.x1, ax2 = a.x2, ay1 = a.y1, ay2 = a.y2;
    double bx1 = b.x1, bx2 = b.x2, by1 = b.y1, by2 = b.y2;
    const Biquad qa = a.current;
    const Biquad qb = b.current;
    auto stepA = [&](double x) {
        const double y = (qa.b0 * x + qa.b1 * ax1 + qa.b2 * ax2 - qa.a2 * ay2) - qa.a1 * ay1;
        ax2 = ax1;
        ax1 = x;
        ay2 = ay1;
        ay1 = y;
        return y;
    };
    auto stepB = [&](double x) {
        const double y = (qb.b0 * x + qb.b1 * bx1 + qb.b2 * bx2 - qb.a2 * by2) - qb.a1 * by1;
        bx2 = bx1;
        bx1 = x;
        by2 = by1;
        by1 = y;
        return y;
    };
    double ya = stepA(buf[0]);
    for (size_t n = 1; n < frames; ++n) {
        const double next = stepA(buf[n]);
        buf[n - 1] = stepB(ya);
        ya = next;
    }
    buf[frames - 1] = stepB(ya);
    a.x1 = ax1;
    a.x2 = ax2;
    a.y1 = ay1;
    a.y2 = ay2;
    b.x1 = bx1;
    b.x2 = bx2;
    b.y1 = by1;
    b.y2 = by2;
}

// State that decays towards zero is set to zero before it becomes denormal (and slow).
void flushTiny(EffectProcessor::Slot& slot) {
    if (std::abs(slot.y1) < kTiny && std::abs(slot.y2) < kTiny && std::abs(slot.x1) < kTiny &&
        std::abs(slot.x2) < kTiny) {
        slot.x1 = slot.x2 = slot.y1 = slot.y2 = 0;
    }
}

}  // namespace

void EffectProcessor::beginChannel(size_t c, size_t frames) {
    State& s = *mState;
    const double* buf = s.buffer[c];
    // The chain's input history once the chunk is consumed.
    if (frames >= 2) {
        s.inputHistory[c][1] = buf[frames - 2];
        s.inputHistory[c][0] = buf[frames - 1];
    } else if (frames == 1) {
        s.inputHistory[c][1] = s.inputHistory[c][0];
        s.inputHistory[c][0] = buf[0];
    }
}

void EffectProcessor::endChannel(size_t c, size_t frames) {
    State& s = *mState;
    for (size_t k = 0; k < s.liveCount[c]; ++k) {
        flushTiny(s.slots[c][s.live[c][k]]);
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
            std::fill(s.buffer[c], s.buffer[c] + frames, 0.0);
        }
    }
}

void EffectProcessor::processChunk(size_t frames) {
    State& s = *mState;
    if (s.ramping) {
        for (size_t n = 0; n < frames; ++n) {
            s.weights[n] = smoothStep(static_cast<double>(s.rampDone + n + 1) / s.rampLength);
        }
    }
    for (size_t c = 0; c < mChannels;) {
        beginChannel(c, frames);
        const bool pair = !s.ramping && c + 1 < mChannels && s.liveCount[c] == s.liveCount[c + 1] &&
                          std::equal(s.live[c], s.live[c] + s.liveCount[c], s.live[c + 1]);
        if (pair) {
            beginChannel(c + 1, frames);
            for (size_t k = 0; k < s.liveCount[c]; ++k) {
                const uint16_t i = s.live[c][k];
                runSectionPair(s.slots[c][i], s.slots[c + 1][i], s.buffer[c], s.buffer[c + 1],
                               frames);
            }
            endChannel(c, frames);
            endChannel(c + 1, frames);
            c += 2;
        } else {
            size_t k = 0;
            if (!s.ramping) {
                for (; k + 1 < s.liveCount[c]; k += 2) {
                    runSectionsInRow(s.slots[c][s.live[c][k]], s.slots[c][s.live[c][k + 1]],
                                     s.buffer[c], frames);
                }
            }
            for (; k < s.liveCount[c]; ++k) {
                runSection(s.slots[c][s.live[c][k]], s.buffer[c], frames,
                           s.ramping ? s.weights : nullptr);
            }
            endChannel(c, frames);
            c += 1;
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
