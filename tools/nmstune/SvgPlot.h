#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/dsp/EffectConstants.h"

namespace nmstune {

// One inline SVG plot of curves over frequency: a logarithmic frequency axis from 20 Hz to
// 20 kHz (the same in every plot, so plots compare at a glance) and a gain axis in dB, with a
// legend that names every curve. Values come in the tuning file's units of 1/16 dB.
// The SVG is well-formed XML and carries its own styles, so it needs no script or stylesheet.
class SvgPlot {
  public:
    // File units per dB of gains, thresholds and targets: the effect's own reading of them.
    static constexpr double kUnitsPerDb = nmsfx::kUnitsPerDb;

    SvgPlot(std::string title, std::string yLabel);

    // A curve through (frequency in Hz, value in file units); points beyond the shorter list are
    // dropped. A curve without points still appears in the legend, marked as empty, and one
    // that lies exactly on an earlier curve is marked as equal to it.
    void addCurve(const std::string& name, const std::vector<int32_t>& frequencies,
                  const std::vector<int32_t>& values);
    // A curve through (frequency in Hz, value in dB), for computed responses; a dashed one
    // lets a curve it lies on show through.
    void addCurveDb(const std::string& name, const std::vector<double>& hz,
                    const std::vector<double>& db, bool dashed = false);

    std::string svg() const;

  private:
    struct Curve {
        std::string name;
        std::vector<double> hz;
        std::vector<double> db;
        bool dashed = false;
    };

    // What the legend adds to a curve's name: that it is empty or drawn over an earlier curve.
    std::string legendNote(size_t i) const;

    std::string title;
    std::string yLabel;
    std::vector<Curve> curves;
};

}  // namespace nmstune
