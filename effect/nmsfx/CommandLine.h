#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nmsfx {

// The command line of nmsfx:
//   nmsfx process IN OUT [--device HEX] (--file TUNING.xml | --root DIR) [--verbose]
//   nmsfx run [--device HEX] (--file TUNING.xml | --root DIR) [--channels N] [--verbose]
//   nmsfx stages [--json] [--file TUNING.xml | --root DIR] [--device HEX] [--rate HZ]
//                [--channels N] [--verbose]
class CommandLine {
  public:
    static constexpr uint32_t kDefaultDevice = 0x2;  // the built-in speaker

    // False, with `error`, for arguments that do not make a command.
    bool parse(const std::vector<std::string>& args);

    std::string command;  // "process", "run", "stages"; empty for the general --help
    bool help = false;
    std::vector<std::string> files;  // IN and OUT of process
    uint32_t device = kDefaultDevice;
    std::string tuningFile;
    std::string root;
    bool json = false;
    bool verbose = false;
    double rate = 48000;
    size_t channels = 2;
    std::string error;
};

}  // namespace nmsfx
