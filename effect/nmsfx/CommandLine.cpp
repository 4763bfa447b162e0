/*
 * Turns the argument list into the fields of CommandLine and rejects what the chosen command does
 * not accept. The first argument picks the command, which decides the options the loop admits;
 * checks that need the whole line, such as the number of files, follow the loop. A failure sets
 * `error` but leaves the fields read so far as they are, so they count only after true. Nothing is
 * reset at the start, so each parse needs a new object.
 */
#include "effect/nmsfx/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "effect/dsp/EffectConstants.h"
#include "effect/dsp/ParameterSet.h"

namespace nmsfx {

namespace {

bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Reads a decimal number within min ... max, both included, and writes `value` only on success.
// "48000" passes, "48000Hz" does not, because strtol stops at the H.
bool wholeNumber(const std::string& text, long min, long max, long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

bool CommandLine::parse(const std::vector<std::string>& args) {
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    if (isHelp(args[0])) {
        help = true;
        return true;
    }
    command = args[0];
    if (command != "process" && command != "run" && command != "stages") {
        error = "unknown command '" + command + "'";
        return false;
    }
    // An option the command does not take fails its branch condition and ends up as an unknown
    // option, so `process --json` is an error and not ignored.
    const bool takesJson = command == "stages";
    const bool takesChannels = command != "process";
    const bool takesRate = command == "stages";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The value of an option that takes one.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = command + ": " + a + " expects a value";
                return false;
            }
            // Moves `i` past the value, so the loop does not read it again as an option or a file.
            out = args[++i];
            return true;
        };
        std::string v;
        if (isHelp(a)) {
            // Parsing goes on, so a bad option elsewhere on the line still fails.
            help = true;
        } else if (a == "--device") {
            if (!value(v)) {
                return false;
            }
            if (!ParameterSet::parseDevice(v, device)) {
                error = command + ": --device expects a hexadecimal device such as 0x2, not '" + v +
                        "'";
                return false;
            }
        } else if (a == "--file") {
            if (!value(tuningFile)) {
                return false;
            }
        } else if (a == "--root") {
            if (!value(root)) {
                return false;
            }
        } else if (a == "--json" && takesJson) {
            json = true;
        } else if (a == "--verbose" || a == "-v") {
            verbose = true;
        } else if (a == "--channels" && takesChannels) {
            long n = 0;
            if (!value(v)) {
                return false;
            }
            if (!wholeNumber(v, 1, static_cast<long>(kMaxChannels), n)) {
                error = command + ": --channels expects 1 ... " + std::to_string(kMaxChannels) +
                        ", not '" + v + "'";
                return false;
            }
            channels = static_cast<size_t>(n);
        } else if (a == "--rate" && takesRate) {
            long n = 0;
            if (!value(v)) {
                return false;
            }
            if (!wholeNumber(v, static_cast<long>(kMinSampleRate),
                             static_cast<long>(kMaxSampleRate), n)) {
                // The limits are literal text here and have to change together with kMinSampleRate
                // and kMaxSampleRate.
                error = command + ": --rate expects 22050 ... 192000 (Hz), not '" + v + "'";
                return false;
            }
            // A lone "-" is refused here too; a file whose name starts with a dash has to be given
            // as "./-x.wav".
            rate = static_cast<double>(n);
        } else if (!a.empty() && a[0] == '-') {
            error = command + ": unknown option '" + a + "'";
            return false;
        } else {
            files.push_back(a);
        }
    }
    // Help needs neither files nor a tuning source, so `process --help` passes without them.
    if (help) {
        return true;
    }
    if (command == "process") {
        if (files.size() != 2) {
            error = "process expects IN.wav and OUT.wav";
            return false;
        }
    } else if (!files.empty()) {
        error = command + ": unexpected argument '" + files[0] + "'";
        return false;
    }
    if (!tuningFile.empty() && !root.empty()) {
        error = command + ": give either --file or --root, not both";
        return false;
    }
    if (command != "stages" && tuningFile.empty() && root.empty()) {
        error = command + " expects --file TUNING.xml or --root DIR";
        return false;
    }
    return true;
}

}  // namespace nmsfx
