#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace nmstune_test {

// The sample tuning file of the source tree, and the folder of the tool's fixtures.
inline const std::string kSample = std::string(NMS_SOURCE_DIR) + "/etc/orb-default.xml";
inline const std::string kDataDir = NMSTUNE_DATA_DIR;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a command line with the arguments (each quoted for the shell), capturing both outputs.
inline ToolRun run(const std::string& program, const std::vector<std::string>& args) {
    nuvora::testing_support::TempDir dir;
    std::string command = "'" + program + "'";
    for (const std::string& a : args) {
        command += " '" + a + "'";
    }
    command += " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "' </dev/null";
    ToolRun result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = nuvora::testing_support::readFile(dir.file("out"));
    result.err = nuvora::testing_support::readFile(dir.file("err"));
    return result;
}

// Runs nmstune as an engineer would.
inline ToolRun nmstune(const std::vector<std::string>& args) {
    return run(NMSTUNE_PATH, args);
}

}  // namespace nmstune_test
