#include "tools/nmsctl/CommandLine.h"

#include "tools/nmsctl/PublicParameters.h"

namespace nmsctl {

bool CommandLine::parse(int argc, char** argv) {
    struct Valued {
        const char* name;
        std::string* value;
        bool* given;
    };
    bool ignored = false;
    const Valued valued[] = {
            {"--root", &root, &rootGiven}, {"--profile", &profile, &ignored},
            {"--port", &port, &ignored},   {"--device", &device, &ignored},
            {"--count", &count, &ignored},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--json") {
            json = true;
            continue;
        }
        if (word == "--follow") {
            follow = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            help = true;
            continue;
        }
        if (word.rfind("--", 0) == 0) {
            bool known = false;
            for (const Valued& v : valued) {
                if (word == v.name) {
                    if (i + 1 >= argc) {
                        error = word + " needs a value";
                        return false;
                    }
                    *v.value = argv[++i];
                    *v.given = true;
                    known = true;
                }
            }
            if (!known) {
                error = "unknown option " + word;
                return false;
            }
            continue;
        }
        if (command.empty()) {
            command = word;
        } else {
            args.push_back(word);
        }
    }
    if (command.empty() && !help) {
        error = "no command given";
        return false;
    }
    return true;
}

std::string usage(const std::string& command) {
    if (command == "set" || command == "get") {
        std::string out =
                "usage: nmsctl [--root DIR] get PARAM [--profile ID] [--port PORT] [--json]\n"
                "       nmsctl [--root DIR] set PARAM VALUE... [--profile ID] [--port PORT] "
                "[--json]\n"
                "PARAM is a public parameter number or its name:\n";
        for (const PublicParameter& p : publicParameters()) {
            out += "  " + std::to_string(p.number) + "  " +
                   (p.name[0] != '\0' ? std::string(p.name) : std::string("(not supported)")) +
                   (p.length != 1 ? "  (" + std::to_string(p.length) + " values)" : "") +
                   (p.perPort ? "  (per port)" : "") + "\n";
        }
        out += "PORT is 0 ... 6 or internal_speaker, hdmi, miracast, headphone_port, bluetooth, "
               "usb, other.\n"
               "--profile defaults to the selected profile; --port uses the per-port codes.\n";
        return out;
    }
    return "usage: nmsctl [--root DIR] COMMAND [ARGS] [--json]\n"
           "  status                     the service's state in brief\n"
           "  dump                       the service's own diagnostic dump\n"
           "  on | off                   switch the effect\n"
           "  profiles                   every profile: id, name, selected, modified\n"
           "  profile select ID | profile reset ID\n"
           "  get PARAM [--profile ID] [--port PORT]\n"
           "  set PARAM VALUE... [--profile ID] [--port PORT]\n"
           "  tuning [PORT]              available and selected tuning devices per port\n"
           "  tuning select PORT NAME\n"
           "  params [--device HEX]      the parameter store, every device and parameter\n"
           "  watch [--count N] [--follow]\n"
           "                             one line per notification, until N or SIGINT; ends\n"
           "                             (status 2) when the service goes away, unless --follow\n"
           "  export [FILE]              the user's settings as JSON\n"
           "  import FILE                apply an export, then save\n"
           "--root DIR is the device root of the daemon to reach. `nmsctl set --help` lists "
           "the parameters.\n"
           "Exit status: 0 done, 1 refused or ignored by the service, 2 bad arguments or no "
           "service.\n";
}

}  // namespace nmsctl
