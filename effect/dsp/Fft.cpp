#include "effect/dsp/Fft.h"

#include <cmath>
#include <utility>

namespace nmsfx {

bool Fft::forward(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    if (n == 0 || (n & (n - 1)) != 0) {
        return false;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    // The twiddle factors of the full length, each computed directly so that no error
    // accumulates; a stage of length len uses every (n / len)-th.
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> twiddle(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        twiddle[k] = std::polar(1.0, -2 * pi * static_cast<double>(k) / static_cast<double>(n));
    }
    // std::complex<double> is an array of two doubles; the butterflies work on those directly,
    // which spares std::complex's checks for infinities and lets the values stay in registers.
    double* d = reinterpret_cast<double*>(data.data());
    const double* tw = reinterpret_cast<const double*>(twiddle.data());
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        const size_t stride = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < half; ++k) {
                double* u = d + 2 * (start + k);
                double* t = d + 2 * (start + k + half);
                const double wr = tw[2 * k * stride];
                const double wi = tw[2 * k * stride + 1];
                const double vr = t[0] * wr - t[1] * wi;
                const double vi = t[0] * wi + t[1] * wr;
                const double ur = u[0];
                const double ui = u[1];
                u[0] = ur + vr;
                u[1] = ui + vi;
                t[0] = ur - vr;
                t[1] = ui - vi;
            }
        }
    }
    return true;
}

}  // namespace nmsfx
