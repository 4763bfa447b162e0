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
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = data[start + k];
                const std::complex<double> v = data[start + k + len / 2] * twiddle[k * stride];
                data[start + k] = u + v;
                data[start + k + len / 2] = u - v;
            }
        }
    }
    return true;
}

}  // namespace nmsfx
