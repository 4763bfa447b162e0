// nmstune: an engineer's tool for device tuning files.
//   nmstune check FILE [--verbose]           reports what the service would silently lose or
//                                            ignore
//   nmstune render FILE [--json] [--verbose] prints what the parameter store holds after the
//                                            service's start-up on FILE

#include <android/log.h>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/nmstune/StoreRenderer.h"
#include "tools/nmstune/TuningChecker.h"

namespace {

constexpr int kUsageError = 2;

const char kUsage[] =
        "usage: nmstune check FILE [--verbose]\n"
        "       nmstune render FILE [--json] [--verbose]\n"
        "       nmstune [COMMAND] --help\n";

const char kCheckHelp[] =
        "usage: nmstune check FILE [--verbose]\n"
        "\n"
        "Parses the tuning file FILE as the service does and reports, one line each as\n"
        "FILE:LINE: message, everything the service would silently lose or ignore: tunings,\n"
        "profiles, endpoints and presets whose database row would not be written, profile ids\n"
        "that are not 0 ... n-1, device bindings to unknown tunings or ports, supported ports\n"
        "without a device named like the port, unknown elements. --verbose also shows the\n"
        "service's own log on standard error.\n"
        "\n"
        "Exit status: 0 when the file is clean, 1 when problems were found, 2 when the file\n"
        "cannot be read or parsed, or for bad arguments.\n";

const char kRenderHelp[] =
        "usage: nmstune render FILE [--json] [--verbose]\n"
        "\n"
        "Runs the service's start-up on a fresh temporary device directory holding FILE as\n"
        "its tuning file and prints what the parameter store then holds: every device with\n"
        "its hex value and every parameter with its code and values. With --json the output\n"
        "is one JSON object:\n"
        "  {\"version\": N, \"devices\": [{\"device\": \"0x2\", \"params\": {\"dom\": [1, 0, 0], "
        "...}}, ...]}\n"
        "with devices in ascending order and parameter codes in lower case. --verbose also\n"
        "shows the service's own log on standard error.\n"
        "\n"
        "Exit status: 0 on success, 2 when the file cannot be read or the service does not\n"
        "start on it, or for bad arguments.\n";

bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "nmstune: %s\n%s", message.c_str(), kUsage);
    return kUsageError;
}

// The service logs through the platform log to standard error; the tool keeps it quiet unless
// asked, so that its own output stays readable.
void setServiceLog(bool verbose) {
    __android_log_set_minimum_priority(verbose ? ANDROID_LOG_VERBOSE : ANDROID_LOG_SILENT);
}

// Takes --verbose out of args; returns whether it was there.
bool takeVerbose(std::vector<std::string>& args) {
    bool verbose = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--verbose" || *it == "-v") {
            verbose = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return verbose;
}

int runCheck(std::vector<std::string> args) {
    if (args.size() == 1 && isHelp(args[0])) {
        std::fputs(kCheckHelp, stdout);
        return 0;
    }
    setServiceLog(takeVerbose(args));
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        return usageError("check expects exactly one FILE");
    }
    const std::string& file = args[0];
    std::vector<nmstune::Finding> findings;
    std::string error;
    const nmstune::TuningChecker::Result result =
            nmstune::TuningChecker().check(file, findings, error);
    if (result == nmstune::TuningChecker::UNREADABLE) {
        std::fprintf(stderr, "nmstune: %s: %s\n", file.c_str(), error.c_str());
        return result;
    }
    for (const nmstune::Finding& f : findings) {
        std::printf("%s:%ld: %s\n", file.c_str(), f.line, f.message.c_str());
    }
    if (findings.empty()) {
        std::printf("%s: no problems found\n", file.c_str());
    } else {
        std::printf("%s: %zu problem%s found\n", file.c_str(), findings.size(),
                    findings.size() == 1 ? "" : "s");
    }
    return result;
}

int runRender(std::vector<std::string> args) {
    if (args.size() == 1 && isHelp(args[0])) {
        std::fputs(kRenderHelp, stdout);
        return 0;
    }
    setServiceLog(takeVerbose(args));
    std::string file;
    nmstune::StoreRenderer::Format format = nmstune::StoreRenderer::TEXT;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            format = nmstune::StoreRenderer::JSON;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("render: unknown option '" + arg + "'");
        } else if (file.empty()) {
            file = arg;
        } else {
            return usageError("render expects exactly one FILE");
        }
    }
    if (file.empty()) {
        return usageError("render expects exactly one FILE");
    }
    std::string out, error;
    if (!nmstune::StoreRenderer().render(file, format, out, error)) {
        std::fprintf(stderr, "nmstune: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usageError("no command given");
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (isHelp(command)) {
        std::fputs(kUsage, stdout);
        std::printf("\n%s\n%s", kCheckHelp, kRenderHelp);
        return 0;
    }
    if (command == "check") {
        return runCheck(args);
    }
    if (command == "render") {
        return runRender(args);
    }
    return usageError("unknown command '" + command + "'");
}
