#pragma once

#include <string>

namespace nmstune {

// One self-contained HTML page about a tuning file: its versions, signature and check findings,
// every IEQ preset, every profile (GEQ curve over its IEQ preset, endpoint settings side by
// side), every tuning (optimizer gains and regulator thresholds as plots, other values, bound
// devices) and what the effect receives per output device after start-up. Styles and plots are
// inline (CSS, SVG); the page has no script and loads nothing. It is well-formed XML, so
// XML tools read it as well as browsers do.
class TuningReport {
  public:
    // False, with `error` saying why, when the file cannot be read or parsed or the service
    // does not start on it.
    bool write(const std::string& tuningFile, std::string& html, std::string& error);
};

}  // namespace nmstune
