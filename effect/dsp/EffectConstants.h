#pragma once

#include <cstddef>
#include <cstdint>

namespace nmsfx {

// What the parameter values mean and the bounds the effect works within. nmstune draws the
// tuning with the same constants, so the pictures and the sound share one reading of a value.

// Gains, targets and boosts come in units of 1/16 dB.
constexpr double kUnitsPerDb = 16.0;
// The IEQ amount: 0 leaves the audio as it is, 16 applies the whole target curve.
constexpr int32_t kIeqAmountFull = 16;
// The bass enhancer's width is the shelf slope in units of 1/16: 16 is slope 1, the steepest a
// second-order shelf takes without a bump beside its transition.
constexpr double kSlopeUnits = 16.0;
constexpr int32_t kSlopeMinUnits = 1;
constexpr int32_t kSlopeMaxUnits = 16;
// Gains beyond +-36 dB (the range the service accepts for graphic equalizer gains) are taken
// as +-36 dB.
constexpr int32_t kGainLimitUnits = 576;

// The output device whose entries every other device's effect applies as well (the
// profile-level parameters).
constexpr uint32_t kDefaultDevice = 0x40000000;

// Bands at or above this fraction of the sample rate are left out: a section there would be
// squeezed against the Nyquist frequency.
constexpr double kBandLimitFraction = 0.45;
// A band closer than this ratio (1/12 octave) to the band before it is left out: two sections
// that close cannot reach different gains.
constexpr double kMinBandRatio = 1.0594630943592953;
// Bands per band stage.
constexpr size_t kMaxBands = 64;

// Streams the effect processes.
constexpr double kMinSampleRate = 22050.0;
constexpr double kMaxSampleRate = 192000.0;
constexpr size_t kMaxChannels = 8;

// Coefficient changes are ramped over this time, so an edit made while audio plays is no click.
constexpr double kRampSeconds = 0.005;

// The audio optimizer's channels, in the order the AOBS entry carries their gains.
constexpr size_t kOptimizerChannels = 10;

}  // namespace nmsfx
