#pragma once

#include <cstdint>

namespace nuvora {

// The public numbers by which clients address user-level settings (with a profile id) in the
// commands and queries of codes 1 and 2. They are part of the protocol: never renumber them.
enum class PublicParameterNumber : int32_t {
    RESERVED = 100,  // supported by nothing
    HEADPHONE_VIRTUALIZER_ENABLE = 101,
    SPEAKER_VIRTUALIZER_ENABLE = 102,
    VOLUME_LEVELER_ENABLE = 103,
    IEQ_ID = 104,
    DIALOG_ENHANCER_ENABLE = 105,
    GRAPHIC_EQUALIZER_ENABLE = 106,
    IEQ_AMOUNT = 107,
    DIALOG_ENHANCER_AMOUNT = 108,
    DIALOG_ENHANCER_DUCKING = 109,
    GEQ_GAIN = 110,
    BASS_ENHANCER_ENABLE = 111,
    VIRTUAL_BASS_ENABLE = 112,
};

constexpr int32_t number(PublicParameterNumber p) {
    return static_cast<int32_t>(p);
}

constexpr int32_t kFirstPublicParameterNumber = number(PublicParameterNumber::RESERVED);
constexpr int32_t kLastPublicParameterNumber = number(PublicParameterNumber::VIRTUAL_BASS_ENABLE);

}  // namespace nuvora
