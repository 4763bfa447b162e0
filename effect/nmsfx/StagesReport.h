#pragma once

#include <cstdint>
#include <string>

#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectSettings.h"

namespace nmsfx {

// What `nmsfx stages` prints: which stages the effect applies and which pass the audio through,
// as text or as one JSON object.
class StagesReport {
  public:
    // Every stage, whether it is applied, and the codes it reads.
    static std::string catalog(bool json);

    // The stages of one device's parameters as designed for a stream: each applied stage's
    // state (on, off, or invalid and passing through) with its bands, the bands left out at
    // the sample rate and the notes on its values; each stage that passes through with the
    // codes of it that the parameters hold.
    static std::string forDevice(uint32_t device, const EffectSettings& settings,
                                 const EffectDesign& design, bool json);
};

}  // namespace nmsfx
