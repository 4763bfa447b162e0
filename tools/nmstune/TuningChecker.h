#pragma once

#include <string>
#include <vector>

namespace nmstune {

// One problem found in a tuning file, at the line of the element it concerns.
struct Finding {
    long line;
    std::string message;
};

// Finds everything in a tuning file that the service would silently lose or ignore: entities
// whose settings-database row would not be written (a missing parameter) or would not read back
// as written (an empty list), profile ids that are not 0 ... n-1, presets and tunings that nothing
// uses or that shadow one another, device bindings to unknown tunings or ports, supported ports
// without their default device, elements the parser skips.
//
// The entities are built by the service's own parser, one top-level element at a time, so the
// findings follow exactly what the service would store; the document is walked separately for
// line numbers and for elements the parser passes over.
class TuningChecker {
  public:
    enum Result { CLEAN = 0, PROBLEMS = 1, UNREADABLE = 2 };

    // Findings come sorted by line. On UNREADABLE, `error` says why and there are no findings.
    Result check(const std::string& path, std::vector<Finding>& findings, std::string& error);
};

}  // namespace nmstune
