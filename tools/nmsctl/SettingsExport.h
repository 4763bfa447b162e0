#pragma once

#include <string>

#include "tools/nmsctl/NmsClient.h"

namespace nmsctl {

// The user's settings as one JSON document: effect on/off, the selected profile, every
// profile's public parameters (profile-wide and per port) and the selected tuning device of
// every port. Importing a document applies it through the ordinary commands.
class SettingsExport {
  public:
    explicit SettingsExport(NmsClient& client) : mClient(client) {}

    std::string exportJson();
    // 0 when the service took every setting; 1 when it refused or changed some (message set);
    // 2 when the text is not an export (message set).
    int importJson(const std::string& text, std::string* message);

  private:
    NmsClient& mClient;
};

}  // namespace nmsctl
