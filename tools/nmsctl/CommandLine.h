#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nmsctl {

// One invocation: `nmsctl [--root DIR] COMMAND [ARGS] [--json]` with the command's options.
// Options may stand anywhere; a word starting with "--" is an option, so negative values pass.
struct CommandLine {
    // False with error set when the words do not form an invocation.
    bool parse(int argc, char** argv);

    std::string root;
    bool rootGiven = false;
    std::string command;
    std::vector<std::string> args;
    bool json = false;
    bool help = false;
    // watch: go on when the service goes away and comes back.
    bool follow = false;
    std::string profile;
    std::string port;
    std::string device;
    std::string count;
    std::string error;
};

// The usage text of every command, or of one.
std::string usage(const std::string& command);

}  // namespace nmsctl
