#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nmstune {

// An effect parameter that carries bands (GEBS, IEBS, AOBS, ARBS), read into its band
// frequencies and one series of values per band (gains, targets, thresholds), so that the report
// can plot it.
struct BandParameter {
    struct Series {
        std::string name;
        std::vector<int32_t> values;
    };

    std::string code;
    std::vector<int32_t> hz;
    std::vector<Series> series;

    // Whether the code is one of those; only those are read.
    static bool isBandCode(const std::string& code);
    // Reads the values of a band code; false when they do not have its layout (then the report
    // lists them as they are).
    static bool read(const std::string& code, const std::vector<int32_t>& values,
                     BandParameter& out);

    bool operator==(const BandParameter& o) const;
};

}  // namespace nmstune
