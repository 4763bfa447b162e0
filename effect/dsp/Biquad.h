#pragma once

namespace nmsfx {

// The coefficients of one second-order section, normalised so that a0 = 1:
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// The designs are the usual bilinear-transform ones, each exact at its centre or corner
// frequency for the sample rate it is made for.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // A section that passes its input unchanged.
    static Biquad identity() { return Biquad(); }
    bool isIdentity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }

    // A peaking section: `db` at `hz`, half of it (in dB) at the edges of a band `octaves` wide
    // around `hz`, 0 dB far from it. A cut is the exact inverse of the boost of the same size.
    static Biquad peaking(double hz, double sampleRate, double db, double octaves);

    // A low shelf: `db` towards 0 Hz, half of it (in dB) at `hz`, 0 dB far above. `slope` in
    // (0, 1]: 1 is the steepest transition without a bump.
    static Biquad lowShelf(double hz, double sampleRate, double db, double slope);

    // The magnitude response in dB at `hz`.
    double magnitudeDb(double hz, double sampleRate) const;
    // The same for a frequency given as phi = sin^2(pi hz / sampleRate), for callers that
    // evaluate many sections at the same frequencies. This form stays exact for frequencies
    // far below the sample rate, where one in terms of cos(w) loses most of its digits.
    double magnitudeDbAtPhi(double phi) const;
    static double phiOf(double hz, double sampleRate);

    bool operator==(const Biquad& o) const {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2;
    }
    bool operator!=(const Biquad& o) const { return !(*this == o); }
};

}  // namespace nmsfx
