#include "tools/nmsctl/SettingsExport.h"

#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Vocabulary.h"
#include "tools/nmsctl/Json.h"
#include "tools/nmsctl/PublicParameters.h"

namespace nmsctl {

namespace {

// Per-port values can be read for the profiles a code-2 query can address.
constexpr int32_t kPortQueryProfiles = 16;

bool supported(const PublicParameter& p) {
    return p.name[0] != '\0';
}

// The values of a public parameter as the document holds them, or false.
bool valuesOf(const nlohmann::json& j, std::vector<int32_t>* out) {
    if (!j.is_array()) {
        return false;
    }
    out->clear();
    for (const auto& v : j) {
        if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN ||
            v.get<int64_t>() > INT32_MAX) {
            return false;
        }
        out->push_back(static_cast<int32_t>(v.get<int64_t>()));
    }
    return true;
}

// One command of an import and what it sets.
struct Step {
    nms::client::Command command;
    std::string what;
};

void addParameterSteps(const nlohmann::json& params, int32_t profile, int32_t port,
                       std::vector<Step>* steps, std::string* error) {
    if (!params.is_object()) {
        *error = "the parameters of profile " + std::to_string(profile) + " are not an object";
        return;
    }
    // Ascending numbers: 111 (which also sets 112) comes before 112.
    std::map<int32_t, std::vector<int32_t>> ordered;
    for (auto it = params.begin(); it != params.end(); ++it) {
        const PublicParameter* p = findPublicParameter(it.key());
        std::vector<int32_t> values;
        if (p == nullptr || !supported(*p) || (port >= 0 && !p->perPort)) {
            *error = "no such parameter: " + it.key();
            return;
        }
        if (!valuesOf(it.value(), &values)) {
            *error = "the values of parameter " + it.key() + " are not a list of integers";
            return;
        }
        ordered[p->number] = values;
    }
    for (const auto& [number, values] : ordered) {
        steps->push_back(
                {port >= 0 ? nms::client::Command::setPortParameter(profile, port, number, values)
                           : nms::client::Command::setParameter(profile, number, values),
                 "parameter " + std::to_string(number) + " of profile " + std::to_string(profile) +
                         (port >= 0 ? " on " + portName(port) : "")});
    }
}

// Whether every setting of part holds in whole as well: objects by their keys, the profiles by
// their ids, everything else by equality.
bool covers(const nlohmann::json& whole, const nlohmann::json& part) {
    if (part.is_object() && whole.is_object()) {
        for (auto it = part.begin(); it != part.end(); ++it) {
            if (!whole.contains(it.key()) || !covers(whole[it.key()], it.value())) {
                return false;
            }
        }
        return true;
    }
    return whole == part;
}

bool coversProfiles(const nlohmann::json& whole, const nlohmann::json& part) {
    for (const auto& profile : part) {
        bool found = false;
        for (const auto& candidate : whole) {
            if (candidate["id"] == profile["id"]) {
                found = covers(candidate, profile);
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string SettingsExport::exportJson() {
    const std::vector<PublicParameter>& table = publicParameters();
    std::vector<std::string> profiles;
    const int32_t count = mClient.profileCount();
    for (int32_t id = 0; id < count; ++id) {
        std::vector<std::string> params;
        for (const PublicParameter& p : table) {
            if (supported(p)) {
                params.push_back(
                        jsonMember(std::to_string(p.number), jsonInts(mClient.parameter(id, p))));
            }
        }
        std::vector<std::string> ports;
        for (int32_t port = 0; id < kPortQueryProfiles && port < nuvora::kPortCount; ++port) {
            std::vector<std::string> portParams;
            for (const PublicParameter& p : table) {
                if (supported(p) && p.perPort) {
                    portParams.push_back(jsonMember(std::to_string(p.number),
                                                    jsonInts(mClient.parameter(id, p, port))));
                }
            }
            ports.push_back(jsonMember(portName(port), jsonObject(portParams)));
        }
        profiles.push_back(jsonObject({jsonMember("id", std::to_string(id)),
                                       jsonMember("parameters", jsonObject(params)),
                                       jsonMember("ports", jsonObject(ports))}));
    }
    std::vector<std::string> tuning;
    for (int32_t port = 0; port < nuvora::kPortCount; ++port) {
        tuning.push_back(jsonMember(portName(port), jsonString(mClient.selectedTuning(port))));
    }
    return jsonObject({jsonMember("enabled", jsonBool(mClient.enabled())),
                       jsonMember("profile", std::to_string(mClient.selectedProfile())),
                       jsonMember("profiles", jsonArray(profiles)),
                       jsonMember("tuning", jsonObject(tuning))});
}

int SettingsExport::importJson(const std::string& text, std::string* message) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *message = "not a JSON object";
        return 2;
    }
    if (!doc.contains("enabled") || !doc["enabled"].is_boolean() || !doc.contains("profile") ||
        !doc["profile"].is_number_integer() || !doc.contains("profiles") ||
        !doc["profiles"].is_array()) {
        *message = "an export has \"enabled\", \"profile\" and \"profiles\"";
        return 2;
    }
    std::vector<Step> steps;
    std::string error;
    for (const auto& profile : doc["profiles"]) {
        if (!profile.is_object() || !profile.contains("id") || !profile["id"].is_number_integer()) {
            *message = "a profile without an integer \"id\"";
            return 2;
        }
        const int32_t id = profile["id"].get<int32_t>();
        if (profile.contains("parameters")) {
            addParameterSteps(profile["parameters"], id, -1, &steps, &error);
        }
        if (error.empty() && profile.contains("ports")) {
            if (!profile["ports"].is_object()) {
                error = "the ports of profile " + std::to_string(id) + " are not an object";
            }
            for (auto it = profile["ports"].begin(); error.empty() && it != profile["ports"].end();
                 ++it) {
                const int32_t port = parsePort(it.key());
                if (port < 0) {
                    error = "no such port: " + it.key();
                } else {
                    addParameterSteps(it.value(), id, port, &steps, &error);
                }
            }
        }
        if (!error.empty()) {
            *message = error;
            return 2;
        }
    }
    std::vector<std::pair<int32_t, std::string>> tunings;
    if (doc.contains("tuning")) {
        if (!doc["tuning"].is_object()) {
            *message = "\"tuning\" is not an object";
            return 2;
        }
        for (auto it = doc["tuning"].begin(); it != doc["tuning"].end(); ++it) {
            const int32_t port = parsePort(it.key());
            if (port < 0 || !it.value().is_string()) {
                *message = "a tuning entry is a port name and a device name: " + it.key();
                return 2;
            }
            tunings.emplace_back(port, it.value().get<std::string>());
        }
    }

    for (const Step& step : steps) {
        if (!mClient.command(step.command)) {
            *message = "nmsd did not carry out " + step.what;
            return 1;
        }
    }
    for (const auto& [port, name] : tunings) {
        // A port without a selection exports an empty name; there is nothing to select.
        if (!name.empty() && mClient.selectedTuning(port) != name &&
            !mClient.selectTuning(port, name)) {
            *message = "nmsd did not carry out the selection of " + name + " on " + portName(port);
            return 1;
        }
    }
    const int32_t on = doc["enabled"].get<bool>() ? 1 : 0;
    const int32_t selected = doc["profile"].get<int32_t>();
    if (!mClient.command(nms::client::Command::setEnabled(on != 0)) ||
        !mClient.command(nms::client::Command::selectProfile(selected))) {
        *message = "nmsd did not switch the effect or select the profile";
        return 1;
    }
    // What the service holds now, against the document (as parsed, so spacing does not count).
    nlohmann::json now = nlohmann::json::parse(exportJson(), nullptr, false);
    nlohmann::json rest = doc;
    const nlohmann::json nowProfiles = now["profiles"];
    now.erase("profiles");
    rest.erase("profiles");
    if (!covers(now, rest) || !coversProfiles(nowProfiles, doc["profiles"])) {
        *message =
                "the service holds other settings than the file after the import "
                "(refused or limited values, or unknown profiles, ports or devices)";
        return 1;
    }
    return 0;
}

}  // namespace nmsctl
