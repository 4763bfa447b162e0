// nmsfx: the reference effect, applied to audio files and, live, as a PipeWire filter.
//   nmsfx process IN.wav OUT.wav [--device HEX] (--file TUNING.xml | --root DIR)
//   nmsfx run [--device HEX] (--file TUNING.xml | --root DIR) [--channels N]
//   nmsfx stages [--json] [--file TUNING.xml | --root DIR] [--device HEX] [--rate HZ]
//                [--channels N]

#include <android/log.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectSettings.h"
#include "effect/nmsfx/CommandLine.h"
#include "effect/nmsfx/FileProcessor.h"
#include "effect/nmsfx/ParameterSourceFactory.h"
#include "effect/nmsfx/PipeWireFilter.h"
#include "effect/nmsfx/StagesReport.h"
#include "effect/nmsfx/StartUpRunner.h"

namespace {

using nmsfx::CommandLine;

// The exit status for every failure reported here, the same value the start-up helper returns when
// it fails.
constexpr int kFailure = 2;

// Printed to standard error after a bad-argument message, and to standard output at the head of
// the full help.
const char kUsage[] =
        "usage: nmsfx process IN.wav OUT.wav [--device HEX] (--file TUNING.xml | --root DIR)\n"
        "                     [--verbose]\n"
        "       nmsfx run [--device HEX] (--file TUNING.xml | --root DIR) [--channels N]\n"
        "                 [--verbose]\n"
        "       nmsfx stages [--json] [--file TUNING.xml | --root DIR] [--device HEX]\n"
        "                    [--rate HZ] [--channels N] [--verbose]\n"
        "       nmsfx [COMMAND] --help\n";

// The promise that nothing is written on failure rests on runProcess, which reaches the output
// file only after the input, the parameters and the design are ready.
const char kProcessHelp[] =
        "usage: nmsfx process IN.wav OUT.wav [--device HEX] (--file TUNING.xml | --root DIR)\n"
        "                     [--verbose]\n"
        "\n"
        "Runs the effect for the output device HEX (default 0x2, the built-in speaker) on the\n"
        "audio file IN and writes the result to OUT in IN's format (sample rate 22050 ... 192000\n"
        "Hz, 1 ... 8 channels; any file libsndfile reads). The parameters are those the service's\n"
        "start-up gives on TUNING.xml (as nmstune render shows them), the device's own merged\n"
        "over the default device's; --root DIR takes them from the nmsd serving that device\n"
        "root. OUT appears only when complete. --verbose also shows the service's own log.\n"
        "\n"
        "Exit status: 0 when OUT was written; 2 when IN cannot be read or is not audio the\n"
        "effect takes, the tuning file does not start the service, the device has no\n"
        "parameters, OUT cannot be written, or for bad arguments. Nothing is written then.\n";

const char kRunHelp[] =
        "usage: nmsfx run [--device HEX] (--file TUNING.xml | --root DIR) [--channels N]\n"
        "                 [--verbose]\n"
        "\n"
        "Runs the effect for the output device HEX (default 0x2) as a PipeWire filter node\n"
        "named \"nmsfx\" with N (default 2, at most 8) input and output ports (input_FL,\n"
        "output_FL, ...; the usual layout of N channels), 32-bit float at the graph's rate. Link\n"
        "its ports with pw-link or a session manager's rules. The parameters come from\n"
        "TUNING.xml (read again on SIGHUP) or from the nmsd serving DIR; a change reaches the\n"
        "audio at the next processing quantum and is ramped over 5 ms. Reports what it applies\n"
        "on standard error. SIGINT or SIGTERM ends it.\n"
        "\n"
        "Exit status: 0 when ended by SIGINT or SIGTERM; 2 when it cannot start (no parameters\n"
        "for the device, no PipeWire reachable through XDG_RUNTIME_DIR), when the filter fails,\n"
        "or for bad arguments.\n";

// The band limit in the sample follows from the rate: 0.45 * 48000 = 21600 Hz. The text describes
// both forms of the command, and runStages picks between them by whether a parameter source was
// named.
const char kStagesHelp[] =
        "usage: nmsfx stages [--json] [--file TUNING.xml | --root DIR] [--device HEX]\n"
        "                    [--rate HZ] [--channels N] [--verbose]\n"
        "\n"
        "Without parameters: every stage of the effect, whether it is applied (graphic\n"
        "equalizer, IEQ, bass enhancer, audio optimizer) or passes the audio through unchanged,\n"
        "and the effect parameter codes it reads. With --file or --root: for the device HEX\n"
        "(default 0x2) at HZ (default 48000) with N channels (default 2), each applied stage's\n"
        "state (on, off, or invalid and passing through) with its bands, the bands left out at\n"
        "or above 0.45 times the rate and every note on its values, and each stage that passes\n"
        "through with the codes of it the device has. --json prints one JSON object:\n"
        "  {\"device\": \"0x2\", \"rate\": 48000, \"band_limit_hz\": 21600, \"channels\": [\"FL\", "
        "\"FR\"],\n"
        "   \"stages\": [{\"id\": \"geq\", \"name\": \"graphic equalizer\", \"applied\": true, "
        "\"state\": \"off\", ...}, ...]}\n"
        "\n"
        "Exit status: 0 on success; 2 when the parameters cannot be obtained, the device has\n"
        "none, or for bad arguments.\n";

// Returns the status as well, so that main can report the error and end in one statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "nmsfx: %s\n%s", message.c_str(), kUsage);
    return kFailure;
}

// Null means that the reason has already been printed; callers just return kFailure. The source
// comes back not started, which leaves obtain or the filter to start it.
std::unique_ptr<nmsfx::ParameterSource> makeSource(const CommandLine& line) {
    std::string error;
    auto source = nmsfx::ParameterSourceFactory::create({line.tuningFile, line.root, line.verbose},
                                                        error);
    if (source == nullptr) {
        std::fprintf(stderr, "nmsfx: %s\n", error.c_str());
    }
    return source;
}

// The parameters for the device, or a message and false.
bool obtain(nmsfx::ParameterSource& source, uint32_t device, nmsfx::DeviceParameters& params) {
    std::string error;
    // One snapshot is enough for a command that runs once, so no listener is given. A failed start
    // is reported with the source's origin, which tells the user which file or root was meant.
    if (!source.start(nullptr, error)) {
        std::fprintf(stderr, "nmsfx: %s: %s\n", source.origin().c_str(), error.c_str());
        return false;
    }
    // The shared pointer keeps the snapshot alive after the source has stopped, so the parameters
    // can be read below without the source running.
    const auto snapshot = source.latest();
    source.stop();
    // Tested before forDevice so that a mistyped device ends in a message listing the devices that
    // do exist, rather than in a run of the effect.
    if (!snapshot->parameters.has(device)) {
        std::string devices;
        for (const auto& [d, p] : snapshot->parameters.devices()) {
            // The separator goes before every name but the first, giving "A, B" for two devices.
            // With no devices the text stays empty and the message says "none".
            devices += (devices.empty() ? "" : ", ") + nmsfx::ParameterSet::deviceText(d);
        }
        std::fprintf(stderr, "nmsfx: device %s has no parameters in the %s (devices: %s)\n",
                     nmsfx::ParameterSet::deviceText(device).c_str(), source.origin().c_str(),
                     devices.empty() ? "none" : devices.c_str());
        return false;
    }
    params = snapshot->parameters.forDevice(device);
    return true;
}

// Plays one file through the effect. The parameters become settings, the settings become a design
// for the input's own rate and channels, and the file processor writes the output from the
// design's plan. Needs two entries in line.files, input first.
int runProcess(const CommandLine& line) {
    const std::string& in = line.files[0];
    const std::string& out = line.files[1];
    nmsfx::FileProcessor file;
    std::string error;
    // Opened before the parameters are fetched: the design needs the file's sample rate and
    // layout, and an unreadable input fails without starting a source.
    if (!file.open(in, error)) {
        std::fprintf(stderr, "nmsfx: %s: %s\n", in.c_str(), error.c_str());
        return kFailure;
    }
    auto source = makeSource(line);
    nmsfx::DeviceParameters params;
    // The null test must come first, since obtain takes the source by reference. Both failures
    // have printed their message by now.
    if (source == nullptr || !obtain(*source, line.device, params)) {
        return kFailure;
    }
    const nmsfx::EffectSettings settings = nmsfx::EffectSettings::read(params);
    const nmsfx::EffectDesign design(settings, file.sampleRate(), file.layout());
    if (!file.write(out, design.plan(), error)) {
        std::fprintf(stderr, "nmsfx: %s\n", error.c_str());
        return kFailure;
    }
    return 0;
}

// Prints the stage report in one of two forms. Without a file or root it lists the catalog and
// needs no source; otherwise it designs the effect as runProcess does, but from the rate and
// channel count on the command line, as there is no audio to take them from.
int runStages(const CommandLine& line) {
    if (line.tuningFile.empty() && line.root.empty()) {
        std::fputs(nmsfx::StagesReport::catalog(line.json).c_str(), stdout);
        return 0;
    }
    auto source = makeSource(line);
    nmsfx::DeviceParameters params;
    if (source == nullptr || !obtain(*source, line.device, params)) {
        return kFailure;
    }
    const nmsfx::EffectSettings settings = nmsfx::EffectSettings::read(params);
    const nmsfx::EffectDesign design(settings, line.rate,
                                     nmsfx::ChannelLayout::standard(line.channels));
    std::fputs(nmsfx::StagesReport::forDevice(line.device, settings, design, line.json).c_str(),
               stdout);
    return 0;
}

// Hands over the source without calling obtain, because the live filter has to follow later
// changes and obtain would stop the source after one snapshot.
int runFilter(const CommandLine& line) {
    auto source = makeSource(line);
    if (source == nullptr) {
        return kFailure;
    }
    // The filter is a temporary that holds until run() returns, and source is destroyed after it,
    // so the reference it was given stays valid throughout.
    return nmsfx::PipeWireFilter(*source, line.device,
                                 nmsfx::ChannelLayout::standard(line.channels))
            .run();
}

}  // namespace

int main(int argc, char** argv) {
    // The helper process that runs the service's start-up for a parameter source (see
    // StartUpRunner); not a command for users.
    if (argc >= 3 && std::string(argv[1]) == nmsfx::StartUpRunner::kCommand) {
        // StartUpRunner::run puts the flag after the file name, hence index 3. These arguments
        // bypass CommandLine, so the order here and there must match.
        const bool verbose = argc > 3 && std::string(argv[3]) == "--verbose";
        // Set here because the helper is a new process and does not inherit the level its parent
        // chose.
        __android_log_set_minimum_priority(verbose ? ANDROID_LOG_VERBOSE : ANDROID_LOG_SILENT);
        return nmsfx::StartUpRunner::serve(argv[2]);
    }
    CommandLine line;
    // The program name is left out, so parsing starts at the command.
    if (!line.parse(std::vector<std::string>(argv + 1, argv + argc))) {
        return usageError(line.error);
    }
    // Handled before any command runs, so asking for help opens no file and starts no source.
    if (line.help) {
        if (line.command == "process") {
            std::fputs(kProcessHelp, stdout);
        } else if (line.command == "run") {
            std::fputs(kRunHelp, stdout);
        } else if (line.command == "stages") {
            std::fputs(kStagesHelp, stdout);
        } else {
            // Reached when help is asked for without one of the three commands; prints the usage
            // and then each command's text.
            std::printf("%s\n%s\n%s\n%s", kUsage, kProcessHelp, kRunHelp, kStagesHelp);
        }
        return 0;
    }
    // The service's start-up logs through the platform log to standard error; nmsfx keeps it
    // quiet unless asked.
    __android_log_set_minimum_priority(line.verbose ? ANDROID_LOG_VERBOSE : ANDROID_LOG_SILENT);
    if (line.command == "process") {
        return runProcess(line);
    }
    if (line.command == "stages") {
        return runStages(line);
    }
    // Whatever is neither "process" nor "stages" runs the filter, so a new command needs its own
    // test above this line.
    return runFilter(line);
}
