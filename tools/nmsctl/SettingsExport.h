#pragma once

#include <string>

#include "tools/nmsctl/ImportPlan.h"
#include "tools/nmsctl/NmsClient.h"

namespace nmsctl {

// The user's settings as one JSON document: effect on/off, the selected profile, every
// profile's public parameters (profile-wide and per port) and the selected tuning device of
// every port. Importing a document applies it through the ordinary commands.
class SettingsExport {
  public:
    explicit SettingsExport(NmsClient& client) : mClient(client) {}

    std::string exportJson();

    // Reads an import file before the service is reached: -1 when it is an export with no
    // problem (a warning names the keys that play no part), else 2 after the messages.
    // source names the file in them.
    static int readImport(const std::string& text, const std::string& source, ImportPlan* plan);
    // Checks the plan against the service, applies it and compares what the service then
    // holds with it: 0 when it holds every setting; 1 when the service refused or changed some
    // (the message says which, and what was applied before a failure); 2 when the plan does
    // not fit the service (nothing applied).
    int importPlan(ImportPlan& plan, const std::string& source);

  private:
    // Carries out one step; false when the service did not.
    bool apply(const ImportPlan::Step& step, std::string* why);

    NmsClient& mClient;
};

}  // namespace nmsctl
