#pragma once

#include <cstdint>
#include <string>

#include "core/model/ConstMap.h"
#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// A device-level acoustic tuning, written for one endpoint kind, used by the output devices
// bound to it by name.
class Tuning : public ParameterValues {
  public:
    // Endpoint name text -> Endpoint, used by setEndpoint.
    static constexpr ConstMap<Endpoint, kEndpointCount> kEndpNameToEndpoint{
            ConstMap<Endpoint, kEndpointCount>::Entry{"headphone", Endpoint::HEADPHONE},
            ConstMap<Endpoint, kEndpointCount>::Entry{"other", Endpoint::OTHER},
            ConstMap<Endpoint, kEndpointCount>::Entry{"speaker", Endpoint::SPEAKER},
    };

    static constexpr ParameterSet kValidParams{
            AUDIO_OPTIMIZER_ENABLE,
            AUDIO_OPTIMIZER_FREQUENCY,
            AUDIO_OPTIMIZER_GAIN_C,
            AUDIO_OPTIMIZER_GAIN_L,
            AUDIO_OPTIMIZER_GAIN_LFE,
            AUDIO_OPTIMIZER_GAIN_LRS,
            AUDIO_OPTIMIZER_GAIN_LS,
            AUDIO_OPTIMIZER_GAIN_LTM,
            AUDIO_OPTIMIZER_GAIN_R,
            AUDIO_OPTIMIZER_GAIN_RRS,
            AUDIO_OPTIMIZER_GAIN_RS,
            AUDIO_OPTIMIZER_GAIN_RTM,
            BASS_ENHANCER_BOOST,
            BASS_ENHANCER_CUTOFF_FREQUENCY,
            BASS_ENHANCER_WIDTH,
            BASS_EXTRACTION_CUTOFF_FREQUENCY,
            BASS_EXTRACTION_ENABLE,
            COMPLEX_EQUALIZER_ENABLE,
            COMPLEX_EQUALIZER_TUNING_LEFT,
            COMPLEX_EQUALIZER_TUNING_RIGHT,
            HEIGHT_FILTER_MODE,
            ORIENTATION,
            OUTPUT_MIX_MATRIX,
            REGULATOR_ENABLE,
            REGULATOR_FREQUENCY,
            REGULATOR_ISOLATED_BAND,
            REGULATOR_OVERDRIVE,
            REGULATOR_RELAXATION_AMOUNT,
            REGULATOR_SPEAKER_DIST_ENABLE,
            REGULATOR_THRESHOLD_HIGH,
            REGULATOR_THRESHOLD_LOW,
            REGULATOR_TIMBRE_PRESERVATION,
            VIRTUAL_BASS_MIX_FREQ_HIGH,
            VIRTUAL_BASS_MIX_FREQ_LOW,
            VIRTUAL_BASS_MODE,
            VIRTUAL_BASS_OVERALL_GAIN,
            VIRTUAL_BASS_SLOPE_GAIN,
            VIRTUAL_BASS_SRC_FREQ_HIGH,
            VIRTUAL_BASS_SRC_FREQ_LOW,
            VIRTUAL_BASS_SUBGAINS,
            VIRTUALIZER_FRONT_SPEAKER_ANGLE,
            VIRTUALIZER_HEIGHT_SPEAKER_ANGLE,
            VIRTUALIZER_SURROUND_SPEAKER_ANGLE,
            VOLUME_MODELER_CALIBRATION,
    };

    // A new, unsaved tuning: id -1, dirty, read-only.
    Tuning(std::string name, Endpoint endpoint, bool mono);
    // A stored tuning: not dirty.
    Tuning(int64_t id, std::string name, Endpoint endpoint, bool mono, bool readonly);

    int64_t getId() const override { return id; }
    const ParameterSet& getValidParams() const override { return kValidParams; }

    std::string getName() const { return name; }
    Endpoint getEndpoint() const { return endpoint; }
    bool isMono() const { return mono; }
    bool isReadonly() const { return readonly; }

    // Takes the endpoint named by the text; an unknown name changes nothing. Neither setter
    // marks the tuning dirty: they adjust a loaded tuning to its stored row.
    void setEndpoint(const std::string& endpointName);
    void setMono(bool m) { mono = m; }

    // "id=", "name=", "endpoint=", "mono=", "readonly=" lines, then the value text.
    std::string toString() const;

  private:
    std::string name;
    Endpoint endpoint;
    bool mono;
    bool readonly;
};

}  // namespace nuvora
