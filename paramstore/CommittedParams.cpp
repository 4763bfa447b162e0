/*
 * Flattens per-device parameter caches into three arrays linked by positions instead of pointers.
 * A first pass counts entries and values so that each array is reserved once, and a second pass
 * copies them in the same order. Each position is the target array's size just before its items
 * are appended, so the append order must not change.
 */
#include "paramstore/CommittedParams.h"

namespace nuvora {

void CommittedParams::assign(
        const std::vector<std::pair<uint32_t, std::unique_ptr<NpeParamCache>>>& caches,
        int32_t version, uint64_t serial) {
    mDevices.clear();
    mEntries.clear();
    mValues.clear();
    size_t entries = 0;
    size_t values = 0;
    for (const auto& device : caches) {
        const NpeParamCache* cache = device.second.get();
        entries += cache->size();
        for (size_t p = 0; p < cache->size(); ++p) {
            const NpeParamCache::Cache* record = cache->valueAt(p);
            // A null record or a count of 0 or less adds no values, the same rule as in the
            // copying pass.
            values += record != nullptr && record->values.count > 0
                              ? static_cast<size_t>(record->values.count)
                              : 0;
        }
    }
    mDevices.reserve(caches.size());
    mEntries.reserve(entries);
    mValues.reserve(values);
    for (const auto& device : caches) {
        const NpeParamCache* cache = device.second.get();
        // Devices with 3 and 2 parameters get first 0 and 3.
        mDevices.push_back(Device{device.first, static_cast<uint32_t>(mEntries.size()),
                                  static_cast<uint32_t>(cache->size())});
        for (size_t p = 0; p < cache->size(); ++p) {
            const NpeParamCache::Cache* record = cache->valueAt(p);
            const int32_t n = record != nullptr ? record->values.count : 0;
            const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
            mEntries.push_back(
                    Entry{cache->keyAt(p), static_cast<uint32_t>(mValues.size()), count});
            if (count > 0) {
                mValues.insert(mValues.end(), record->values.data, record->values.data + count);
            }
        }
    }
    mVersion = version;
    mSerial = serial;
}

}  // namespace nuvora
