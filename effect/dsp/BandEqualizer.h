#pragma once

#include <vector>

#include "effect/dsp/Biquad.h"
#include "effect/dsp/EffectSettings.h"

namespace nmsfx {

// A band equalizer made of one peaking section per band. Each section sits at its band's centre;
// its width (between its half-gain points) is 1.5 times the distance in octaves to the nearer
// neighbouring centre (1 octave for a band alone). Neighbouring sections overlap, so their gains
// are solved (Newton's method on the sections' exact digital responses) for the total response
// to meet every band's gain at its centre.
class BandEqualizer {
  public:
    struct Design {
        std::vector<Band> bands;        // the bands the sections serve
        std::vector<double> octaves;    // each section's width
        std::vector<double> sectionDb;  // each section's own gain, as solved
        std::vector<Biquad> sections;   // identity where a section's gain is 0
        double maxMissDb = 0;           // the largest miss of a band gain at its centre
    };

    // Width of the sections relative to the distance to the nearer neighbour.
    static constexpr double kWidthFactor = 1.5;
    // No section is given more than this, whatever the bands ask for.
    static constexpr double kMaxSectionDb = 60.0;

    // The bands a stage can use at a sample rate: those below 0.45 times the rate. The others
    // are appended to `leftOut` when given.
    static std::vector<Band> usableBands(const std::vector<Band>& bands, double sampleRate,
                                         std::vector<Band>* leftOut = nullptr);

    // The sections for bands with ascending, usable frequencies.
    static Design design(const std::vector<Band>& bands, double sampleRate);
};

}  // namespace nmsfx
