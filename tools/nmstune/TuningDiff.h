#pragma once

#include <string>

namespace nmstune {

// What changes between two tuning files: the entities of the files (presets, profiles,
// endpoints, tunings, device bindings) that were added, removed or changed, with the changed
// values, and per output device every effect parameter that the service's start-up gives
// different values. The two start-ups run at once, each in a child process of its own, as the
// parameter store is process-wide.
class TuningDiff {
  public:
    // Exit statuses as diff(1) has them.
    enum Result { SAME = 0, DIFFERENT = 1, TROUBLE = 2 };

    // On TROUBLE `error` says which file failed and why and `out` is empty. As text, equal
    // files give no output; as JSON the output is always one object.
    Result diff(const std::string& oldFile, const std::string& newFile, bool json, std::string& out,
                std::string& error);
};

}  // namespace nmstune
