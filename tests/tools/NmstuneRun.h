#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace nmstune_test {

// The sample tuning file of the source tree, and the folder of the tool's fixtures.
inline const std::string kSample = std::string(NMS_SOURCE_DIR) + "/etc/orb-default.xml";
inline const std::string kDataDir = NMSTUNE_DATA_DIR;

using ::nuvora::testing_support::ToolRun;

inline ToolRun run(const std::string& program, const std::vector<std::string>& args) {
    return ::nuvora::testing_support::runProgram(program, args);
}

// Runs nmstune as an engineer would.
inline ToolRun nmstune(const std::vector<std::string>& args) {
    return run(NMSTUNE_PATH, args);
}

}  // namespace nmstune_test
