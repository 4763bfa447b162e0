#pragma once

#include <stdint.h>

namespace nms {
namespace client {

// Typed views of effect parameters, as the translators lay them out. A view points into the
// snapshot it was taken from and is valid as long as that snapshot is; taking one allocates
// nothing. Every view says whether the parameter was there, well-formed, or malformed; a
// malformed value list is never read past its end, and its raw values stay available.

enum class Shape {
    // The device has no such parameter.
    ABSENT,
    VALID,
    // Present, but the values do not have the layout the view reads.
    MALFORMED,
};

// A parameter's value list as stored.
struct Values {
    const int32_t* data = nullptr;
    int32_t count = 0;
    bool present = false;

    int32_t operator[](int32_t i) const { return data[i]; }
    const int32_t* begin() const { return data; }
    const int32_t* end() const { return data + count; }
};

// A parameter of exactly one value: an enable, a boost, a frequency.
struct Scalar {
    Shape shape = Shape::ABSENT;
    int32_t value = 0;
    Values raw;

    // For an enable: true when it is there, well-formed and not 0.
    bool on() const { return shape == Shape::VALID && value != 0; }
};

// Bands of an equalizer: a frequency and a level (a gain or a target) per band.
struct Bands {
    Shape shape = Shape::ABSENT;
    int32_t count = 0;
    const int32_t* frequencies = nullptr;
    const int32_t* levels = nullptr;
    // The entry the levels come from, and the one the frequencies come from (the same entry
    // for the IEQ).
    Values raw;
    Values rawFrequencies;

    int32_t frequency(int32_t band) const { return frequencies[band]; }
    int32_t level(int32_t band) const { return levels[band]; }
};

// The bass enhancer's four single-value parameters.
struct BassEnhancer {
    Scalar enable;
    Scalar boost;
    Scalar cutoffFrequency;
    Scalar width;
};

// The audio optimizer: its enable and its band gains per channel.
struct AudioOptimizer {
    // Channel order of the gains in the entry.
    enum Channel { L, R, C, LFE, LS, LRS, RS, RRS, LTM, RTM, CHANNEL_COUNT };

    Scalar enable;
    // VALID only when the entry holds 2 + n + 10 * n values for its n bands (the gain lists may
    // differ from the band count, which leaves no per-channel layout to read).
    Shape shape = Shape::ABSENT;
    int32_t bands = 0;
    const int32_t* frequencies = nullptr;
    const int32_t* gains = nullptr;
    Values raw;

    int32_t frequency(int32_t band) const { return frequencies[band]; }
    int32_t gain(Channel channel, int32_t band) const {
        return gains[static_cast<int32_t>(channel) * bands + band];
    }
};

}  // namespace client
}  // namespace nms
