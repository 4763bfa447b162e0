#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nmsctl {

// Values as nmsctl prints them in text: separated by one space, as `set` takes them.
inline std::string joinedInts(const std::vector<int32_t>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i ? " " : "") + std::to_string(values[i]);
    }
    return out;
}

}  // namespace nmsctl
