#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "paramstore/NpeParamCache.h"

namespace nuvora {
namespace testing_support {

// The parameters of one cache as one line "id=[v,v] id=[]", ids in hex, in the cache's order.
inline std::string cacheText(const NpeParamCache& cache) {
    std::string s;
    char buf[16];
    for (size_t p = 0; p < cache.size(); ++p) {
        snprintf(buf, sizeof(buf), "%x=[", static_cast<uint32_t>(cache.keyAt(p)));
        s += (p ? " " : "") + std::string(buf);
        const NpeParamCache::Values& values = cache.valueAt(p)->values;
        for (int32_t i = 0; i < values.count; ++i) {
            s += (i ? "," : "") + std::to_string(values.data[i]);
        }
        s += "]";
    }
    return s;
}

}  // namespace testing_support
}  // namespace nuvora
