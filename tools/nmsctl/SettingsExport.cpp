/*
 * Writes the service's readable settings as one JSON document and carries out the steps of such a
 * document. For an import, readImport() comes first and fills the plan without calling the
 * service; importPlan() then checks the profiles against the running service, applies the steps in
 * order and stops at the first failure. At the end it exports again and compares, because a
 * confirmed command does not prove that the values were stored as sent.
 */
#include "tools/nmsctl/SettingsExport.h"

#include <atomic>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/Vocabulary.h"
#include "tools/nmsctl/Json.h"
#include "tools/nmsctl/Messages.h"
#include "tools/nmsctl/PublicParameters.h"

namespace nmsctl {

namespace {

// Per-port values can be read for the profiles a code-2 query can address.
constexpr int32_t kPortQueryProfiles = 16;

// An empty name marks a number the service does not support, so 100 is left out of every export.
bool supported(const PublicParameter& p) {
    return p.name[0] != '\0';
}

// What the steps before progress (see importPlan) applied, for an error in the middle: one
// line per profile and port with the parameters set there.
std::vector<std::string> appliedLines(const std::vector<ImportPlan::Step>& steps, size_t progress) {
    // Two counts make one finished step: a progress of 5 means two steps done and the third,
    // steps[2], sent but not confirmed.
    const size_t done = progress / 2;
    std::vector<std::string> lines;
    if (done == 0) {
        lines.push_back("nothing of the file was applied");
    } else {
        lines.push_back("applied " + std::to_string(done) + " of " + std::to_string(steps.size()) +
                        " steps of the file, nothing after:");
    }
    std::string group;
    std::string numbers;
    // Writes the line collected so far and starts afresh. With no group open it adds nothing, so
    // it can be called before every other line and at the end.
    const auto flush = [&] {
        if (!group.empty()) {
            lines.push_back("applied: " + group + ": parameters" + numbers);
        }
        group.clear();
        numbers.clear();
    };
    for (size_t i = 0; i < done && i < steps.size(); ++i) {
        const ImportPlan::Step& step = steps[i];
        // The open group is written first, so that the lines keep the order in which the steps
        // were carried out.
        if (step.type != ImportPlan::Step::PARAMETER) {
            flush();
            lines.push_back("applied: " + step.describe());
            continue;
        }
        const std::string where = "profile " + std::to_string(step.profile) +
                                  (step.port >= 0 ? " on " + portName(step.port) : "");
        // Only neighbouring steps share a line; a return to an earlier profile and port opens a
        // new one.
        if (where != group) {
            flush();
            group = where;
        }
        numbers += " " + std::to_string(step.parameter);
    }
    flush();
    if (progress % 2 == 1 && done < steps.size()) {
        lines.push_back("sent, not confirmed: " + steps[done].describe());
    }
    return lines;
}

}  // namespace

// Reads each value with its own call, so the result is no snapshot: a change by another client in
// between can show in part of it.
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
        // The profile test stands in the loop condition, so a profile from 16 on still gets a
        // "ports" member, but an empty one.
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

// Returns the exit status 2 after printing an error, or -1 when the plan is ready for
// importPlan().
int SettingsExport::readImport(const std::string& text, const std::string& source,
                               ImportPlan* plan) {
    if (!plan->read(text)) {
        if (!plan->syntaxError().empty()) {
            printError(2, source + ": " + plan->syntaxError() + "; nothing imported");
        } else {
            printError(2, source + ": nothing imported; what is wrong:", plan->problems());
        }
        return 2;
    }
    // Unknown keys do not stop the import; they are gathered into one warning.
    if (!plan->unknownKeys().empty()) {
        std::string keys;
        for (const std::string& key : plan->unknownKeys()) {
            keys += (keys.empty() ? "" : ", ") + key;
        }
        printWarning(source + ": ignoring what an export does not hold: " + keys);
    }
    return -1;
}

// True means that the step was confirmed. On false, why is replaced only where the tuning case
// knows the reason; a failed command leaves the caller's text in place.
bool SettingsExport::apply(const ImportPlan::Step& step, std::string* why) {
    using nms::client::Command;
    switch (step.type) {
        case ImportPlan::Step::TUNING:
            // A device that is already selected needs no command and no wait for a notification.
            if (mClient.selectedTuning(step.port) == step.device) {
                return true;
            }
            if (!mClient.selectTuning(step.port, step.device)) {
                *why = "it did not answer in time";
                return false;
            }
            // The notification only says that the request was handled, so the selection is read
            // back to see whether the name was taken.
            if (mClient.selectedTuning(step.port) != step.device) {
                *why = "no device of that name has a tuning";
                return false;
            }
            return true;
        case ImportPlan::Step::PARAMETER:
            // A port below 0 means the whole profile. True says that the echo came back; values
            // the service limited show up only in the comparison at the end of importPlan().
            return mClient.command(
                    step.port >= 0
                            ? Command::setPortParameter(step.profile, step.port, step.parameter,
                                                        step.values)
                            : Command::setParameter(step.profile, step.parameter, step.values));
        case ImportPlan::Step::ENABLE:
            // Needs at least one value in the step, as values[0] is read without a test.
            return mClient.command(Command::setEnabled(step.values[0] != 0));
        case ImportPlan::Step::SELECT_PROFILE:
            return mClient.command(Command::selectProfile(step.profile));
    }
    return false;
}

int SettingsExport::importPlan(ImportPlan& plan, const std::string& source) {
    // The count comes from the running service, so this check cannot be part of readImport(). It
    // stands before the first step, so a plan with a wrong profile changes nothing.
    if (!plan.checkProfiles(mClient.profileCount())) {
        printError(2, source + ": nothing imported; what is wrong:", plan.problems());
        return 2;
    }
    const std::vector<ImportPlan::Step>& steps = plan.steps();
    // Twice the steps carried out, plus one while a step is sent and not yet confirmed: read
    // by the error of any thread (the watchdog's too), so one word for both.
    std::atomic<size_t> progress{0};
    // The callback refers to the local progress and to the plan's steps, so it must be cleared on
    // every way out after this line.
    setErrorDetails([&steps, &progress] { return appliedLines(steps, progress.load()); });
    for (const ImportPlan::Step& step : steps) {
        // Counted before sending, so that an error raised inside apply() finds an odd number and
        // names this step as sent. For the third step progress goes from 4 to 5, then to 6 once
        // confirmed.
        progress += 1;
        std::string why = "it did not answer in time";
        if (!apply(step, &why)) {
            // Refused, not merely unconfirmed: the details count it as not applied.
            progress -= 1;
            printError(1, source + ": nmsd did not carry out " + step.describe() + ": " + why);
            setErrorDetails({});
            return 1;
        }
        progress += 1;
    }
    // Cleared before the comparison, whose own error is about differing values and not about steps
    // applied.
    setErrorDetails({});

    // With the last argument false, a parse failure gives a discarded value instead of an
    // exception.
    const nlohmann::json now = nlohmann::json::parse(exportJson(), nullptr, false);
    const std::vector<std::string> differences = plan.differences(now);
    if (!differences.empty()) {
        // The steps stay applied in this case; status 1 reports that the service does not hold
        // what the file asked for.
        printError(1,
                   source + ": imported, but nmsd holds other values (limited, ignored, or "
                            "changed meanwhile by another client):",
                   differences);
        return 1;
    }
    return 0;
}

}  // namespace nmsctl
