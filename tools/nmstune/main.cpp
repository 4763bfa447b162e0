// nmstune: an engineer's tool for device tuning files.
//   nmstune check FILE [--verbose]           reports what the service would silently lose or
//                                            ignore
//   nmstune render FILE [--json] [--verbose] prints what the parameter store holds after the
//                                            service's start-up on FILE
//   nmstune report FILE [-o OUT.html|-]      writes one self-contained HTML page about FILE
//   nmstune diff OLD NEW [--json]            prints what changes from OLD to NEW
//   nmstune --version                        prints the tool's version

#include <android/log.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/nmstune/StoreRenderer.h"
#include "tools/nmstune/TuningChecker.h"
#include "tools/nmstune/TuningDiff.h"
#include "tools/nmstune/TuningReport.h"

namespace {

// Same status that the commands give for a file they cannot use. Status 1 stays free for check and
// diff, where it reports a result and not a failure.
constexpr int kUsageError = 2;

const char kUsage[] =
        "usage: nmstune check FILE [--verbose]\n"
        "       nmstune render FILE [--json] [--verbose]\n"
        "       nmstune report FILE [-o OUT.html] [--verbose]\n"
        "       nmstune diff OLD NEW [--json] [--verbose]\n"
        "       nmstune [COMMAND] --help\n"
        "       nmstune --version\n";

// The exit statuses promised here are the values of TuningChecker::Result, which runCheck returns
// unchanged, so text and enum have to change together.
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

const char kReportHelp[] =
        "usage: nmstune report FILE [-o OUT.html] [--verbose]\n"
        "\n"
        "Writes one self-contained HTML page (inline styles and SVG plots, no script, nothing\n"
        "loaded from elsewhere) about the tuning file FILE to OUT.html, or to standard output\n"
        "without -o or with -o -: a table of contents; its versions, signature and the\n"
        "findings of check; every IEQ preset as a curve; every profile with its GEQ curve over\n"
        "its IEQ preset and its endpoint settings side by side; every tuning with its audio\n"
        "optimizer gains per channel (channels with equal gains as one curve) and regulator\n"
        "thresholds as plots, its other values and its devices; and what the effect receives\n"
        "per output device after the service's start-up, each parameter with its name and\n"
        "unit, the band parameters plotted, with the reference effect's intended response\n"
        "beside the one measured by running it on noise (stereo, 48 kHz). Gains are plotted in\n"
        "dB (the file gives 1/16 dB) over one logarithmic frequency axis from 20 Hz to 20 kHz,\n"
        "with a marker at every band frequency.\n"
        "\n"
        "Exit status: 0 when the page was written, 2 when the file cannot be read or parsed,\n"
        "the service does not start on it, OUT.html cannot be written, or for bad arguments.\n";

// As with check, the statuses listed at the end are the values of TuningDiff::Result, handed on as
// they are by runDiff.
const char kDiffHelp[] =
        "usage: nmstune diff OLD NEW [--json] [--verbose]\n"
        "\n"
        "Runs the service's start-up on both tuning files, as render does, and prints what\n"
        "changes from OLD to NEW: first the presets, profiles, endpoints, tunings and device\n"
        "bindings of the files that were added, removed or changed, with the changed values;\n"
        "then per output device every effect parameter whose values differ (code, old values,\n"
        "new values). Equal files print nothing. With --json the output is one object:\n"
        "  {\"devices\": [{\"device\": \"0x2\", \"params\": {\"gebs\": {\"old\": [...], "
        "\"new\": [...]}}}],\n"
        "   \"entities\": [{\"kind\": \"geq preset\", \"id\": \"1\", \"change\": "
        "\"changed\", \"values\": {...}}]}\n"
        "\n"
        "Exit status as diff(1): 0 when nothing differs, 1 when something does, 2 when a file\n"
        "cannot be read, the service does not start on it, or for bad arguments.\n";

// Used both for the command word in main and for the arguments after it, so "-h" works in either
// place.
bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Whether a command's arguments ask for its help, wherever --help stands among them.
bool wantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (isHelp(arg)) {
            return true;
        }
    }
    return false;
}

// An option rather than a file name: "-" alone names a file (standard output for -o).
bool isOption(const std::string& arg) {
    // The length test comes first, so an empty argument is never indexed and "-" counts as a file
    // name. "-x" and "--json" are options; a file whose name starts with a dash can be given as
    // "./-x".
    return arg.size() > 1 && arg[0] == '-';
}

// Prints the message and the short usage to standard error and returns the exit status, so callers
// can write "return usageError(...)". The message is passed as an argument of %s, so a percent
// sign in what the user typed is printed as it stands.
int usageError(const std::string& message) {
    std::fprintf(stderr, "nmstune: %s\n%s", message.c_str(), kUsage);
    return kUsageError;
}

// The service logs through the platform log to standard error; the tool keeps it quiet unless
// asked, so that its own output stays readable.
void setServiceLog(bool verbose) {
    // ANDROID_LOG_SILENT ranks above the priorities of real messages, so none gets through. The
    // setting holds for the whole process and must be made before the service runs.
    __android_log_set_minimum_priority(verbose ? ANDROID_LOG_VERBOSE : ANDROID_LOG_SILENT);
}

// Takes --verbose out of args; returns whether it was there.
bool takeVerbose(std::vector<std::string>& args) {
    bool verbose = false;
    // No increment in the loop header: erase already returns the element after the removed one,
    // and a further step would skip it. With {"-v", "--verbose", "a.xml"} both options go and only
    // "a.xml" is left.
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

// Takes args by value because takeVerbose removes elements from them. Help is looked for before
// anything else, so "check --bad --help" prints the help and succeeds instead of complaining about
// the option.
int runCheck(std::vector<std::string> args) {
    if (wantsHelp(args)) {
        std::fputs(kCheckHelp, stdout);
        return 0;
    }
    // Has to come before the loop below, which knows no --verbose and would reject it as an
    // unknown option.
    setServiceLog(takeVerbose(args));
    std::string file;
    for (const std::string& arg : args) {
        if (isOption(arg)) {
            return usageError("check: unknown option '" + arg + "'");
        }
        // An empty argument is refused here because an empty file string means "none given yet";
        // letting it through would hide that an argument was there.
        if (!file.empty() || arg.empty()) {
            return usageError("check expects exactly one FILE");
        }
        file = arg;
    }
    if (file.empty()) {
        return usageError("check expects exactly one FILE");
    }
    std::vector<nmstune::Finding> findings;
    std::string error;
    const nmstune::TuningChecker::Result result =
            nmstune::TuningChecker().check(file, findings, error);
    if (result == nmstune::TuningChecker::UNREADABLE) {
        std::fprintf(stderr, "nmstune: %s: %s\n", file.c_str(), error.c_str());
        // The enum value becomes the process's exit status, here and at the end of the function.
        return result;
    }
    for (const nmstune::Finding& f : findings) {
        // The FILE:LINE: form is the one compilers use, so editors can jump to a finding. The
        // findings go to standard output, while failures go to standard error.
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
    if (wantsHelp(args)) {
        std::fputs(kRenderHelp, stdout);
        return 0;
    }
    setServiceLog(takeVerbose(args));
    std::string file;
    // Text is the default; --json may stand before or after FILE, since the loop accepts arguments
    // in any order.
    nmstune::StoreRenderer::Format format = nmstune::StoreRenderer::TEXT;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            format = nmstune::StoreRenderer::JSON;
        } else if (isOption(arg)) {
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
    // The output is collected in a string and printed only after success, so a failed start-up
    // leaves standard output empty.
    if (!nmstune::StoreRenderer().render(file, format, out, error)) {
        std::fprintf(stderr, "nmstune: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

// Differs from the other commands in having an option with a value, so it walks the arguments by
// index. An empty output string stands for "no -o given" and leads to standard output.
int runReport(std::vector<std::string> args) {
    if (wantsHelp(args)) {
        std::fputs(kReportHelp, stdout);
        return 0;
    }
    setServiceLog(takeVerbose(args));
    std::string file, output;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            // The bounds test must come first, since -o may be the last argument. An empty name is
            // refused because it would look like no -o at all.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError("report: -o expects a file name");
            }
            // Stepping i past the value keeps it from being read as FILE. For {"t.xml", "-o",
            // "out.html"}, i is 1 at "-o", moves to 2 here, and the loop then ends at 3. The value
            // is not checked for a leading dash, so "-" gets through, and with several -o the last
            // one counts.
            output = args[++i];
        } else if (isOption(args[i])) {
            return usageError("report: unknown option '" + args[i] + "'");
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usageError("report expects exactly one FILE");
        }
    }
    if (file.empty()) {
        return usageError("report expects exactly one FILE");
    }
    std::string html, error;
    // The page is built completely before the output is opened, so a tuning file that cannot be
    // used leaves an existing OUT.html as it was.
    if (!nmstune::TuningReport().write(file, html, error)) {
        std::fprintf(stderr, "nmstune: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    // "-o -" is standard output, as no -o is.
    if (output.empty() || output == "-") {
        std::fputs(html.c_str(), stdout);
        // The end of the page may still sit in the stdio buffer. Flushing here lets a write that
        // fails at this point show in the exit status, which would be too late after main returns.
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    // Mode "w" empties an existing file at once. If opening fails, the null test in the next line
    // stops before fwrite and written is false.
    FILE* out = std::fopen(output.c_str(), "w");
    bool written = out != nullptr && std::fwrite(html.data(), 1, html.size(), out) == html.size();
    const int writeErrno = errno;
    // fclose writes out what is still buffered, so a full disk may show only here, after fwrite
    // has reported every byte as taken.
    if (out != nullptr && std::fclose(out) != 0) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "nmstune: %s: cannot write it: %s\n", output.c_str(),
                     std::strerror(writeErrno));
        return 2;
    }
    return 0;
}

// Gathers the file names in a list and counts them after the loop. Their order matters: the first
// is OLD, the second NEW, wherever --json stands between them.
int runDiff(std::vector<std::string> args) {
    if (wantsHelp(args)) {
        std::fputs(kDiffHelp, stdout);
        return 0;
    }
    setServiceLog(takeVerbose(args));
    std::vector<std::string> files;
    bool json = false;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (isOption(arg)) {
            return usageError("diff: unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    // One test covers too few and too many names.
    if (files.size() != 2) {
        return usageError("diff expects two files, OLD and NEW");
    }
    std::string out, error;
    const nmstune::TuningDiff::Result result =
            nmstune::TuningDiff().diff(files[0], files[1], json, out, error);
    if (result == nmstune::TuningDiff::TROUBLE) {
        // No file name is added here, unlike in the other commands, because either file may be the
        // cause; the error text has to tell which.
        std::fprintf(stderr, "nmstune: %s\n", error.c_str());
        return result;
    }
    // For equal files this may print nothing, and the exit status alone then gives the answer.
    std::fputs(out.c_str(), stdout);
    return result;
}

}  // namespace

// Picks the command from the first argument and returns that command's result as the exit status.
// Options before the command are not supported: in "nmstune -v check a.xml" the command word would
// be "-v", which is unknown.
int main(int argc, char** argv) {
    // Leaves out the program name, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usageError("no command given");
    }
    // A copy, not a reference: the erase in the next line moves the other arguments down, and
    // args[0] would then be the first argument of the command.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--version") {
        // NMS_VERSION has to expand to a C string, since %s prints it.
        std::printf("nmstune %s\n", NMS_VERSION);
        return 0;
    }
    if (isHelp(command)) {
        std::fputs(kUsage, stdout);
        // Each help text ends with its own newline, so the one added between two texts makes a
        // blank line and the last needs none. Asked-for help goes to standard output with status
        // 0, whereas usageError writes to standard error.
        std::printf("\n%s\n%s\n%s\n%s", kCheckHelp, kRenderHelp, kReportHelp, kDiffHelp);
        return 0;
    }
    if (command == "check") {
        return runCheck(args);
    }
    if (command == "render") {
        return runRender(args);
    }
    if (command == "report") {
        return runReport(args);
    }
    if (command == "diff") {
        return runDiff(args);
    }
    return usageError("unknown command '" + command + "'");
}
