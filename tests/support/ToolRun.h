#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace nuvora {
namespace testing_support {

// What a command-line program did: its exit status (-1 when it did not exit) and both outputs.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program with the arguments (each quoted for the shell) and no standard input,
// capturing both outputs.
inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir dir;
    std::string command = "'" + program + "'";
    for (const std::string& a : args) {
        command += " '" + a + "'";
    }
    command += " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "' </dev/null";
    ToolRun result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(dir.file("out"));
    result.err = readFile(dir.file("err"));
    return result;
}

}  // namespace testing_support
}  // namespace nuvora
