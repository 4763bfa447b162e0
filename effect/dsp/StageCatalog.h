#pragma once

#include <string>
#include <vector>

namespace nmsfx {

// The stages of the effect and the codes each reads. Four are applied (the equalizer stages,
// whose parameters have a standard meaning); every other stage passes the audio through
// unchanged.
class StageCatalog {
  public:
    struct Entry {
        const char* id;    // "geq", "volume_leveler"
        const char* name;  // "graphic equalizer"
        bool applied;
        std::vector<std::string> codes;
    };

    static const std::vector<Entry>& entries();
    // The entry whose codes include `code`; null for a code of no stage.
    static const Entry* stageOf(const std::string& code);
};

}  // namespace nmsfx
