#pragma once

#include <climits>
#include <string>

#include <utils/KeyedVector.h>

#include "paramstore/NpeParamStore.h"
#include "tests/support/CacheText.h"

namespace nuvora {
namespace testing_support {

// Reads the process-wide store: its version, and the parameters of one device as one line
// "id=[v,v] id=[]" (ids in hex, in the store's order), or "absent".
class StoreProbe {
  public:
    static int32_t version() {
        Copy copy;
        int32_t v = INT32_MIN;
        NpeParamStore::getInstance().getStoredParams(&copy.map, true, &v);
        return v;
    }

    static std::string device(uint32_t device) {
        Copy copy;
        NpeParamStore::getInstance().getStoredParams(&copy.map, false, nullptr);
        const ssize_t index = copy.map.indexOfKey(device);
        if (index < 0) {
            return "absent";
        }
        return cacheText(*copy.map.valueAt(index));
    }

  private:
    struct Copy {
        ~Copy() {
            for (size_t i = 0; i < map.size(); ++i) {
                delete map.valueAt(i);
            }
        }
        android::KeyedVector<uint32_t, NpeParamCache*> map;
    };
};

}  // namespace testing_support
}  // namespace nuvora
