#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace nuvora {
namespace bench_support {

// Builds a tuning file with `profiles` profiles from the sample: its IEQ presets, tunings and
// device bindings unchanged, its first GEQ preset and first profile repeated with ids
// 0 .. profiles - 1 (each profile named "Profile <id>"). Empty when the sample cannot be read
// or does not have the expected shape.
inline std::string generateTuningFile(const std::string& samplePath, int profiles) {
    std::ifstream in(samplePath);
    const std::string sample((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const std::string geqStart = "    <preset id=\"0\" type=\"geq\">";
    const std::string presetEnd = "    </preset>\n";
    const std::string profileStart = "    <profile id=\"0\" name=\"";
    const std::string profileEnd = "    </profile>\n";
    const std::string tuningStart = "    <tuning ";

    const size_t geq = sample.find(geqStart);
    const size_t geqEnd = sample.find(presetEnd, geq);
    const size_t profile = sample.find(profileStart);
    const size_t profileStop = sample.find(profileEnd, profile);
    const size_t tunings = sample.find(tuningStart);
    if (geq == std::string::npos || geqEnd == std::string::npos || profile == std::string::npos ||
        profileStop == std::string::npos || tunings == std::string::npos) {
        return std::string();
    }
    // The bodies after the opening line.
    const size_t geqBody = sample.find('\n', geq) + 1;
    const size_t profileBody = sample.find('\n', profile) + 1;
    const std::string geqText = sample.substr(geqBody, geqEnd + presetEnd.size() - geqBody);
    const std::string profileText =
            sample.substr(profileBody, profileStop + profileEnd.size() - profileBody);

    std::string out = sample.substr(0, geq);
    out.reserve(sample.size() +
                static_cast<size_t>(profiles) * (geqText.size() + profileText.size() + 80));
    for (int i = 0; i < profiles; ++i) {
        out += "    <preset id=\"" + std::to_string(i) + "\" type=\"geq\">\n";
        out += geqText;
    }
    for (int i = 0; i < profiles; ++i) {
        out += "    <profile id=\"" + std::to_string(i) + "\" name=\"Profile " + std::to_string(i) +
               "\">\n";
        out += profileText;
    }
    out += sample.substr(tunings);
    return out;
}

}  // namespace bench_support
}  // namespace nuvora
