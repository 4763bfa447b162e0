/*
 * Builds the help and version strings of nmsctl from one static table of commands. usage() with an
 * empty name walks the whole table for the list; with a name it searches the table, then appends
 * what that command needs besides its own text. The parameter ranges and the notification kinds
 * come from publicParameters() and Notification::events(), so a change there reaches the help
 * without an edit here. Nothing here prints: callers get a string, and an empty one tells them
 * that the word names no command.
 */
#include "tools/nmsctl/Usage.h"

#include <vector>

#include "tools/nmsctl/Notification.h"
#include "tools/nmsctl/PublicParameters.h"

#ifndef NMS_VERSION
#error "NMS_VERSION is set by the build"
#endif

namespace nmsctl {

namespace {

// The members point at string literals, so an entry stays valid for the whole run. An absent
// synopsis must be "" and not null, because commandSynopsis() reads its first character.
struct CommandHelp {
    const char* name;
    // The words after the command name.
    const char* synopsis;
    // One line for the list of every command.
    const char* summary;
    // Must end with a line feed, since usage() appends the parameter table, the ports or the kinds
    // directly after it.
    const char* text;
};

// The table is built on the first call and shared by later ones. Its order is the order of the
// general list. Where a command has a second form, the synopsis repeats the command word after the
// bar, because the name is put only before the first form.
const std::vector<CommandHelp>& commands() {
    static const std::vector<CommandHelp> kCommands = {
            {"status", "", "the service's state in brief",
             "The service's state in brief: effect on/off, the selected profile, the number of\n"
             "profiles, mono speaker, the active device, the channel count, whether a DEC client\n"
             "is registered and the parameter store's version.\n"},
            {"dump", "", "the service's own diagnostic dump",
             "The service's own diagnostic dump, byte for byte.\n"},
            {"on", "", "switch the effect on",
             "Switches the effect on (the service saves it at once).\n"},
            {"off", "", "switch the effect off",
             "Switches the effect off (the service saves it at once).\n"},
            {"profiles", "", "every profile: id, name, selected, modified",
             "Every profile: id, name, whether selected, whether modified.\n"},
            {"profile", "select PROFILE | profile reset PROFILE", "select or reset a profile",
             "Selects a profile (saved at once) or returns it to the tuning file's values.\n"
             "PROFILE is a profile id or name (nmsctl profiles lists them).\n"},
            {"get", "PARAM [--profile PROFILE] [--port PORT]", "the values of a public parameter",
             "The values of a public parameter of a profile (default: the selected one); with\n"
             "--port, the profile's value for that output port.\n"},
            {"set", "PARAM VALUE... [--profile PROFILE] [--port PORT]", "change a public parameter",
             "Changes a public parameter of a profile (default: the selected one), of every\n"
             "port or, with --port, of that port's endpoint; returns once the service carried\n"
             "it out and prints what it stored. Exit status 1 when the service refused it,\n"
             "limited it to the parameter's range, or another client changed it meanwhile.\n"},
            {"tuning", "[PORT] | tuning select PORT DEVICE",
             "the tuning device per port; select one",
             "Per output port, the selected tuning device and the devices named for the port.\n"
             "Any device the tuning file gives a tuning can be selected on any port, named\n"
             "for it or not.\n"},
            {"params", "[--device HEX]", "the parameter store, every device and parameter",
             "The parameter store: every output device (or the one given, hexadecimal) with\n"
             "every effect parameter's code and values. Exit status 1 for a device the store\n"
             "does not hold.\n"},
            {"watch", "[--count N] [--kind KIND[,KIND...]] [--follow]",
             "one line per notification of the service",
             "One line per notification the service sends, until N were printed or SIGINT: what\n"
             "happened (KIND), and for a parameter the values requested and those stored.\n"
             "When the service goes away, one line and exit status 2; with --follow a line\n"
             "saying so, a wait for the service to return, a line when it is back, and on.\n"},
            {"export", "[FILE]", "the user's settings as JSON",
             "The user's settings as JSON, to FILE or standard output.\n"},
            {"import", "FILE | import -", "apply an export, then save",
             "Applies an export (from FILE or standard input), then saves. The whole file is\n"
             "checked first (values, parameters, profiles, ports) and nothing is applied when\n"
             "anything is wrong; keys nmsctl does not know draw one warning and are ignored.\n"
             "When the service fails while applying, the message says what was applied.\n"},
    };
    return kCommands;
}

// Ends in a line feed so that another paragraph can follow, as it does for get and set.
const char* kPorts =
        "PORT is 0 ... 6 or internal_speaker, hdmi, miracast, headphone_port, bluetooth, usb,\n"
        "other.\n";

// Makes one line per public parameter, in the order publicParameters() gives them. For example, a
// limited per-port parameter with number 4, length 20 and range 0 to 10 reads "4  NAME  (20
// values)  0 ... 10: UNIT; per port" after the indent.
std::string parameterTable() {
    std::string out =
            "PARAM is a public parameter number or its name; each value is limited to the\n"
            "range shown, except those marked \"stored as sent\":\n";
    for (const PublicParameter& p : publicParameters()) {
        std::string line = "  " + std::to_string(p.number) + "  ";
        // An empty name marks a number that has no usable parameter. It still gets a line, so a
        // reader sees that the number is known, but its range and unit are left out.
        if (p.name[0] == '\0') {
            out += line + "(not supported)\n";
            continue;
        }
        line += p.name;
        // A single value is the unmarked case, so a line without a count means that set takes one
        // VALUE.
        line += p.length != 1 ? "  (" + std::to_string(p.length) + " values)" : "";
        line += "  " + std::to_string(p.min) + " ... " + std::to_string(p.max);
        // Without this mark the heading's promise applies, that a value outside the range is
        // limited to it.
        line += p.limited ? "" : ", stored as sent";
        line += ": " + std::string(p.unit);
        line += p.perPort ? "; per port" : "";
        out += line + "\n";
    }
    return out;
}

// The space is added only when words follow, so "status" gets no trailing blank, which usage()
// would otherwise count in the column width.
std::string commandSynopsis(const CommandHelp& c) {
    return std::string(c.name) + (c.synopsis[0] != '\0' ? " " : "") + c.synopsis;
}

}  // namespace

// The name must match a table entry exactly, case included. The empty string is reserved for the
// general list, so no entry may have an empty name.
std::string usage(const std::string& command) {
    const std::string head = "usage: nmsctl [--root DIR] ";
    if (command.empty()) {
        std::string out = head + "COMMAND [ARGS] [--json]\n       nmsctl --version\n";
        // The summary beside the synopsis, or under it when the synopsis is long.
        constexpr size_t kColumn = 32;
        for (const CommandHelp& c : commands()) {
            const std::string synopsis = "  " + commandSynopsis(c);
            // "  status" has 8 characters and gets 24 spaces, which puts its summary at column 32.
            // The synopsis of "profile" is longer than that, so its summary goes on the next line,
            // indented by 32. The comparison is strict because a synopsis of exactly 32 characters
            // would touch its summary.
            out += synopsis.size() < kColumn
                           ? synopsis + std::string(kColumn - synopsis.size(), ' ')
                           : synopsis + "\n" + std::string(kColumn, ' ');
            out += std::string(c.summary) + "\n";
        }
        return out +
               "--root DIR is the device root of the nmsd to reach (default: the one nmsd was\n"
               "built with); --json prints JSON, and errors as one JSON object on standard error.\n"
               "`nmsctl COMMAND --help` describes a command; `nmsctl set --help` lists the\n"
               "parameters with their ranges.\n"
               "Exit status: 0 done, 1 refused, limited or ignored by the service, 2 bad\n"
               "arguments, no service, or the service gone.\n";
    }
    for (const CommandHelp& c : commands()) {
        if (command != c.name) {
            continue;
        }
        // The --json option is added here for every command, so the synopses in the table leave it
        // out.
        std::string out = head + commandSynopsis(c) + " [--json]\n" + c.text;
        // These two take both PARAM and PORT, so the parameter table comes first and the port
        // names follow it.
        if (command == "get" || command == "set") {
            out += parameterTable() + kPorts +
                   "With --port the per-port codes are used; they reach profiles 0 ... 15.\n";
        } else if (command == "tuning") {
            out += kPorts;
        } else if (command == "watch") {
            // Wraps the list of kinds at 80 characters, not counting the line feed. The line
            // starts with 14 characters, and each kind is added with its leading space and its
            // comma or period.
            std::string line = "KIND is one of";
            const std::vector<std::string>& events = Notification::events();
            for (size_t i = 0; i < events.size(); ++i) {
                const std::string word = " " + events[i] + (i + 1 < events.size() ? "," : ".");
                // The check comes before the word is added: 75 characters and a word of 6 would
                // make 81, so the line is written out and the word starts the next one. Its own
                // leading space then serves as the indent.
                if (line.size() + word.size() > 80) {
                    out += line + "\n";
                    line.clear();
                }
                line += word;
            }
            // The loop writes a line only when the next word does not fit, so the last line is
            // always still pending here.
            out += line + "\n";
        }
        return out;
    }
    // Reached only when no entry matched. main() turns the empty text into an "unknown command"
    // error with exit status 2.
    return "";
}

// The value is fixed when this file is compiled; the check at the top stops a build that does not
// define it.
std::string version() {
    return NMS_VERSION;
}

}  // namespace nmsctl
