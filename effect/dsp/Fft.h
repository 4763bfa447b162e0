#pragma once

#include <complex>
#include <vector>

namespace nmsfx {

// The discrete Fourier transform of a power-of-two length, in place (iterative radix 2).
class Fft {
  public:
    // False, leaving the data alone, when the length is not a power of two.
    static bool forward(std::vector<std::complex<double>>& data);
};

}  // namespace nmsfx
