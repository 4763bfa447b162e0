#pragma once

#include <cstdint>
#include <string_view>

#include "core/model/ConstMap.h"
#include "core/model/NameTable.h"

namespace nuvora {

// User-level tuning parameters, numbered in alphabetical order of their column names. The
// values travel through the parameter interfaces and index kParameterNames: never renumber.
enum Parameter : int32_t {
    AUDIO_OPTIMIZER_ENABLE = 0,
    AUDIO_OPTIMIZER_FREQUENCY = 1,
    AUDIO_OPTIMIZER_GAIN_C = 2,
    AUDIO_OPTIMIZER_GAIN_L = 3,
    AUDIO_OPTIMIZER_GAIN_LFE = 4,
    AUDIO_OPTIMIZER_GAIN_LRS = 5,
    AUDIO_OPTIMIZER_GAIN_LS = 6,
    AUDIO_OPTIMIZER_GAIN_LTM = 7,
    AUDIO_OPTIMIZER_GAIN_R = 8,
    AUDIO_OPTIMIZER_GAIN_RRS = 9,
    AUDIO_OPTIMIZER_GAIN_RS = 10,
    AUDIO_OPTIMIZER_GAIN_RTM = 11,
    BASS_ENHANCER_BOOST = 12,
    BASS_ENHANCER_CUTOFF_FREQUENCY = 13,
    BASS_ENHANCER_ENABLE = 14,
    BASS_ENHANCER_WIDTH = 15,
    BASS_EXTRACTION_CUTOFF_FREQUENCY = 16,
    BASS_EXTRACTION_ENABLE = 17,
    CALIBRATION_BOOST = 18,
    COMPLEX_EQUALIZER_ENABLE = 19,
    COMPLEX_EQUALIZER_TUNING_LEFT = 20,
    COMPLEX_EQUALIZER_TUNING_RIGHT = 21,
    DIALOG_ENHANCER_AMOUNT = 22,
    DIALOG_ENHANCER_DUCKING = 23,
    DIALOG_ENHANCER_ENABLE = 24,
    GEQ_FREQUENCY = 25,
    GEQ_GAIN = 26,
    GRAPHIC_EQUALIZER_ENABLE = 27,
    HEIGHT_FILTER_MODE = 28,
    IEQ_AMOUNT = 29,
    IEQ_ENABLE = 30,
    IEQ_FREQUENCY = 31,
    IEQ_ID = 32,
    IEQ_TARGET = 33,
    MI_ADAPTIVE_VIRTUALIZER_STEERING_ENABLE = 34,
    MI_DIALOG_ENHANCER_STEERING_ENABLE = 35,
    MI_DV_LEVELER_STEERING_ENABLE = 36,
    MI_IEQ_STEERING_ENABLE = 37,
    MI_SURROUND_COMPRESSOR_STEERING_ENABLE = 38,
    ORIENTATION = 39,
    OUTPUT_MIX_MATRIX = 40,
    REGULATOR_ENABLE = 41,
    REGULATOR_FREQUENCY = 42,
    REGULATOR_ISOLATED_BAND = 43,
    REGULATOR_OVERDRIVE = 44,
    REGULATOR_RELAXATION_AMOUNT = 45,
    REGULATOR_SPEAKER_DIST_ENABLE = 46,
    REGULATOR_THRESHOLD_HIGH = 47,
    REGULATOR_THRESHOLD_LOW = 48,
    REGULATOR_TIMBRE_PRESERVATION = 49,
    SURROUND_BOOST = 50,
    SURROUND_DECODER_ENABLE = 51,
    VIRTUAL_BASS_ENABLE = 52,
    VIRTUAL_BASS_MIX_FREQ_HIGH = 53,
    VIRTUAL_BASS_MIX_FREQ_LOW = 54,
    VIRTUAL_BASS_MODE = 55,
    VIRTUAL_BASS_OVERALL_GAIN = 56,
    VIRTUAL_BASS_SLOPE_GAIN = 57,
    VIRTUAL_BASS_SRC_FREQ_HIGH = 58,
    VIRTUAL_BASS_SRC_FREQ_LOW = 59,
    VIRTUAL_BASS_SUBGAINS = 60,
    VIRTUALIZER_ENABLE = 61,
    VIRTUALIZER_FRONT_SPEAKER_ANGLE = 62,
    VIRTUALIZER_HEIGHT_SPEAKER_ANGLE = 63,
    VIRTUALIZER_SURROUND_SPEAKER_ANGLE = 64,
    VOLMAX_BOOST = 65,
    VOLUME_LEVELER_AMOUNT = 66,
    VOLUME_LEVELER_ENABLE = 67,
    VOLUME_LEVELER_IN_TARGET = 68,
    VOLUME_LEVELER_OUT_TARGET = 69,
    VOLUME_MODELER_CALIBRATION = 70,
    VOLUME_MODELER_ENABLE = 71,
};
inline constexpr int32_t kParameterCount = 72;

// The kind of output a tuning or a profile endpoint is written for.
enum class Endpoint : int32_t {
    SPEAKER = 0,
    HEADPHONE = 1,
    OTHER = 2,
};
inline constexpr int32_t kEndpointCount = 3;

// Output ports the service keeps settings for.
enum class Port : int32_t {
    INTERNAL_SPEAKER = 0,
    HDMI = 1,
    MIRACAST = 2,
    HEADPHONE_PORT = 3,
    BLUETOOTH = 4,
    USB = 5,
    OTHER = 6,
};
inline constexpr int32_t kPortCount = 7;

// IEQ preset kinds; the value is also what a preset stores under IEQ_ID.
enum PresetType : int32_t {
    OFF = 0,
    BALANCED = 1,
    WARM = 2,
    DETAILED = 3,
};
inline constexpr int32_t kPresetTypeCount = 4;

// Platform audio output device value: one bit per output device.
enum AndroidDevice : uint32_t {
    AUDIO_DEVICE_NONE = 0x0,
    AUDIO_DEVICE_OUT_SPEAKER = 0x2,
    AUDIO_DEVICE_OUT_WIRED_HEADPHONE = 0x8,
    AUDIO_DEVICE_OUT_BLUETOOTH_A2DP = 0x80,
    AUDIO_DEVICE_OUT_HDMI = 0x400,
    AUDIO_DEVICE_OUT_USB_DEVICE = 0x4000,
    AUDIO_DEVICE_OUT_REMOTE_SUBMIX = 0x8000,
    AUDIO_DEVICE_OUT_DEFAULT = 0x40000000,
};

// Column names of the parameters (database columns, keys of the value text). Strictly
// ascending, so walking parameters in ascending value visits the columns alphabetically.
inline constexpr NameTable<kParameterCount> kParameterNames{
        "audio_optimizer_enable",
        "audio_optimizer_frequency",
        "audio_optimizer_gain_c",
        "audio_optimizer_gain_l",
        "audio_optimizer_gain_lfe",
        "audio_optimizer_gain_lrs",
        "audio_optimizer_gain_ls",
        "audio_optimizer_gain_ltm",
        "audio_optimizer_gain_r",
        "audio_optimizer_gain_rrs",
        "audio_optimizer_gain_rs",
        "audio_optimizer_gain_rtm",
        "bass_enhancer_boost",
        "bass_enhancer_cutoff_frequency",
        "bass_enhancer_enable",
        "bass_enhancer_width",
        "bass_extraction_cutoff_frequency",
        "bass_extraction_enable",
        "calibration_boost",
        "complex_equalizer_enable",
        "complex_equalizer_tuning_left",
        "complex_equalizer_tuning_right",
        "dialog_enhancer_amount",
        "dialog_enhancer_ducking",
        "dialog_enhancer_enable",
        "geq_frequency",
        "geq_gain",
        "graphic_equalizer_enable",
        "height_filter_mode",
        "ieq_amount",
        "ieq_enable",
        "ieq_frequency",
        "ieq_id",
        "ieq_target",
        "mi_adaptive_virtualizer_steering_enable",
        "mi_dialog_enhancer_steering_enable",
        "mi_dv_leveler_steering_enable",
        "mi_ieq_steering_enable",
        "mi_surround_compressor_steering_enable",
        "orientation",
        "output_mix_matrix",
        "regulator_enable",
        "regulator_frequency",
        "regulator_isolated_band",
        "regulator_overdrive",
        "regulator_relaxation_amount",
        "regulator_speaker_dist_enable",
        "regulator_threshold_high",
        "regulator_threshold_low",
        "regulator_timbre_preservation",
        "surround_boost",
        "surround_decoder_enable",
        "virtual_bass_enable",
        "virtual_bass_mix_freq_high",
        "virtual_bass_mix_freq_low",
        "virtual_bass_mode",
        "virtual_bass_overall_gain",
        "virtual_bass_slope_gain",
        "virtual_bass_src_freq_high",
        "virtual_bass_src_freq_low",
        "virtual_bass_subgains",
        "virtualizer_enable",
        "virtualizer_front_speaker_angle",
        "virtualizer_height_speaker_angle",
        "virtualizer_surround_speaker_angle",
        "volmax_boost",
        "volume_leveler_amount",
        "volume_leveler_enable",
        "volume_leveler_in_target",
        "volume_leveler_out_target",
        "volume_modeler_calibration",
        "volume_modeler_enable",
};

inline constexpr NameTable<kEndpointCount> kEndpointNames{"speaker", "headphone", "other"};

// Port names, as stored in the settings database and used as map keys.
inline constexpr NameTable<kPortCount> kPortNames{
        "internal_speaker", "hdmi", "miracast", "headphone_port", "bluetooth", "usb", "other",
};

inline constexpr NameTable<kPresetTypeCount> kPresetTypeNames{"off", "balanced", "warm",
                                                              "detailed"};

// Port name text -> endpoint kind: Bluetooth and USB count as headphones, HDMI and Miracast as
// "other", only the internal speaker as a speaker. Consulted with a port's name text.
inline constexpr ConstMap<Endpoint, kPortCount> kPortNameToEndpoint{
        ConstMap<Endpoint, kPortCount>::Entry{"bluetooth", Endpoint::HEADPHONE},
        ConstMap<Endpoint, kPortCount>::Entry{"hdmi", Endpoint::OTHER},
        ConstMap<Endpoint, kPortCount>::Entry{"headphone_port", Endpoint::HEADPHONE},
        ConstMap<Endpoint, kPortCount>::Entry{"internal_speaker", Endpoint::SPEAKER},
        ConstMap<Endpoint, kPortCount>::Entry{"miracast", Endpoint::OTHER},
        ConstMap<Endpoint, kPortCount>::Entry{"other", Endpoint::OTHER},
        ConstMap<Endpoint, kPortCount>::Entry{"usb", Endpoint::HEADPHONE},
};
static_assert(kPortNameToEndpoint.isOrdered(), "kPortNameToEndpoint must be ordered by key");

// Endpoint kind of a port given by its name text; a text that is not a port name yields SPEAKER.
constexpr Endpoint endpointForPortName(std::string_view portName) {
    auto it = kPortNameToEndpoint.find(portName);
    return it == kPortNameToEndpoint.end() ? Endpoint::SPEAKER : it->second;
}

// Endpoint kind of a port, looked up through the port's name.
constexpr Endpoint endpointForPort(Port port) {
    return endpointForPortName(kPortNames[port]);
}

}  // namespace nuvora
