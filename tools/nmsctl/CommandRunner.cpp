/*
 * Checks an nmsctl invocation, carries it out against the nmsd service and prints the result as
 * text or JSON. The order matters: checkArguments() first, since prepare() and the command methods
 * index the arguments and use looked-up parameters without checking again; then prepare(), which
 * fills the import plan; then run(), which picks the method for the command. Methods that switch,
 * select, reset or set something send the command and then read the state back, because a command
 * that was carried out may still have changed nothing. Failures leave through bad() with status 2
 * or refused() with status 1.
 */
#include "tools/nmsctl/CommandRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include "core/model/Vocabulary.h"
#include "tools/common/Lowered.h"
#include "tools/common/ReadAll.h"
#include "tools/common/StoreText.h"
#include "tools/nmsctl/Json.h"
#include "tools/nmsctl/Messages.h"
#include "tools/nmsctl/PublicParameters.h"
#include "tools/nmsctl/SettingsExport.h"
#include "tools/nmsctl/Text.h"

namespace nmsctl {

using namespace std::chrono_literals;
using nms::client::Command;

namespace {

using nms::hexDevice;
using nms::storeJson;
using nms::storeText;

// Per-port queries address profiles 0 ... 15 only.
constexpr int32_t kPortQueryProfiles = 16;

// Set by the signal handler and polled by the loop in watch(), which is how a signal ends the
// watch with status 0.
std::atomic<bool> gInterrupted{false};

// Only sets a flag: printing or calling the client from a signal handler could corrupt state that
// the interrupted code was using.
void onInterrupt(int) {
    gInterrupted = true;
}

// Accepts a whole decimal number within low ... high and leaves *out alone otherwise. The bounds
// must lie within int32_t, or the final cast would lose bits.
bool parseInt(const std::string& text, int64_t low, int64_t high, int32_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll() reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    const long long v = strtoll(text.c_str(), &end, 10);
    // The end check refuses trailing characters: "12x" stops at the x. It also refuses text
    // without digits, where end stays at the start.
    if (errno != 0 || *end != '\0' || v < low || v > high) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// Base 16 takes the digits with or without a 0x prefix, so "10" and "0x10" both give 16. Values
// above 32 bits are refused rather than cut down.
bool parseDevice(const std::string& text, uint32_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), &end, 16);
    if (errno != 0 || *end != '\0' || v > UINT32_MAX) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        out += (i ? " " : "") + names[i];
    }
    return out;
}

// Prints the message and returns the status, so that a caller can report and leave in one
// statement. Status 2 is for faults in the invocation, among them files that cannot be read or
// written.
int bad(const std::string& message) {
    printError(2, message);
    return 2;
}

// The counterpart of bad() with status 1, for requests that were well formed but could not be
// fulfilled.
int refused(const std::string& message) {
    printError(1, message);
    return 1;
}

// Whether a notification another client caused may have changed a profile's parameters: a
// parameter command or a reset of that profile.
bool touchesProfile(const Notification& n, int32_t profile) {
    // Codes 1 and 2 are the parameter commands, 2 being the per-port one, and 12 is the reset. The
    // parameter number is not compared, so a change to another parameter of the same profile
    // counts too.
    return n.kind == Notification::COMMAND && (n.code == 1 || n.code == 2 || n.code == 12) &&
           n.profile == profile;
}

}  // namespace

// Works on the words alone, without a client, so whatever depends on the state of the service,
// such as whether a profile exists, is left to the command methods. The option checks come first
// and apply to every command; then the command decides how many arguments it takes.
int checkArguments(const CommandLine& line) {
    const std::string& c = line.command;
    const size_t n = line.args.size();
    int32_t number = 0;
    uint32_t device = 0;
    if (!line.port.empty() && parsePort(line.port) < 0) {
        return bad("--port takes a port 0 ... 6 or a port name: " + line.port);
    }
    if (!line.device.empty() && !parseDevice(line.device, &device)) {
        return bad("--device takes a hexadecimal device value: " + line.device);
    }
    if (!line.count.empty() && !parseInt(line.count, 1, INT32_MAX, &number)) {
        return bad("--count takes a positive number: " + line.count);
    }
    if (line.follow && c != "watch") {
        return bad("--follow goes with watch only");
    }
    if (!line.kinds.empty() && c != "watch") {
        return bad("--kind goes with watch only");
    }
    // An empty item, as left by "--kind a,", is looked up like any other name.
    for (const std::string& kind : line.kinds) {
        const std::vector<std::string>& events = Notification::events();
        if (std::find(events.begin(), events.end(), kind) == events.end()) {
            return bad("--kind takes " + joinedNames(events) + ": " + kind);
        }
    }
    const bool simple = c == "status" || c == "dump" || c == "on" || c == "off" ||
                        c == "profiles" || c == "params" || c == "watch";
    if (simple) {
        return n == 0 ? -1 : bad(c + " takes no arguments (nmsctl " + c + " --help)");
    }
    if (c == "profile") {
        if (n != 2 || (line.args[0] != "select" && line.args[0] != "reset")) {
            return bad("usage: nmsctl profile select PROFILE | profile reset PROFILE");
        }
        return -1;
    }
    if (c == "get" || c == "set") {
        // The counts include the parameter itself: get takes exactly one word, set takes the
        // parameter and at least one value. This must come before args[0] is read below.
        if (n < 1 || (c == "get" && n != 1) || (c == "set" && n < 2)) {
            return bad("usage: nmsctl " + c + (c == "get" ? " PARAM" : " PARAM VALUE...") +
                       " [--profile PROFILE] [--port PORT] (nmsctl " + c + " --help)");
        }
        const PublicParameter* p = findPublicParameter(line.args[0]);
        if (p == nullptr) {
            return bad("unknown parameter " + line.args[0] + " (nmsctl " + c + " --help)");
        }
        // Only a profile given as a number can be checked here. For a name, or when --profile is
        // absent, parseInt() fails and the check is skipped; get() and set() repeat it once the id
        // is known.
        if (!line.port.empty() && parseInt(line.profile, INT32_MIN, INT32_MAX, &number) &&
            (number < 0 || number >= kPortQueryProfiles)) {
            return bad("--port reaches profiles 0 ... 15 only");
        }
        if (c == "set") {
            // The parameter word is not a value: "set PARAM 5 6" has n = 3 and passes for a
            // parameter of length 2.
            if (static_cast<int32_t>(n - 1) != p->length) {
                return bad("parameter " + std::to_string(p->number) + " takes " +
                           std::to_string(p->length) + " value(s)");
            }
            for (size_t i = 1; i < n; ++i) {
                if (!parseInt(line.args[i], INT32_MIN, INT32_MAX, &number)) {
                    return bad("not a value: " + line.args[i]);
                }
            }
        }
        return -1;
    }
    if (c == "tuning") {
        // Three shapes pass: no argument for all ports, one port, or "select PORT DEVICE". run()
        // later tells the last from the others by its three arguments. The device name is not
        // checked here; tuningSelect() finds out by reading the selection back.
        if (n == 0 || (n == 1 && parsePort(line.args[0]) >= 0)) {
            return -1;
        }
        if (n == 3 && line.args[0] == "select" && parsePort(line.args[1]) >= 0) {
            return -1;
        }
        return bad("usage: nmsctl tuning [PORT] | tuning select PORT DEVICE");
    }
    if (c == "export") {
        return n <= 1 ? -1 : bad("usage: nmsctl export [FILE]");
    }
    if (c == "import") {
        return n == 1 ? -1 : bad("usage: nmsctl import FILE | import -");
    }
    return bad("unknown command " + c + " (nmsctl --help)");
}

// Does nothing for commands other than import. For import it reads the whole input and has it
// turned into mPlan, so a bad file is reported before anything is sent. The argument exists
// because checkArguments() insists on exactly one.
int CommandRunner::prepare() {
    if (mLine.command != "import") {
        return -1;
    }
    // Far above any export (one of 1,500 profiles is well under a megabyte); it keeps a wrong
    // file or an endless stream from growing nmsctl without end.
    constexpr size_t kMaxImportBytes = 64 * 1024 * 1024;
    const std::string& file = mLine.args[0];
    std::string text;
    bool tooLarge = false;
    if (file == "-") {
        mSource = "standard input";
        text = nms::readAll(STDIN_FILENO, kMaxImportBytes, &tooLarge);
    } else {
        mSource = file;
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return bad("cannot read " + file + ": " + strerror(errno));
        }
        text = nms::readAll(fd, kMaxImportBytes, &tooLarge);
        close(fd);
    }
    // The shift turns bytes into MiB for the message: 64 * 1024 * 1024 >> 20 is 64.
    if (tooLarge) {
        return bad(mSource + " is larger than " + std::to_string(kMaxImportBytes >> 20) +
                   " MiB: not a settings export");
    }
    return SettingsExport::readImport(text, mSource, &mPlan);
}

// Each command that checkArguments() lets through has a branch here; a new one must be added in
// both places, or it ends in the message at the bottom.
int CommandRunner::run() {
    const std::string& c = mLine.command;
    if (c == "status")
        return status();
    if (c == "dump")
        return dump();
    if (c == "on" || c == "off")
        return onOff(c == "on");
    if (c == "profiles")
        return profiles();
    if (c == "profile")
        return profile();
    if (c == "get")
        return get();
    if (c == "set")
        return set();
    if (c == "tuning")
        return mLine.args.size() == 3 ? tuningSelect() : tuning();
    if (c == "params")
        return params();
    if (c == "watch")
        return watch();
    if (c == "export")
        return exportSettings();
    if (c == "import")
        return importSettings();
    return bad("unknown command " + c);
}

void CommandRunner::print(const std::string& text, const std::string& json) {
    const std::string& out = mLine.json ? json : text;
    fwrite(out.data(), 1, out.size(), stdout);
    // A line break is added only when the chosen form lacks one, so text that already ends in a
    // newline gets no blank line after it. Empty output still prints one newline.
    if (out.empty() || out.back() != '\n') {
        fputc('\n', stdout);
    }
}

// Asks the client for the count on each call, so the answer reflects the profiles at that moment
// rather than at the start of the command.
bool CommandRunner::validProfile(int32_t profile) {
    return profile >= 0 && profile < mClient.profileCount();
}

// Tries a number, then the exact name, then the name regardless of case. Because the number comes
// first, a profile whose name is "3" cannot be reached by that name: "3" means id 3. A number is
// returned without a range check, so callers must check it before they rely on it.
bool CommandRunner::findProfile(const std::string& text, int32_t* profile) {
    if (parseInt(text, INT32_MIN, INT32_MAX, profile)) {
        return true;
    }
    const int32_t count = mClient.profileCount();
    // The names are kept so that the second pass and the message need no further queries.
    std::vector<std::string> names;
    for (int32_t id = 0; id < count; ++id) {
        names.push_back(mClient.profileName(id));
        if (names.back() == text) {
            *profile = id;
            return true;
        }
    }
    // Then regardless of case, when that names one profile only.
    int32_t found = -1;
    // With profiles "Music" and "music", the text "music" was already matched exactly above, while
    // "MUSIC" matches both here and is refused instead of taking the first.
    for (int32_t id = 0; id < count; ++id) {
        if (nms::lowered(names[static_cast<size_t>(id)]) == nms::lowered(text)) {
            if (found >= 0) {
                refused("more than one profile is named " + text + " regardless of case");
                return false;
            }
            found = id;
        }
    }
    if (found < 0) {
        refused("no profile is named " + text + " (profiles: " + joinedNames(names) + ")");
        return false;
    }
    *profile = found;
    return true;
}

bool CommandRunner::profileOption(int32_t* profile) {
    if (mLine.profile.empty()) {
        *profile = mClient.selectedProfile();
        return true;
    }
    return findProfile(mLine.profile, profile);
}

int CommandRunner::status() {
    const bool on = mClient.enabled();
    const int32_t profile = mClient.selectedProfile();
    const std::string name = mClient.profileName(profile);
    const int32_t count = mClient.profileCount();
    const bool mono = mClient.monoSpeaker();
    const uint32_t device = mClient.activeDevice();
    const uint32_t channels = mClient.channelCount();
    const bool dec = mClient.decClient();
    int32_t version = 0;
    // Only the version is wanted here; the returned content is dropped.
    mClient.storedParams(&version);
    const std::string text =
            std::string("effect: ") + (on ? "on" : "off") +
            "\nprofile: " + std::to_string(profile) + " " + name +
            "\nprofiles: " + std::to_string(count) + "\nmono speaker: " + (mono ? "yes" : "no") +
            "\nactive device: " + hexDevice(device) +
            "\nchannel count: " + std::to_string(channels) +
            "\nDEC client: " + (dec ? "yes" : "no") + "\nstore version: " + std::to_string(version);
    const std::string json = jsonObject({jsonMember("enabled", jsonBool(on)),
                                         jsonMember("profile", std::to_string(profile)),
                                         jsonMember("profile_name", jsonString(name)),
                                         jsonMember("profiles", std::to_string(count)),
                                         jsonMember("mono_speaker", jsonBool(mono)),
                                         jsonMember("active_device", jsonString(hexDevice(device))),
                                         jsonMember("channel_count", std::to_string(channels)),
                                         jsonMember("dec_client", jsonBool(dec)),
                                         jsonMember("store_version", std::to_string(version))});
    print(text, json);
    return 0;
}

int CommandRunner::dump() {
    std::string text;
    std::string reason;
    if (!mClient.dump(&text, &reason)) {
        return refused("nmsd did not write its dump: " + reason);
    }
    if (mLine.json) {
        // The text form is empty because print() uses only the JSON when json is set.
        print("", jsonObject({jsonMember("dump", jsonString(text))}));
    } else {
        // Byte for byte as the service wrote it.
        fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}

int CommandRunner::onOff(bool on) {
    if (!mClient.command(Command::setEnabled(on))) {
        return refused("nmsd did not carry out the switch");
    }
    // The state is read back, since success of the command alone does not show that the effect
    // switched.
    if (mClient.enabled() != on) {
        return refused(std::string("nmsd did not switch the effect ") + (on ? "on" : "off"));
    }
    print(on ? "on" : "off", jsonObject({jsonMember("enabled", jsonBool(on))}));
    return 0;
}

int CommandRunner::profiles() {
    const int32_t count = mClient.profileCount();
    const int32_t selected = mClient.selectedProfile();
    std::string text;
    std::vector<std::string> items;
    for (int32_t id = 0; id < count; ++id) {
        const std::string name = mClient.profileName(id);
        const bool modified = mClient.profileModified(id);
        // A text line reads like "0 NAME selected modified", with the last two words present only
        // when they hold. The newline goes before each line but the first, and print() adds the
        // last one.
        text += (id ? "\n" : "") + std::to_string(id) + " " + name +
                (id == selected ? " selected" : "") + (modified ? " modified" : "");
        items.push_back(jsonObject({jsonMember("id", std::to_string(id)),
                                    jsonMember("name", jsonString(name)),
                                    jsonMember("selected", jsonBool(id == selected)),
                                    jsonMember("modified", jsonBool(modified))}));
    }
    print(text, jsonArray(items));
    return 0;
}

int CommandRunner::profile() {
    int32_t id = 0;
    if (!findProfile(mLine.args[1], &id)) {
        return 1;
    }
    const bool select = mLine.args[0] == "select";
    // The command is sent even for an id that does not exist; the checks after it only find out
    // what happened and choose the message.
    if (!mClient.command(select ? Command::selectProfile(id) : Command::resetProfile(id))) {
        return refused("nmsd did not carry out the command");
    }
    if (!validProfile(id)) {
        return refused("nmsd refused: profile " + std::to_string(id) + " does not exist");
    }
    // The proof differs by command: after a select the id must be the selected profile, after a
    // reset the profile must no longer count as modified.
    if (select ? mClient.selectedProfile() != id : mClient.profileModified(id)) {
        return refused("nmsd did not " + std::string(select ? "select" : "reset") + " profile " +
                       std::to_string(id));
    }
    const std::string json = jsonObject({jsonMember("profile", std::to_string(id)),
                                         jsonMember(select ? "selected" : "reset", "true")});
    print(std::string(select ? "selected " : "reset ") + std::to_string(id), json);
    return 0;
}

int CommandRunner::get() {
    // The dereference relies on checkArguments() having refused unknown parameters.
    const PublicParameter& p = *findPublicParameter(mLine.args[0]);
    int32_t profile = 0;
    if (!profileOption(&profile)) {
        return 1;
    }
    // From here on -1 means no port was asked for, both in the checks below and in the call to
    // parameter().
    const int32_t port = mLine.port.empty() ? -1 : parsePort(mLine.port);
    // Repeats the check of checkArguments() because the id may have come from a profile name or
    // from the selected profile, neither of which was known then.
    if (port >= 0 && (profile < 0 || profile >= kPortQueryProfiles)) {
        return bad("--port reaches profiles 0 ... 15 only");
    }
    if (!validProfile(profile)) {
        return refused("profile " + std::to_string(profile) + " does not exist");
    }
    // An entry with an empty name is known by its number but has no query behind it, so it is
    // refused before the client is asked.
    if (p.name[0] == '\0') {
        return refused("parameter " + std::to_string(p.number) + " is not supported by nmsd");
    }
    if (port >= 0 && !p.perPort) {
        return refused("parameter " + std::to_string(p.number) + " has no per-port value");
    }
    const std::vector<int32_t> values = mClient.parameter(profile, p, port);
    std::vector<std::string> members = {jsonMember("parameter", std::to_string(p.number)),
                                        jsonMember("profile", std::to_string(profile))};
    if (port >= 0) {
        members.push_back(jsonMember("port", jsonString(portName(port))));
    }
    members.push_back(jsonMember("values", jsonInts(values)));
    print(joinedInts(values), jsonObject(members));
    return 0;
}

int CommandRunner::set() {
    const PublicParameter& p = *findPublicParameter(mLine.args[0]);
    std::vector<int32_t> values;
    for (size_t i = 1; i < mLine.args.size(); ++i) {
        int32_t v = 0;
        // The result can be ignored, as checkArguments() has already parsed each of these words
        // with the same bounds.
        parseInt(mLine.args[i], INT32_MIN, INT32_MAX, &v);
        values.push_back(v);
    }
    int32_t profile = 0;
    if (!profileOption(&profile)) {
        return 1;
    }
    const int32_t port = mLine.port.empty() ? -1 : parsePort(mLine.port);
    if (port >= 0 && (profile < 0 || profile >= kPortQueryProfiles)) {
        return bad("--port reaches profiles 0 ... 15 only");
    }
    // Unlike get(), this sends the command before looking at the profile and the parameter. The
    // three checks that follow explain a refusal, and they must precede the read back, which needs
    // a valid profile and a supported parameter.
    const Command command = port >= 0 ? Command::setPortParameter(profile, port, p.number, values)
                                      : Command::setParameter(profile, p.number, values);
    if (!mClient.command(command)) {
        return refused("nmsd did not carry out the command");
    }
    const std::string where = "parameter " + std::to_string(p.number) + " of profile " +
                              std::to_string(profile) + (port >= 0 ? " on " + portName(port) : "");
    if (!validProfile(profile)) {
        return refused("nmsd refused " + where + ": profile " + std::to_string(profile) +
                       " does not exist");
    }
    if (p.name[0] == '\0') {
        return refused("nmsd refused " + where + ": not supported");
    }
    if (port >= 0 && !p.perPort) {
        return refused("nmsd refused " + where + ": it has no per-port value");
    }
    // What is stored now decides the result. It is printed even when the status ends up 1, so
    // standard output shows the value in force and standard error says why it differs from the
    // request.
    const std::vector<int32_t> stored = mClient.parameter(profile, p, port);
    std::vector<std::string> members = {jsonMember("parameter", std::to_string(p.number)),
                                        jsonMember("profile", std::to_string(profile))};
    if (port >= 0) {
        members.push_back(jsonMember("port", jsonString(portName(port))));
    }
    members.push_back(jsonMember("values", jsonInts(stored)));
    print(joinedInts(stored), jsonObject(members));
    if (stored == values) {
        return 0;
    }
    // This test comes after the exact match, so it is reached only when limiting made a
    // difference. For a range of 0 ... 10, a request of 15 stored as 10 is reported as limited,
    // with status 1.
    if (stored == limitedValues(p, values)) {
        return refused("nmsd limited " + where + "; stored: " + joinedInts(stored) + " (range " +
                       std::to_string(p.min) + " ... " + std::to_string(p.max) + ")");
    }
    // Neither the request nor its limited form: another client's command that came after
    // this one, or the service kept its value. The commands carried out since this one have
    // all been sent on once a command sent now comes back.
    std::vector<std::vector<uint8_t>> since;
    // The barrier hands back the commands that came by before it returned; one that touches this
    // profile is taken as the reason for the different value.
    mClient.barrier(&since);
    for (const std::vector<uint8_t>& bytes : since) {
        if (touchesProfile(Notification::decode(bytes), profile)) {
            return refused("another client changed " + where +
                           " meanwhile; stored: " + joinedInts(stored));
        }
    }
    return refused("nmsd kept another value of " + where + "; stored: " + joinedInts(stored));
}

int CommandRunner::tuning() {
    std::vector<int32_t> ports;
    if (mLine.args.empty()) {
        for (int32_t port = 0; port < nuvora::kPortCount; ++port) {
            ports.push_back(port);
        }
    } else {
        // checkArguments() let a single argument through only as a valid port, so the result is
        // not negative.
        ports.push_back(parsePort(mLine.args[0]));
    }
    std::string text;
    std::vector<std::string> items;
    for (int32_t port : ports) {
        const std::vector<std::string> named = mClient.availableTunings(port);
        const std::string selected = mClient.selectedTuning(port);
        // Without a selection the text says "none", while the JSON keeps the empty string so that
        // a program can tell it from a device name.
        text += portName(port) + ": " + (selected.empty() ? "none" : selected) + " (" +
                (named.empty() ? std::string("no device is named for this port")
                               : "devices named for this port: " + joinedNames(named)) +
                ")\n";
        std::vector<std::string> names;
        for (const std::string& a : named) {
            names.push_back(jsonString(a));
        }
        items.push_back(jsonObject({jsonMember("port", jsonString(portName(port))),
                                    jsonMember("available", jsonArray(names)),
                                    jsonMember("selected", jsonString(selected))}));
    }
    text += "Any device with a tuning can be selected on any port: nmsctl tuning select PORT "
            "DEVICE";
    print(text, jsonArray(items));
    return 0;
}

int CommandRunner::tuningSelect() {
    const int32_t port = parsePort(mLine.args[1]);
    const std::string& name = mLine.args[2];
    if (!mClient.selectTuning(port, name)) {
        return refused("nmsd did not carry out the selection");
    }
    const std::string selected = mClient.selectedTuning(port);
    // The name must come back exactly as given; any other selection, including none, means the
    // request did not take.
    if (selected != name) {
        return refused("nmsd did not select " + name + " on " + portName(port) +
                       ": no device of that name has a tuning (selected: " +
                       (selected.empty() ? "none" : selected) + ")");
    }
    print(portName(port) + ": " + name, jsonObject({jsonMember("port", jsonString(portName(port))),
                                                    jsonMember("selected", jsonString(name))}));
    return 0;
}

int CommandRunner::params() {
    int32_t version = 0;
    // One call gives both the version and the content, and --device then narrows the content to a
    // single entry.
    StoreContent content = mClient.storedParams(&version);
    if (!mLine.device.empty()) {
        uint32_t device = 0;
        parseDevice(mLine.device, &device);
        // The presence test must come before content[device] below, because indexing a map with a
        // missing key would insert an empty entry.
        if (content.count(device) == 0) {
            std::vector<std::string> held;
            for (const auto& [d, params] : content) {
                held.push_back(hexDevice(d));
            }
            return refused("no such device in the parameter store: " + hexDevice(device) +
                           " (devices: " + joinedNames(held) + ")");
        }
        StoreContent one;
        one[device] = content[device];
        content = one;
    }
    const std::string out = mLine.json ? storeJson(version, content) : storeText(version, content);
    // Written as produced, without print(), so no newline is added.
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

void CommandRunner::readStored(Notification* n) {
    if (n->kind != Notification::COMMAND) {
        return;
    }
    // Code 10 is a profile selection: the notice gets the profile selected now, which may differ
    // from the one it announced. If the query fails, the notice stays as it was decoded.
    if (n->code == 10) {
        int32_t selected = 0;
        if (mClient.trySelectedProfile(&selected)) {
            n->storedState = Notification::READ;
            n->stored = {selected};
        }
        return;
    }
    if (n->code != 1 && n->code != 2) {
        return;
    }
    // The state starts as NONE and becomes READ only in the last branch, so each earlier branch
    // needs just its note. The order matters: the null test guards p, the port and parameter are
    // checked before any query, and the count must be fetched before the profile is compared with
    // it.
    n->storedState = Notification::NONE;
    const PublicParameter* p = publicParameter(n->parameter);
    int32_t count = 0;
    if (p == nullptr || p->name[0] == '\0') {
        n->storedNote = "no such parameter";
    } else if (n->code == 2 && !p->perPort) {
        n->storedNote = "it has no per-port value";
    } else if (n->code == 2 && (n->port < 0 || n->port >= nuvora::kPortCount)) {
        n->storedNote = "no such port";
    } else if (!mClient.tryProfileCount(&count)) {
        n->storedNote = "nmsd did not answer";
    } else if (n->profile < 0 || n->profile >= count) {
        // The profile comes from a notice and may be out of range, because another client can send
        // a command for a profile that does not exist.
        n->storedNote = "no such profile";
    } else if (n->code == 2 && n->profile >= kPortQueryProfiles) {
        n->storedNote = "per-port values of profiles above 15 cannot be read";
    } else if (!mClient.tryParameter(n->profile, *p, n->code == 2 ? n->port : -1, &n->stored)) {
        // Code 2 reads the value of the port in the notice, code 1 passes -1 for the value without
        // a port.
        n->storedNote = "nmsd did not answer";
    } else {
        n->storedState = Notification::READ;
    }
}

int CommandRunner::watch() {
    // Zero stands for no limit. It cannot clash with --count, whose smallest value is 1.
    int32_t limit = 0;
    if (!mLine.count.empty()) {
        parseInt(mLine.count, 1, INT32_MAX, &limit);
    }
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Waiting for notifications may last indefinitely, so the watchdog is off between notices and
    // armed only around the queries for one of them.
    mClient.watchdog().disarm();
    printNote("watching nmsd at " + mClient.socketPath());

    // Every client-set notice is the same 8 bytes, so skipping the first one after each
    // registration skips exactly as many as this client's own registration caused.
    bool ownNoticeSkipped = false;
    int32_t printed = 0;
    NotificationQueue::Kind kind;
    std::vector<uint8_t> buffer;
    while (!gInterrupted && (limit == 0 || printed < limit)) {
        // The wait is cut into 100 ms steps so that the loop looks at gInterrupted and the limit
        // again even when nothing arrives.
        if (!mClient.notifications().next(100ms, &kind, &buffer)) {
            continue;
        }
        if (kind == NotificationQueue::GONE) {
            // Without --follow a lost service ends the watch with status 2; with it, the loop
            // keeps waiting for BACK.
            if (!mLine.follow) {
                printError(2, "nmsd at " + mClient.socketPath() + " went away");
                return 2;
            }
            printNote("nmsd at " + mClient.socketPath() +
                      " went away; waiting for it to come back");
            continue;
        }
        if (kind == NotificationQueue::BACK) {
            printNote("nmsd at " + mClient.socketPath() + " is back");
            // A return of the service brings a new registration, and with it another notice caused
            // by this client that has to be skipped.
            ownNoticeSkipped = false;
            continue;
        }
        // Barrier messages are the client's own means of synchronising and say nothing about the
        // service, so they are neither printed nor counted.
        if (NmsClient::isBarrier(buffer)) {
            continue;
        }
        Notification n = Notification::decode(buffer);
        // Only the first notice of this kind is dropped; later ones come from other clients and
        // are shown.
        if (n.kind == Notification::CLIENTS && !ownNoticeSkipped) {
            ownNoticeSkipped = true;
            continue;
        }
        // Filtering comes before the queries, so an unwanted notice costs no calls. It does not
        // count towards --count either.
        if (!mLine.kinds.empty() &&
            std::find(mLine.kinds.begin(), mLine.kinds.end(), n.event()) == mLine.kinds.end()) {
            continue;
        }
        // The queries are bounded; one that fails (the service going away) leaves the
        // notice without what it would have added.
        mClient.armCalls();
        if (n.kind == Notification::TUNING) {
            // The notice carries the name alone: the port is the one that now selects it.
            std::string selected;
            // The loop stops at the first match because n.port is then no longer negative, so with
            // the same device selected on ports 1 and 3 the notice shows port 1. A failed query
            // skips that port, and without a match the port stays negative.
            for (int32_t port = 0; port < nuvora::kPortCount && n.port < 0; ++port) {
                if (mClient.trySelectedTuning(port, &selected) && selected == n.name) {
                    n.port = port;
                }
            }
        }
        readStored(&n);
        // Disarmed again before the next wait, which could otherwise outlast the time allowed for
        // calls.
        mClient.watchdog().disarm();
        print(n.toText(), n.toJson());
        // Output to a pipe or a file is buffered in blocks; without the flush a reader would see
        // notices late and in bunches.
        fflush(stdout);
        // Only printed notices count, so "--count 2" ends after two lines however many were
        // skipped.
        ++printed;
    }
    return 0;
}

int CommandRunner::exportSettings() {
    // The JSON is built in full before the file is opened, since opening truncates whatever the
    // file held.
    const std::string json = SettingsExport(mClient).exportJson() + "\n";
    if (mLine.args.empty()) {
        fwrite(json.data(), 1, json.size(), stdout);
        return 0;
    }
    std::ofstream out(mLine.args[0], std::ios::binary | std::ios::trunc);
    out << json;
    // Closing before the test matters: buffered data is written out here, so a full disk may show
    // up only now.
    out.close();
    if (!out) {
        return bad("cannot write " + mLine.args[0]);
    }
    return 0;
}

int CommandRunner::importSettings() {
    // Needs prepare() to have run, as it alone fills mPlan and mSource.
    return SettingsExport(mClient).importPlan(mPlan, mSource);
}

}  // namespace nmsctl
