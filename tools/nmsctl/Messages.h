#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nmsctl {

// nmsctl's messages on standard error: "nmsctl: TEXT" lines, or under --json one JSON object
// per message, so that a script reads them as it reads the output. Safe from any thread (the
// watchdog reports from its own).

void setJsonMessages(bool json);

// An error that ends the invocation with status: {"error": TEXT, "status": N, "details": [...]}
// under --json. The details are extra lines, followed by those of the current details source.
void printError(int status, const std::string& message,
                const std::vector<std::string>& details = {});
// A line about the progress of a long command (a watch): {"note": TEXT}.
void printNote(const std::string& message);
// Something the user should know that does not stop the command: {"warning": TEXT}.
void printWarning(const std::string& message);

// What every error printed from now on adds to its details (what an import applied before it
// failed); an empty function stops it.
void setErrorDetails(std::function<std::vector<std::string>()> details);

}  // namespace nmsctl
