#pragma once

#include <string>

namespace nmsctl {

// The usage text of every command (command empty), or of one; empty for a word that names no
// command.
std::string usage(const std::string& command);

// nmsctl's version, as `nmsctl --version` prints it.
std::string version();

}  // namespace nmsctl
