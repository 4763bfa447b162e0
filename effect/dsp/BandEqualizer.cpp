#include "effect/dsp/BandEqualizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/dsp/EffectConstants.h"

namespace nmsfx {

namespace {

constexpr int kMaxIterations = 30;
// The solve stops once every centre is met this closely.
constexpr double kToleranceDb = 1e-6;
// The step used for the derivatives of a section's response by its gain.
constexpr double kDeltaDb = 0.01;

// Solves a x = b in place (Gaussian elimination with partial pivoting); false when singular.
bool solveLinear(std::vector<std::vector<double>>& a, std::vector<double>& b) {
    const size_t n = b.size();
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r) {
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) {
                pivot = r;
            }
        }
        if (!(std::abs(a[pivot][col]) > 1e-12)) {
            return false;
        }
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (size_t r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            for (size_t c = col; c < n; ++c) {
                a[r][c] -= f * a[col][c];
            }
            b[r] -= f * b[col];
        }
    }
    for (size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (size_t c = i + 1; c < n; ++c) {
            sum -= a[i][c] * b[c];
        }
        b[i] = sum / a[i][i];
    }
    return true;
}

// Section responses at the band centres, for gains given per section.
class Responses {
  public:
    Responses(const std::vector<Band>& bands, const std::vector<double>& octaves, double sampleRate)
        : bands(bands), octaves(octaves), sampleRate(sampleRate) {
        for (const Band& b : bands) {
            phi.push_back(Biquad::phiOf(b.hz, sampleRate));
        }
    }

    // The response of section k with gain db at every centre.
    std::vector<double> section(size_t k, double db) const {
        const Biquad q = Biquad::peaking(bands[k].hz, sampleRate, db, octaves[k]);
        std::vector<double> r(bands.size());
        for (size_t j = 0; j < bands.size(); ++j) {
            r[j] = q.isIdentity() ? 0 : q.magnitudeDbAtPhi(phi[j]);
        }
        return r;
    }

    // How far the total response misses each band's gain.
    std::vector<double> misses(const std::vector<double>& x) const {
        std::vector<double> e(bands.size());
        for (size_t j = 0; j < bands.size(); ++j) {
            e[j] = bands[j].db;
        }
        for (size_t k = 0; k < x.size(); ++k) {
            const std::vector<double> r = section(k, x[k]);
            for (size_t j = 0; j < r.size(); ++j) {
                e[j] -= r[j];
            }
        }
        return e;
    }

  private:
    const std::vector<Band>& bands;
    const std::vector<double>& octaves;
    double sampleRate;
    std::vector<double> phi;
};

double largest(const std::vector<double>& e) {
    double m = 0;
    for (double v : e) {
        // A NaN counts as the worst miss.
        m = std::isnan(v) ? INFINITY : std::max(m, std::abs(v));
    }
    return m;
}

std::vector<double> widths(const std::vector<Band>& bands) {
    std::vector<double> octaves(bands.size(), 1.0);
    for (size_t k = 0; k < bands.size(); ++k) {
        double nearer = INFINITY;
        if (k > 0) {
            nearer = std::log2(bands[k].hz / bands[k - 1].hz);
        }
        if (k + 1 < bands.size()) {
            nearer = std::min(nearer, std::log2(bands[k + 1].hz / bands[k].hz));
        }
        if (std::isfinite(nearer)) {
            octaves[k] = BandEqualizer::kWidthFactor * nearer;
        }
    }
    return octaves;
}

}  // namespace

std::vector<Band> BandEqualizer::usableBands(const std::vector<Band>& bands, double sampleRate,
                                             std::vector<Band>* leftOut) {
    std::vector<Band> usable;
    for (const Band& b : bands) {
        if (b.hz < kBandLimitFraction * sampleRate) {
            usable.push_back(b);
        } else if (leftOut != nullptr) {
            leftOut->push_back(b);
        }
    }
    return usable;
}

BandEqualizer::Design BandEqualizer::design(const std::vector<Band>& bands, double sampleRate) {
    Design d;
    d.bands = bands;
    d.octaves = widths(bands);
    const size_t n = bands.size();
    const Responses responses(d.bands, d.octaves, sampleRate);

    std::vector<double> x(n);
    for (size_t k = 0; k < n; ++k) {
        x[k] = std::clamp(bands[k].db, -kMaxSectionDb, kMaxSectionDb);
    }
    std::vector<double> e = responses.misses(x);
    double miss = largest(e);
    for (int iteration = 0; iteration < kMaxIterations && miss > kToleranceDb; ++iteration) {
        // The Jacobian: how each centre's response moves with each section's gain.
        std::vector<std::vector<double>> jacobian(n, std::vector<double>(n));
        for (size_t k = 0; k < n; ++k) {
            const std::vector<double> up = responses.section(k, x[k] + kDeltaDb);
            const std::vector<double> down = responses.section(k, x[k] - kDeltaDb);
            for (size_t j = 0; j < n; ++j) {
                jacobian[j][k] = (up[j] - down[j]) / (2 * kDeltaDb);
            }
        }
        std::vector<double> step = e;
        if (!solveLinear(jacobian, step)) {
            break;
        }
        // Halve the step until it improves on the current gains; bands that ask for more
        // than the sections can give make the solve end with the best gains found.
        bool improved = false;
        for (double t = 1; t > 1.0 / 64 && !improved; t /= 2) {
            std::vector<double> next(n);
            for (size_t k = 0; k < n; ++k) {
                next[k] = std::clamp(x[k] + t * step[k], -kMaxSectionDb, kMaxSectionDb);
            }
            std::vector<double> nextE = responses.misses(next);
            const double nextMiss = largest(nextE);
            if (nextMiss < miss) {
                x = std::move(next);
                e = std::move(nextE);
                miss = nextMiss;
                improved = true;
            }
        }
        if (!improved) {
            break;
        }
    }
    d.sectionDb = x;
    d.maxMissDb = miss;
    for (size_t k = 0; k < n; ++k) {
        d.sections.push_back(Biquad::peaking(bands[k].hz, sampleRate, x[k], d.octaves[k]));
    }
    return d;
}

}  // namespace nmsfx
