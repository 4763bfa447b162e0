/*
 * Flattens the service parser's model of a tuning file into plain value lists, and turns parameter
 * enumerators into readable names. read() runs the parser, has the data set correct itself, copies
 * each kind of entity and sorts it; endpoints are attached only once the profiles are in order.
 * The two lookups scan the sorted lists and rely on that order to settle duplicates. The naming
 * functions need no file and work from static tables.
 */
#include "tools/nmstune/TuningFileContents.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "core/model/DeviceData.h"
#include "core/parser/TuningFileElements.h"
#include "core/parser/TuningFileParser.h"

namespace nmstune {

std::string parameterName(nuvora::Parameter p) {
    namespace tf = nuvora::tuning_file;
    if (const char* element = tf::elementNameOf(p)) {
        return element;
    }
    for (const tf::ElementParameter& e : tf::kTuningListElements) {
        // The mix matrix is kept from matching here, so that it falls through to its column name.
        if (e.parameter == p && p != nuvora::OUTPUT_MIX_MATRIX) {
            return e.element;
        }
    }
    for (const tf::ElementAttributeParameter& e : tf::kTuningAttributeElements) {
        if (e.parameter == p) {
            return std::string(e.element) + " " + e.attribute;
        }
    }
    return nuvora::kParameterNames[p];
}

// Splits the column name at underscores and capitalizes a word only when the whole word is a
// listed abbreviation: geq_gain would give "GEQ gain".
std::string displayName(nuvora::Parameter p) {
    static const char* const kAbbreviations[] = {"ieq", "geq", "mi", "dv", "lfe"};
    const std::string column = nuvora::kParameterNames[p];
    std::string out;
    size_t start = 0;
    // The last word ends at the column's length; start then becomes one past that, which ends the
    // loop.
    while (start <= column.size()) {
        size_t end = column.find('_', start);
        if (end == std::string::npos) {
            end = column.size();
        }
        std::string word = column.substr(start, end - start);
        for (const char* a : kAbbreviations) {
            if (word == a) {
                for (char& c : word) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
            }
        }
        out += (out.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out;
}

// Starts from an empty object, so a second call does not add to the first and a failed one leaves
// the collections empty.
bool TuningFileContents::read(const std::string& path, std::string& error) {
    *this = TuningFileContents();
    nuvora::TuningFileParser parser;
    if (parser.setTuningFile(path) != 0 || parser.getDeviceData() == nullptr) {
        error = "it cannot be parsed";
        return false;
    }
    nuvora::DeviceData& data = *parser.getDeviceData();
    // The start-up applies the same correction before it stores the profiles.
    data.validateData();
    formatVersion = data.getFormatVersion();
    toolVersion = data.getToolVersion();
    for (nuvora::IeqPreset* p : data.getIeqPresets()) {
        ieqPresets.push_back({p->getType(), p->values});
    }
    for (nuvora::GeqPreset* p : data.getGeqPresets()) {
        geqPresets.push_back({p->getProfileId(), p->values});
    }
    for (nuvora::Profile* p : data.getProfiles()) {
        profiles.push_back({p->getProfileId(),
                            p->getName(),
                            p->getSelectedIeqPreset(),
                            p->getSelectedGeqPreset(),
                            p->values,
                            {}});
    }
    // Stable sorts keep entities with equal keys in the parser's order, so the lookups below find
    // the first of a duplicated type or profile id.
    std::stable_sort(ieqPresets.begin(), ieqPresets.end(),
                     [](const auto& a, const auto& b) { return a.type < b.type; });
    std::stable_sort(geqPresets.begin(), geqPresets.end(),
                     [](const auto& a, const auto& b) { return a.profileId < b.profileId; });
    std::stable_sort(profiles.begin(), profiles.end(), [](const auto& a, const auto& b) {
        return std::tie(a.id, a.name) < std::tie(b.id, b.name);
    });
    // Needs the sorted profiles, as an endpoint goes to the first profile with its id: of two
    // profiles 3, the one whose name sorts first gets it. An endpoint that matches no profile is
    // dropped.
    for (nuvora::ProfileEndpoint* e : data.getProfileEndpoints()) {
        for (Profile& p : profiles) {
            if (p.id == e->getProfileId()) {
                // insert leaves an existing entry alone, where an assignment would let a repeated
                // kind overwrite it.
                p.endpoints.insert({e->getEndpoint(), e->values});
                break;
            }
        }
    }
    for (nuvora::Tuning* t : data.getTunings()) {
        tunings.push_back({t->getName(), t->getEndpoint(), t->isMono(), t->values});
    }
    std::stable_sort(tunings.begin(), tunings.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    for (nuvora::DeviceTuning* d : data.getDeviceTunings()) {
        bindings.push_back({d->getDevice(), d->getPort(), d->getTuning()});
    }
    // All three fields take part, so bindings that compare equal are identical and need no stable
    // sort.
    std::sort(bindings.begin(), bindings.end(), [](const auto& a, const auto& b) {
        return std::tie(a.tuning, a.port, a.device) < std::tie(b.tuning, b.port, b.device);
    });
    return true;
}

// The pointer leads into the vector and is no longer valid once read() refills it.
const TuningFileContents::IeqPreset* TuningFileContents::ieqPreset(nuvora::PresetType type) const {
    for (const IeqPreset& p : ieqPresets) {
        if (p.type == type) {
            return &p;
        }
    }
    return nullptr;
}

const TuningFileContents::GeqPreset* TuningFileContents::geqPreset(int profileId) const {
    for (const GeqPreset& p : geqPresets) {
        if (p.profileId == profileId) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace nmstune
