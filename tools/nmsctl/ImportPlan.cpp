/*
 * Turns the text of an export into a checked, ordered list of steps, and later compares those
 * steps with another export. read() comes first: one pass looks for a syntax error, a second
 * builds the document, and readProfile() and readParameters() turn its members into steps. A wrong
 * setting does not stop the reading; problems gather in one list, so a single run can name them
 * all. checkProfiles() adds to that list and relies on the ids that read() kept. Nothing is
 * cleared between calls, so one plan serves one text.
 */
#include "tools/nmsctl/ImportPlan.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/model/Vocabulary.h"
#include "tools/nmsctl/PublicParameters.h"
#include "tools/nmsctl/Text.h"

namespace nmsctl {

namespace {

using Json = nlohmann::json;

// Records where the parser met the first error, so that it can be named by line and column.
class SyntaxCheck : public nlohmann::json_sax<Json> {
  public:
    // Every event answers true, which tells the parser to go on; no value is kept, as this pass
    // only has to reach the first error.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // The position is the count of bytes read so far, which syntaxMessage() turns into a line and
    // column. Returning false ends the parse and makes sax_parse() return false too.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        mPosition = position;
        mMessage = e.what();
        return false;
    }

    std::size_t mPosition = 0;
    std::string mMessage;
};

// "line L, column C: what" for the error at a byte count of text (the offending byte is the
// last one counted).
std::string syntaxMessage(const std::string& text, std::size_t position, std::string what) {
    // The count starts at 1 and the index at 0, hence the minus one; a count of 0 is kept, since
    // the subtraction would wrap. The cap keeps the loop below within text whatever the count.
    const std::size_t at = std::min(position == 0 ? 0 : position - 1, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // The parser's own words, without its error code and its own idea of the position.
    const size_t syntax = what.find("syntax error");
    if (syntax != std::string::npos) {
        what = what.substr(syntax);
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) +
           ": " + what;
}

// Takes whole numbers that fit in 32 bits and leaves out untouched otherwise: 3000000000 fails
// rather than wraps, and 1.0 fails because the parser holds it as floating point. The unsigned
// case goes first because a value above INT64_MAX, read as int64_t, would turn negative and could
// pass the range test.
bool int32Of(const Json& j, int32_t* out) {
    if (j.is_number_unsigned()) {
        if (j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) {
            return false;
        }
        *out = static_cast<int32_t>(j.get<uint64_t>());
        return true;
    }
    if (!j.is_number_integer() || j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(j.get<int64_t>());
    return true;
}

std::string quoted(const std::string& key) {
    return Json(key).dump();
}

// The member of an object, or null when it has none.
const Json* member(const Json& object, const std::string& key) {
    // find() gives end() on a value that is no object, so callers may pass one and get null. The
    // pointer leads into object and is good only while that lives unchanged.
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

// A value of an export, as the messages show it.
std::string heldText(const Json* held) {
    if (held == nullptr) {
        return "nothing";
    }
    if (held->is_boolean()) {
        return held->get<bool>() ? "on" : "off";
    }
    if (held->is_string()) {
        return held->get<std::string>();
    }
    if (held->is_array()) {
        std::string out;
        for (const Json& v : *held) {
            out += (out.empty() ? "" : " ") + v.dump();
        }
        return out;
    }
    return held->dump();
}

}  // namespace

std::string ImportPlan::Step::describe() const {
    // ENABLE reads values[0], so such a step must carry its value before it is described.
    switch (type) {
        case TUNING:
            return "tuning device " + device + " on " + portName(port);
        case PARAMETER:
            return "parameter " + std::to_string(parameter) + " of profile " +
                   std::to_string(profile) + (port >= 0 ? " on " + portName(port) : "");
        case ENABLE:
            return std::string("effect ") + (values[0] != 0 ? "on" : "off");
        case SELECT_PROFILE:
            return "selection of profile " + std::to_string(profile);
    }
    return "";
}

// Steps come out in a fixed order: tuning by port, then the profiles in the order of their list,
// then the enable state, then the selection. The list may hold steps even when the result is
// false, so only a true result makes steps() a complete plan.
bool ImportPlan::read(const std::string& text) {
    SyntaxCheck check;
    if (!Json::sax_parse(text, &check)) {
        mSyntaxError = syntaxMessage(text, check.mPosition, check.mMessage);
        return false;
    }
    const Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        problem("not an export: an export is one JSON object with \"enabled\", \"profile\" and "
                "\"profiles\"");
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "enabled" && it.key() != "profile" && it.key() != "profiles" &&
            it.key() != "tuning") {
            mUnknownKeys.push_back(quoted(it.key()));
        }
    }
    const Json* enabled = member(doc, "enabled");
    if (enabled == nullptr || !enabled->is_boolean()) {
        problem("\"enabled\": true or false is missing");
    }
    const Json* selected = member(doc, "profile");
    // int32Of() writes the id only on success; otherwise it stays 0 and the problem makes read()
    // fail.
    if (selected == nullptr || !int32Of(*selected, &mSelectedProfile)) {
        problem("\"profile\": the id of the selected profile is missing");
    }
    const Json* profiles = member(doc, "profiles");
    if (profiles == nullptr || !profiles->is_array()) {
        problem("\"profiles\": the list of profiles is missing");
    }

    const Json* tuning = member(doc, "tuning");
    if (tuning != nullptr && !tuning->is_object()) {
        problem("\"tuning\": not an object of ports and device names");
    } else if (tuning != nullptr) {
        // Applied by port number, whatever the order of the file.
        std::map<int32_t, std::string> ports;
        // The document holds each key once, so a port given twice means two spellings that
        // parsePort() maps to one number.
        for (auto it = tuning->begin(); it != tuning->end(); ++it) {
            const int32_t port = parsePort(it.key());
            if (port < 0) {
                problem("\"tuning\": no such port: " + quoted(it.key()));
            } else if (ports.count(port) != 0) {
                problem("\"tuning\": port " + portName(port) + " given twice");
            } else if (!it.value().is_string()) {
                problem("\"tuning\", port " + portName(port) + ": not a device name");
            } else {
                ports[port] = it.value().get<std::string>();
            }
        }
        for (const auto& [port, device] : ports) {
            // A port without a selection exports an empty name: nothing to select.
            if (!device.empty()) {
                Step step(Step::TUNING);
                step.port = port;
                step.device = device;
                mSteps.push_back(step);
            }
        }
    }
    if (profiles != nullptr && profiles->is_array()) {
        for (size_t i = 0; i < profiles->size(); ++i) {
            readProfile((*profiles)[i], i);
        }
    }
    if (enabled != nullptr && enabled->is_boolean()) {
        Step step(Step::ENABLE);
        step.values = {enabled->get<bool>() ? 1 : 0};
        mSteps.push_back(step);
    }
    // Added even when the id was missing or wrong, as read() then returns false. The selection
    // comes last, after every parameter.
    Step select(Step::SELECT_PROFILE);
    select.profile = mSelectedProfile;
    mSteps.push_back(select);
    return mProblems.empty();
}

void ImportPlan::readProfile(const Json& profile, size_t index) {
    std::string where = "profiles[" + std::to_string(index) + "]";
    int32_t id = 0;
    const Json* idMember = profile.is_object() ? member(profile, "id") : nullptr;
    if (idMember == nullptr || !int32Of(*idMember, &id)) {
        problem(where + ": not a profile with an integer \"id\"");
        return;
    }
    where = "profile " + std::to_string(id);
    // A repeated id ends here, so the settings of the second profile are neither checked nor
    // added, and mProfileIds holds each id once.
    if (std::find(mProfileIds.begin(), mProfileIds.end(), id) != mProfileIds.end()) {
        problem(where + ": given twice");
        return;
    }
    mProfileIds.push_back(id);
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        if (it.key() != "id" && it.key() != "parameters" && it.key() != "ports") {
            mUnknownKeys.push_back(where + ": " + quoted(it.key()));
        }
    }
    std::vector<Step> steps;
    if (const Json* params = member(profile, "parameters")) {
        readParameters(*params, id, -1, where, &steps);
    }
    if (const Json* ports = member(profile, "ports")) {
        if (!ports->is_object()) {
            problem(where + ": \"ports\" is not an object of ports");
        } else {
            std::set<int32_t> seen;
            for (auto it = ports->begin(); it != ports->end(); ++it) {
                const int32_t port = parsePort(it.key());
                if (port < 0) {
                    problem(where + ": no such port: " + quoted(it.key()));
                } else if (!seen.insert(port).second) {
                    problem(where + ": port " + portName(port) + " given twice");
                } else {
                    readParameters(it.value(), id, port, where + ", port " + portName(port),
                                   &steps);
                }
            }
        }
    }

    // Ports share the endpoints of the profile (the speaker, the headphones, the rest), and
    // a profile-wide value is written to all three, then read from the speaker: values that
    // would overwrite each other are an error, not a matter of their order.
    std::map<std::pair<int32_t, int32_t>, const Step*> byEndpoint;
    // Both maps point into steps, so the vector must not grow or be sorted again while they are in
    // use.
    std::map<int32_t, const Step*> profileWide;
    // Port -1 sorts first, and two things rest on it: the loop below knows every profile-wide
    // value before it meets a port, and the plan writes the profile-wide value before those of the
    // ports, so a differing headphone value is not overwritten by it.
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return a.port != b.port ? a.port < b.port : a.parameter < b.parameter;
    });
    for (const Step& step : steps) {
        if (step.port < 0) {
            profileWide[step.parameter] = &step;
            continue;
        }
        const int32_t endpoint =
                static_cast<int32_t>(nuvora::endpointForPort(static_cast<nuvora::Port>(step.port)));
        // emplace() keeps the step of the lowest port, and later ports of that endpoint are
        // compared with it. With 1, 2 and 2 on three ports of one endpoint, the second and third
        // are each reported against the first; equal values pass.
        const auto [it, first] =
                byEndpoint.emplace(std::make_pair(endpoint, step.parameter), &step);
        if (!first && it->second->values != step.values) {
            problem(where + ", parameter " + std::to_string(step.parameter) + ": ports " +
                    portName(it->second->port) + " and " + portName(step.port) + " share the " +
                    nuvora::kEndpointNames[endpoint] + " endpoint but give different values (" +
                    joinedInts(it->second->values) + "; " + joinedInts(step.values) + ")");
        }
        // Only speaker ports are held against the profile-wide value; other endpoints may differ
        // from it, because it is read back from the speaker.
        const auto wide = profileWide.find(step.parameter);
        if (endpoint == static_cast<int32_t>(nuvora::Endpoint::SPEAKER) &&
            wide != profileWide.end() && wide->second->values != step.values) {
            problem(where + ", parameter " + std::to_string(step.parameter) +
                    ": the profile-wide value (" + joinedInts(wide->second->values) +
                    ") is the speaker's, but port " + portName(step.port) + " gives " +
                    joinedInts(step.values));
        }
    }
    mSteps.insert(mSteps.end(), steps.begin(), steps.end());
}

// For each key, the first check that fails adds one problem and moves on to the next key, so steps
// receives only settings that passed them all.
void ImportPlan::readParameters(const Json& params, int32_t profile, int32_t port,
                                const std::string& where, std::vector<Step>* steps) {
    if (!params.is_object()) {
        problem(where + ": the parameters are not an object");
        return;
    }
    std::set<int32_t> seen;
    for (auto it = params.begin(); it != params.end(); ++it) {
        const PublicParameter* p = findPublicParameter(it.key());
        if (p == nullptr || p->name[0] == '\0') {
            problem(where + ": no such parameter: " + quoted(it.key()));
            continue;
        }
        const std::string what = where + ", parameter " + std::to_string(p->number);
        if (port >= 0 && !p->perPort) {
            problem(what + ": it has no per-port value");
            continue;
        }
        // Compared by number, since two different keys may lead to the same parameter.
        if (!seen.insert(p->number).second) {
            problem(what + ": given twice");
            continue;
        }
        Step step(Step::PARAMETER);
        step.profile = profile;
        step.port = port;
        step.parameter = p->number;
        // Turns false on a value that is no list, or at the first item that is no 32-bit integer,
        // which ends the loop. [1, 2.5, 3] stops at the second item with the values 1 and 0, and
        // the step is dropped.
        bool whole = it.value().is_array();
        for (size_t i = 0; whole && i < it.value().size(); ++i) {
            int32_t v = 0;
            whole = int32Of(it.value()[i], &v);
            step.values.push_back(v);
        }
        if (!whole) {
            problem(what + ": the values are not a list of whole numbers");
            continue;
        }
        if (static_cast<int32_t>(step.values.size()) != p->length) {
            problem(what + ": " + std::to_string(step.values.size()) + " value(s) where it takes " +
                    std::to_string(p->length));
            continue;
        }
        // Values are not clamped: a list that limitedValues() would change is refused, and the
        // message gives the limits.
        if (step.values != limitedValues(*p, step.values)) {
            problem(what + ": " + joinedInts(step.values) + " is outside " +
                    std::to_string(p->min) + " ... " + std::to_string(p->max));
            continue;
        }
        steps->push_back(step);
    }
}

// Call it after read(), which fills the ids. Valid ids run from 0 to one below the count, so a
// count of 4 gives "0 ... 3", and a count of 0 refuses every id and says "none".
bool ImportPlan::checkProfiles(int32_t profileCount) {
    const std::string range =
            profileCount > 0 ? "0 ... " + std::to_string(profileCount - 1) : std::string("none");
    for (int32_t id : mProfileIds) {
        if (id < 0 || id >= profileCount) {
            problem("profile " + std::to_string(id) + ": nmsd has no such profile (" + range + ")");
        }
    }
    // Checked by itself, since the file may select a profile that its list does not contain.
    if (mSelectedProfile < 0 || mSelectedProfile >= profileCount) {
        problem("\"profile\": nmsd has no profile " + std::to_string(mSelectedProfile) + " (" +
                range + ")");
    }
    return mProblems.empty();
}

// Looks up each step of the plan in now, so settings that only now holds are not reported. now
// must be a JSON object, as value() throws on anything else.
std::vector<std::string> ImportPlan::differences(const Json& now) const {
    std::vector<std::string> out;
    const auto differ = [&out](const Step& step, const std::string& file, const Json* held) {
        out.push_back(step.describe() + ": the file gives " + file + ", nmsd holds " +
                      heldText(held));
    };
    for (const Step& step : mSteps) {
        switch (step.type) {
            case Step::TUNING: {
                const Json* tuning = member(now, "tuning");
                const Json* held = tuning ? member(*tuning, portName(step.port)) : nullptr;
                if (held == nullptr || *held != step.device) {
                    differ(step, step.device, held);
                }
                break;
            }
            case Step::PARAMETER: {
                const Json* held = nullptr;
                // value() returns a copy of the list, which lives as long as this loop. held
                // points into it, so it must not be used after the loop.
                for (const Json& profile : now.value("profiles", Json::array())) {
                    if (profile.value("id", -1) != step.profile) {
                        continue;
                    }
                    const Json* params = member(profile, "parameters");
                    if (step.port >= 0) {
                        const Json* ports = member(profile, "ports");
                        if (ports == nullptr || !ports->contains(portName(step.port))) {
                            // An export holds no per-port values of profiles above 15.
                            break;
                        }
                        params = member(*ports, portName(step.port));
                    }
                    held = params ? member(*params, std::to_string(step.parameter)) : nullptr;
                    // The JSON library compares integers by value, so a parsed unsigned 3 equals
                    // the signed 3 of the step; the length and order of the list count too.
                    if (held == nullptr || *held != Json(step.values)) {
                        differ(step, joinedInts(step.values), held);
                    }
                }
                break;
            }
            case Step::ENABLE: {
                const Json* held = member(now, "enabled");
                if (held == nullptr || *held != (step.values[0] != 0)) {
                    differ(step, step.values[0] != 0 ? "on" : "off", held);
                }
                break;
            }
            case Step::SELECT_PROFILE: {
                const Json* held = member(now, "profile");
                if (held == nullptr || *held != step.profile) {
                    differ(step, std::to_string(step.profile), held);
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace nmsctl
