/*
 * Computes the coefficients of peaking and low-shelf sections and evaluates a section's magnitude
 * response in dB. Both designs form six raw coefficients and divide them by a0, which is why the
 * evaluation can take a0 as 1. It works on phi rather than on the frequency, so a caller can
 * compute phi once and reuse it for many sections.
 */
#include "effect/dsp/Biquad.h"

#include <cmath>

namespace nmsfx {

namespace {

constexpr double kPi = 3.14159265358979323846;

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
}

}  // namespace

Biquad Biquad::peaking(double hz, double sampleRate, double db, double octaves) {
    // With 0 dB the formulas would give equal but non-zero b1 and a1, which isIdentity() does not
    // recognise, so the exact identity is returned.
    if (db == 0) {
        return identity();
    }
    // At the centre the gain is a * a, hence 40 and not 20: 6 dB gives a = 1.41 and an amplitude
    // ratio of 2.
    const double a = std::pow(10.0, db / 40.0);
    const double w0 = 2 * kPi * hz / sampleRate;
    const double sinW = std::sin(w0);
    const double cosW = std::cos(w0);
    // The band edges are set in the digital domain: the bilinear transform's warping of the
    // bandwidth is undone.
    const double alpha = sinW * std::sinh(std::log(2.0) / 2 * octaves * w0 / sinW);
    return normalised(1 + alpha * a, -2 * cosW, 1 - alpha * a, 1 + alpha / a, -2 * cosW,
                      1 - alpha / a);
}

Biquad Biquad::lowShelf(double hz, double sampleRate, double db, double slope) {
    if (db == 0) {
        return identity();
    }
    const double a = std::pow(10.0, db / 40.0);
    const double w0 = 2 * kPi * hz / sampleRate;
    const double sinW = std::sin(w0);
    const double cosW = std::cos(w0);
    // Slope is a divisor and must be above 0. At slope 1 the first term vanishes and alpha no
    // longer depends on the gain.
    const double alpha = sinW / 2 * std::sqrt((a + 1 / a) * (1 / slope - 1) + 2);
    const double twoSqrtAAlpha = 2 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1) - (a - 1) * cosW + twoSqrtAAlpha),
                      2 * a * ((a - 1) - (a + 1) * cosW),
                      a * ((a + 1) - (a - 1) * cosW - twoSqrtAAlpha),
                      (a + 1) + (a - 1) * cosW + twoSqrtAAlpha, -2 * ((a - 1) + (a + 1) * cosW),
                      (a + 1) + (a - 1) * cosW - twoSqrtAAlpha);
}

double Biquad::phiOf(double hz, double sampleRate) {
    // Runs from 0 at 0 Hz to 1 at half the sample rate; 12000 Hz at 48000 gives 0.5.
    const double s = std::sin(kPi * hz / sampleRate);
    return s * s;
}

double Biquad::magnitudeDb(double hz, double sampleRate) const {
    return magnitudeDbAtPhi(phiOf(hz, sampleRate));
}

double Biquad::magnitudeDbAtPhi(double phi) const {
    // |B(e^jw)|^2 / |A(e^jw)|^2 written in phi = sin^2(w/2).
    const double bSum = b0 + b1 + b2;
    const double aSum = 1 + a1 + a2;
    const double num =
            bSum * bSum - 4 * (b0 * b1 + 4 * b0 * b2 + b1 * b2) * phi + 16 * b0 * b2 * phi * phi;
    const double den = aSum * aSum - 4 * (a1 + 4 * a2 + a1 * a2) * phi + 16 * a2 * phi * phi;
    // The ratio is already a squared magnitude, so the factor is 10: a ratio of 4 is 6.02 dB.
    return 10 * std::log10(num / den);
}

}  // namespace nmsfx
