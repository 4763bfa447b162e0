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
// The legend's entries flow in rows within the plot's width, each as wide as its text, so that
// none overlaps another or runs past the edge. A curve that lies exactly on an earlier one is
// drawn dashed, so that both colours show, and its legend entry says which curve it equals.
// The SVG is well-formed XML and carries its own styles, so it needs no script or stylesheet.
class SvgPlot {
  public:
    // File units per dB of gains, thresholds and targets: the effect's own reading of them.
    static constexpr double kUnitsPerDb = nmsfx::kUnitsPerDb;

    SvgPlot(std::string title, std::string yLabel);

    // A curve of band values through (frequency in Hz, value in file units), with a marker at
    // every band; points beyond the shorter list are dropped. A curve without points still
    // appears in the legend, marked as empty. `code` (optional) names the effect parameter the
    // values come from.
    void addCurve(const std::string& name, const std::vector<int32_t>& frequencies,
                  const std::vector<int32_t>& values, const std::string& code = "");
    // A curve through (frequency in Hz, value in dB), for computed responses, with markers at
    // those of its points whose frequency is in markerHz; a dashed one lets a curve it lies on
    // show through.
    void addCurveDb(const std::string& name, const std::vector<double>& hz,
                    const std::vector<double>& db, bool dashed = false,
                    const std::vector<double>& markerHz = {});

    // Marks the plot as one of a kind (the SVG's data-plot attribute), for readers of the page.
    void setKind(const std::string& kind) { this->kind = kind; }

    std::string svg() const;

    // The width the legend gives a text of 12 px sans-serif: at least what common fonts take.
    static double legendTextWidth(const std::string& text);

  private:
    struct Curve {
        std::string name;
        std::string code;
        std::vector<double> hz;
        std::vector<double> db;
        bool dashed = false;
        // Indices into hz/db of the points that get a marker.
        std::vector<size_t> markers;
    };

    // The earlier curve this one lies on exactly; curves.size() when none.
    size_t equalTo(size_t i) const;
    // What the legend adds to a curve's name: that it is empty or drawn over an earlier curve.
    std::string legendNote(size_t i) const;

    std::string title;
    std::string yLabel;
    std::string kind;
    std::vector<Curve> curves;
};

}  // namespace nmstune
