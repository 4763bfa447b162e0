#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nmsctl {

// One invocation: `nmsctl [--root DIR] COMMAND [ARGS] [--json]` with the command's options.
// Options may stand anywhere, a valued one as `--NAME VALUE` or `--NAME=VALUE`; a word
// starting with "--" is an option, so negative values pass.
struct CommandLine {
    // False with error set when the words do not form an invocation.
    bool parse(int argc, char** argv);

    std::string root;
    bool rootGiven = false;
    std::string command;
    std::vector<std::string> args;
    bool json = false;
    bool help = false;
    bool version = false;
    // watch: go on when the service goes away and comes back.
    bool follow = false;
    std::string profile;
    std::string port;
    std::string device;
    std::string count;
    // watch: the kinds of notification to print (every kind when empty).
    std::vector<std::string> kinds;
    std::string error;
};

// Whether the words ask for JSON, read before they are parsed, so that an error in them is
// reported as the invocation asked.
bool wantsJson(int argc, char** argv);

}  // namespace nmsctl
