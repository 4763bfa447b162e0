#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>

#include "core/model/Vocabulary.h"

namespace nuvora {
namespace tuning_file {

// The names under which the tuning file carries each user-level parameter. The parser reads
// the file through these tables and the tools that check or show tuning files name parameters
// through them, so one table decides both. Every Parameter has exactly one source here; IEQ_ID
// alone comes from no name of its own but from the IEQ preset's type (its "id" text).

// The elements of the root that the parser handles; every other child of the root is skipped.
enum TopLevelElement { FORMAT_VERSION, TOOL_VERSION, PRESET, PROFILE, TUNING };
inline constexpr const char* kTopLevelElements[] = {"format_version", "tool_version", "preset",
                                                    "profile", "tuning"};

// The top-level element of that name; false for a name the parser skips (or null).
inline bool topLevelElement(const char* name, TopLevelElement* element) {
    for (size_t i = 0; name != nullptr && i < std::size(kTopLevelElements); ++i) {
        if (std::strcmp(kTopLevelElements[i], name) == 0) {
            *element = static_cast<TopLevelElement>(i);
            return true;
        }
    }
    return false;
}

// The elements and attributes that give the file its structure. Wrapper elements, found by
// position, have no names here: their names are never read.
inline constexpr char kVersionMajor[] = "major";
inline constexpr char kVersionMinor[] = "minor";
inline constexpr char kVersionMaintenance[] = "maintenance";
inline constexpr char kPresetId[] = "id";
inline constexpr char kPresetType[] = "type";
inline constexpr char kPresetTypeIeq[] = "ieq";
inline constexpr char kPresetTypeGeq[] = "geq";
inline constexpr char kProfileId[] = "id";
inline constexpr char kProfileName[] = "name";
// At node 4 of a profile; its first attribute names the profile's IEQ preset.
inline constexpr char kIncludeElement[] = "include";
inline constexpr char kIncludePreset[] = "preset";
// One endpoint of a profile; its first attribute gives the endpoint kind.
inline constexpr char kEndpointElement[] = "endpoint_type";
inline constexpr char kEndpointId[] = "id";
inline constexpr char kTuningName[] = "name";
inline constexpr char kTuningEndpoint[] = "endpoint_type";
inline constexpr char kTuningMono[] = "mono_device";
// One output device bound to the tuning it is in.
inline constexpr char kDeviceElement[] = "device_id";
inline constexpr char kDeviceId[] = "id";
inline constexpr char kDevicePort[] = "endpoint_port";
// The first attribute of every parameter element.
inline constexpr char kValueAttribute[] = "value";
// The name of the band elements of an IEQ preset; its band walk ends at any other element.
inline constexpr char kIeqBandElement[] = "band_ieq";

// Every structural element and attribute name above, for the tools and tests that list what the
// parser reads.
inline constexpr const char* kStructureElements[] = {kIncludeElement, kEndpointElement,
                                                     kDeviceElement, kIeqBandElement};
inline constexpr const char* kStructureAttributes[] = {
        kVersionMajor,   kVersionMinor, kVersionMaintenance, kPresetId,   kPresetType,
        kProfileId,      kProfileName,  kIncludePreset,      kEndpointId, kTuningName,
        kTuningEndpoint, kTuningMono,   kDeviceId,           kDevicePort, kValueAttribute};

// A parameter element: its first attribute "value" gives one integer.
struct ElementParameter {
    const char* element;
    Parameter parameter;
};

// An attribute of a band element, or of an element with attribute pairs: one integer per
// occurrence.
struct AttributeParameter {
    const char* attribute;
    Parameter parameter;
};

// An attribute of a named element of a tuning body.
struct ElementAttributeParameter {
    const char* element;
    const char* attribute;
    Parameter parameter;
};

// Parameter elements of a profile body.
inline constexpr ElementParameter kProfileElements[] = {
        {"ieq-enable", IEQ_ENABLE},
        {"ieq-amount", IEQ_AMOUNT},
        {"mi-adaptive-virtualizer-steering-enable", MI_ADAPTIVE_VIRTUALIZER_STEERING_ENABLE},
        {"mi-dialog-enhancer-steering-enable", MI_DIALOG_ENHANCER_STEERING_ENABLE},
        {"mi-dv-leveler-steering-enable", MI_DV_LEVELER_STEERING_ENABLE},
        {"mi-ieq-steering-enable", MI_IEQ_STEERING_ENABLE},
        {"mi-surround-compressor-steering-enable", MI_SURROUND_COMPRESSOR_STEERING_ENABLE},
        {"volume-modeler-enable", VOLUME_MODELER_ENABLE},
};

// Parameter elements of an "endpoint_type" element of a profile.
inline constexpr ElementParameter kEndpointElements[] = {
        {"bass-enhancer-enable", BASS_ENHANCER_ENABLE},
        {"calibration-boost", CALIBRATION_BOOST},
        {"dialog-enhancer-amount", DIALOG_ENHANCER_AMOUNT},
        {"dialog-enhancer-ducking", DIALOG_ENHANCER_DUCKING},
        {"dialog-enhancer-enable", DIALOG_ENHANCER_ENABLE},
        {"graphic-equalizer-enable", GRAPHIC_EQUALIZER_ENABLE},
        {"surround-boost", SURROUND_BOOST},
        {"surround-decoder-enable", SURROUND_DECODER_ENABLE},
        {"virtual-bass-process-enable", VIRTUAL_BASS_ENABLE},
        {"virtualizer-enable", VIRTUALIZER_ENABLE},
        {"volmax-boost", VOLMAX_BOOST},
        {"volume-leveler-amount", VOLUME_LEVELER_AMOUNT},
        {"volume-leveler-enable", VOLUME_LEVELER_ENABLE},
        {"volume-leveler-in-target", VOLUME_LEVELER_IN_TARGET},
        {"volume-leveler-out-target", VOLUME_LEVELER_OUT_TARGET},
};

// Single-valued parameter elements of a tuning body.
inline constexpr ElementParameter kTuningElements[] = {
        {"audio-optimizer-enable", AUDIO_OPTIMIZER_ENABLE},
        {"bass-enhancer-boost", BASS_ENHANCER_BOOST},
        {"bass-enhancer-cutoff-frequency", BASS_ENHANCER_CUTOFF_FREQUENCY},
        {"bass-enhancer-width", BASS_ENHANCER_WIDTH},
        {"bass-extraction-cutoff-frequency", BASS_EXTRACTION_CUTOFF_FREQUENCY},
        {"bass-extraction-enable", BASS_EXTRACTION_ENABLE},
        {"complex-equalizer-enable", COMPLEX_EQUALIZER_ENABLE},
        {"height-filter-mode", HEIGHT_FILTER_MODE},
        {"regulator-enable", REGULATOR_ENABLE},
        {"regulator-overdrive", REGULATOR_OVERDRIVE},
        {"regulator-relaxation-amount", REGULATOR_RELAXATION_AMOUNT},
        {"regulator-speaker-dist-enable", REGULATOR_SPEAKER_DIST_ENABLE},
        {"regulator-timbre-preservation", REGULATOR_TIMBRE_PRESERVATION},
        {"virtual-bass-mode", VIRTUAL_BASS_MODE},
        {"virtual-bass-overall-gain", VIRTUAL_BASS_OVERALL_GAIN},
        {"virtual-bass-slope-gain", VIRTUAL_BASS_SLOPE_GAIN},
        {"virtualizer-front-speaker-angle", VIRTUALIZER_FRONT_SPEAKER_ANGLE},
        {"virtualizer-height-speaker-angle", VIRTUALIZER_HEIGHT_SPEAKER_ANGLE},
        {"virtualizer-surround-speaker-angle", VIRTUALIZER_SURROUND_SPEAKER_ANGLE},
        {"volume-modeler-calibration", VOLUME_MODELER_CALIBRATION},
};

// Elements of a tuning body that carry a list: "virtual-bass-subgains" every attribute in
// document order, the complex equalizer elements the comma list of their first attribute,
// "output-mode" the coefficients of its mix-matrix list.
inline constexpr ElementParameter kTuningListElements[] = {
        {"virtual-bass-subgains", VIRTUAL_BASS_SUBGAINS},
        {"complex-equalizer-tuning-left", COMPLEX_EQUALIZER_TUNING_LEFT},
        {"complex-equalizer-tuning-right", COMPLEX_EQUALIZER_TUNING_RIGHT},
        {"output-mode", OUTPUT_MIX_MATRIX},
};

// Elements of a tuning body whose named attributes each carry one integer.
inline constexpr ElementAttributeParameter kTuningAttributeElements[] = {
        {"virtual-bass-mix-freqs", "frequency_low", VIRTUAL_BASS_MIX_FREQ_LOW},
        {"virtual-bass-mix-freqs", "frequency_high", VIRTUAL_BASS_MIX_FREQ_HIGH},
        {"virtual-bass-src-freqs", "frequency_low", VIRTUAL_BASS_SRC_FREQ_LOW},
        {"virtual-bass-src-freqs", "frequency_high", VIRTUAL_BASS_SRC_FREQ_HIGH},
};

// The parameter element at node 2 of "output-mode".
inline constexpr ElementParameter kOutputModeElements[] = {
        {"orientation", ORIENTATION},
};

// Band attributes, one list per attribute in band order.
inline constexpr AttributeParameter kIeqBandAttributes[] = {
        {"frequency", IEQ_FREQUENCY},
        {"target", IEQ_TARGET},
};
inline constexpr AttributeParameter kGeqBandAttributes[] = {
        {"frequency", GEQ_FREQUENCY},
        {"gain", GEQ_GAIN},
};
inline constexpr AttributeParameter kOptimizerBandAttributes[] = {
        {"frequency", AUDIO_OPTIMIZER_FREQUENCY},
        {"gain_left", AUDIO_OPTIMIZER_GAIN_L},
        {"gain_right", AUDIO_OPTIMIZER_GAIN_R},
        {"gain_center", AUDIO_OPTIMIZER_GAIN_C},
        {"gain_lfe", AUDIO_OPTIMIZER_GAIN_LFE},
        {"gain_left_surround", AUDIO_OPTIMIZER_GAIN_LS},
        {"gain_right_surround", AUDIO_OPTIMIZER_GAIN_RS},
        {"gain_left_rear_surround", AUDIO_OPTIMIZER_GAIN_LRS},
        {"gain_right_rear_surround", AUDIO_OPTIMIZER_GAIN_RRS},
        {"gain_left_top_middle", AUDIO_OPTIMIZER_GAIN_LTM},
        {"gain_right_top_middle", AUDIO_OPTIMIZER_GAIN_RTM},
};
// "isolated_band" is a flag: "true" reads as 1, any other text as 0.
inline constexpr AttributeParameter kRegulatorBandAttributes[] = {
        {"frequency", REGULATOR_FREQUENCY},
        {"threshold_low", REGULATOR_THRESHOLD_LOW},
        {"threshold_high", REGULATOR_THRESHOLD_HIGH},
        {"isolated_band", REGULATOR_ISOLATED_BAND},
};

// The entry of a table for a name; null when the table does not hold it (or name is null).
template <typename Entry, size_t N>
const Entry* findByName(const Entry (&table)[N], const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const Entry& e : table) {
        if (std::strcmp(e.element, name) == 0) {
            return &e;
        }
    }
    return nullptr;
}

template <size_t N>
const AttributeParameter* findAttribute(const AttributeParameter (&table)[N], const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const AttributeParameter& e : table) {
        if (std::strcmp(e.attribute, name) == 0) {
            return &e;
        }
    }
    return nullptr;
}

// Whether a tuning body element has a rule of its own (a list or named attributes).
inline bool isTuningListOrAttributeElement(const char* name) {
    return findByName(kTuningListElements, name) != nullptr ||
           findByName(kTuningAttributeElements, name) != nullptr;
}

template <size_t N>
const char* elementFor(const ElementParameter (&table)[N], Parameter p) {
    for (const ElementParameter& e : table) {
        if (e.parameter == p) {
            return e.element;
        }
    }
    return nullptr;
}

// The name of the single parameter element that carries p (in a profile body, an endpoint, a
// tuning body or "output-mode"); null when p comes from bands, attributes or lists.
inline const char* elementNameOf(Parameter p) {
    for (const char* name : {elementFor(kProfileElements, p), elementFor(kEndpointElements, p),
                             elementFor(kTuningElements, p), elementFor(kOutputModeElements, p)}) {
        if (name != nullptr) {
            return name;
        }
    }
    return nullptr;
}

}  // namespace tuning_file
}  // namespace nuvora
