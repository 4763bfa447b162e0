#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/model/Vocabulary.h"

namespace nmstune {

// What the service's parser makes of a tuning file, as plain values that outlive the parser:
// the entities as the start-up writes them into the settings database (after the data set's own
// correction of the profiles), each collection sorted by the entity's identity.
struct TuningFileContents {
    using Values = std::map<nuvora::Parameter, std::vector<int32_t>>;

    struct IeqPreset {
        nuvora::PresetType type;
        Values values;
    };
    struct GeqPreset {
        int profileId;
        Values values;
    };
    struct Profile {
        int id;
        std::string name;
        nuvora::PresetType ieqPreset;
        int geqPreset;
        Values values;
        // Endpoint kind -> its values; the first endpoint element of a kind when repeated.
        std::map<nuvora::Endpoint, Values> endpoints;
    };
    struct Tuning {
        std::string name;
        nuvora::Endpoint endpoint;
        bool mono;
        Values values;
    };
    struct Binding {
        std::string device;
        std::string port;
        std::string tuning;
    };

    std::string formatVersion;
    std::string toolVersion;
    std::vector<IeqPreset> ieqPresets;  // by type
    std::vector<GeqPreset> geqPresets;  // by profile id
    std::vector<Profile> profiles;      // by id, then name
    std::vector<Tuning> tunings;        // by name
    std::vector<Binding> bindings;      // by tuning, port, device

    // Reads the file with the service's parser; false, with `error`, when it cannot be parsed.
    bool read(const std::string& path, std::string& error);

    // The first IEQ preset of a type, the first GEQ preset of a profile id; null when absent.
    const IeqPreset* ieqPreset(nuvora::PresetType type) const;
    const GeqPreset* geqPreset(int profileId) const;
};

// The tuning file's name for a parameter where one element (or one attribute of an element)
// carries it alone; else its column name (band lists, the mix matrix, IEQ_ID).
std::string parameterName(nuvora::Parameter p);

// A parameter's name as the report shows it, in one style for all: lower-case words with
// abbreviations in capitals ("bass enhancer cutoff frequency", "MI IEQ steering enable").
std::string displayName(nuvora::Parameter p);

}  // namespace nmstune
