/*
 * Splits the flat integer list of a band parameter into its frequencies and named series. read()
 * picks the series names by code, works out the one length the list may have from the count in its
 * first value, and slices the list only when that length matches.
 */
#include "tools/nmstune/BandParameter.h"

#include <iterator>

namespace nmstune {

namespace {

// The audio optimizer's channels in the order AOBS carries their gains.
constexpr const char* kOptimizerChannels[] = {
        "left",
        "right",
        "center",
        "LFE",
        "left surround",
        "left rear surround",
        "right surround",
        "right rear surround",
        "left top middle",
        "right top middle",
};

}  // namespace

bool BandParameter::isBandCode(const std::string& code) {
    return code == "GEBS" || code == "IEBS" || code == "AOBS" || code == "ARBS";
}

bool BandParameter::read(const std::string& code, const std::vector<int32_t>& values,
                         BandParameter& out) {
    // A refused list therefore leaves the code set and both lists empty, with nothing left over
    // from an earlier read.
    out = BandParameter{code, {}, {}};
    if (values.empty() || values[0] < 0) {
        return false;
    }
    const size_t n = static_cast<size_t>(values[0]);
    // The series of each code, after the count (and for AOBS the channel count) and the
    // frequencies.
    std::vector<std::string> names;
    size_t first = 1;
    if (code == "GEBS") {
        names = {"gain"};
    } else if (code == "IEBS") {
        names = {"target"};
    } else if (code == "ARBS") {
        names = {"threshold low", "threshold high", "isolated"};
    } else if (code == "AOBS") {
        if (values.size() < 2 || values[1] != static_cast<int32_t>(std::size(kOptimizerChannels))) {
            return false;
        }
        names.assign(std::begin(kOptimizerChannels), std::end(kOptimizerChannels));
        first = 2;
    } else {
        return false;
    }
    // Bounding n first keeps the product from wrapping around. GEBS with 2 bands needs 1 + 2 * 2 =
    // 5 values, ARBS 1 + 2 * 4 = 9 and AOBS 2 + 2 * 11 = 24. A count of 0 is accepted and gives
    // empty series.
    if (n > values.size() || values.size() != first + n * (1 + names.size())) {
        return false;
    }
    out.hz.assign(values.begin() + first, values.begin() + first + n);
    for (size_t s = 0; s < names.size(); ++s) {
        // The frequencies take the first n places, hence 1 + s: for AOBS with 2 bands, "right" (s
        // = 1) starts at index 2 + 2 * 2 = 6.
        const auto begin = values.begin() + first + n * (1 + s);
        out.series.push_back({names[s], std::vector<int32_t>(begin, begin + n)});
    }
    return true;
}

bool BandParameter::operator==(const BandParameter& o) const {
    if (code != o.code || hz != o.hz || series.size() != o.series.size()) {
        return false;
    }
    for (size_t s = 0; s < series.size(); ++s) {
        if (series[s].name != o.series[s].name || series[s].values != o.series[s].values) {
            return false;
        }
    }
    return true;
}

}  // namespace nmstune
