/*
 * Counts and compares sections over the first `channels` channels only, so whatever the slots of
 * unused channels hold affects neither result.
 */
#include "effect/dsp/FilterPlan.h"

namespace nmsfx {

size_t FilterPlan::activeSections() const {
    size_t n = 0;
    for (size_t c = 0; c < channels && c < kMaxChannels; ++c) {
        for (size_t s = 0; s < kSlots; ++s) {
            n += sections[c][s].isIdentity() ? 0 : 1;
        }
    }
    return n;
}

bool FilterPlan::operator==(const FilterPlan& other) const {
    if (sampleRate != other.sampleRate || channels != other.channels) {
        return false;
    }
    // The channel counts are equal by now, so one bound serves both plans; kMaxChannels keeps the
    // index inside the array.
    for (size_t c = 0; c < channels && c < kMaxChannels; ++c) {
        for (size_t s = 0; s < kSlots; ++s) {
            if (sections[c][s] != other.sections[c][s]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace nmsfx
