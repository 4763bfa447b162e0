#pragma once

#include <cstddef>

#include "effect/dsp/Biquad.h"
#include "effect/dsp/EffectConstants.h"

namespace nmsfx {

// Every section the effect runs, per channel, for one sample rate: a fixed array of slots, so
// that it is copied to the audio thread without allocation and every stage keeps its slots
// from one plan to the next (a changed section is ramped from its old coefficients to its new
// ones). Unused slots hold the identity and cost nothing.
struct FilterPlan {
    // Slots of the stages, in the order the audio passes them.
    static constexpr size_t kShelfSlot = 0;
    static constexpr size_t kGeqSlot = 1;
    static constexpr size_t kIeqSlot = kGeqSlot + kMaxBands;
    static constexpr size_t kOptimizerSlot = kIeqSlot + kMaxBands;
    static constexpr size_t kSlots = kOptimizerSlot + kMaxBands;

    double sampleRate = 0;
    size_t channels = 0;
    Biquad sections[kMaxChannels][kSlots];

    // The number of sections that are not the identity, over all channels.
    size_t activeSections() const;
    bool operator==(const FilterPlan& other) const;
};

}  // namespace nmsfx
