/*
 * Converts a getStoredParams reply into the device list of the next snapshot and the list of
 * parameters that differ from the previous one. build() walks the devices once, checking order,
 * filtering by wanted, and reusing or rebuilding each cache. The helpers compare by position,
 * which works because both sides are sorted by id. A pass over the previous snapshot then finds
 * devices that vanished, and a final sort puts the changes in one order.
 */
#include "client/SnapshotBuilder.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>

namespace nms {
namespace client {

namespace {

using ::android::hardware::hidl_vec;
using nuvora::NpeParamCache;
using nuvora::NpeParameterId;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_NpeParameterId_ValueCache;

std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

bool sameValues(const NpeParamCache::Cache* record, const hidl_vec<int32_t>& values) {
    const int32_t count = record->values.count;
    // A negative count never matches; it is tested before the cast, which would turn it into a
    // huge size_t.
    if (count < 0 || static_cast<size_t>(count) != values.size()) {
        return false;
    }
    // An empty list may have a null data pointer, so a count of 0 does not reach memcmp.
    return count == 0 || memcmp(record->values.data, values.data(), 4 * values.size()) == 0;
}

bool sameValues(const NpeParamCache::Cache* a, const NpeParamCache::Cache* b) {
    if (a->values.count != b->values.count) {
        return false;
    }
    return a->values.count <= 0 ||
           memcmp(a->values.data, b->values.data, 4 * static_cast<size_t>(a->values.count)) == 0;
}

// The entries, already checked to be in strictly ascending id order, equal the cache's.
bool sameEntries(const NpeParamCache& cache,
                 const hidl_vec<KeyValue_NpeParameterId_ValueCache>& entries) {
    if (cache.size() != entries.size()) {
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (cache.keyAt(i) != static_cast<NpeParameterId>(entries[i].key) ||
            !sameValues(cache.valueAt(i), entries[i].value.values)) {
            return false;
        }
    }
    return true;
}

// Every id whose values differ between the two caches (either may be null), ascending.
void differences(uint32_t device, const NpeParamCache* before, const NpeParamCache* after,
                 std::vector<SnapshotChange::Parameter>* out) {
    const size_t n = before != nullptr ? before->size() : 0;
    const size_t m = after != nullptr ? after->size() : 0;
    size_t i = 0;
    size_t j = 0;
    while (i < n || j < m) {
        // Merges two sorted lists. The end tests come first, so keyAt is not called on a finished
        // or null side. With ids {1, 3} before and {1, 2} after, 1 is compared by value, then 2 is
        // reported as added and 3 as removed.
        if (j == m || (i < n && before->keyAt(i) < after->keyAt(j))) {
            out->push_back({device, before->keyAt(i++)});
        } else if (i == n || after->keyAt(j) < before->keyAt(i)) {
            out->push_back({device, after->keyAt(j++)});
        } else {
            if (!sameValues(before->valueAt(i), after->valueAt(j))) {
                out->push_back({device, after->keyAt(j)});
            }
            ++i;
            ++j;
        }
    }
}

}  // namespace

bool SnapshotBuilder::build(const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices,
                            const Snapshot& previous, const std::function<bool(uint32_t)>& wanted,
                            Result* out, std::string* error) {
    out->devices.clear();
    out->changed.clear();
    for (size_t d = 0; d < devices.size(); ++d) {
        const uint32_t device = devices[d].key;
        if (d > 0 && device <= devices[d - 1].key) {
            *error = "device " + hex(device) + " out of order or repeated";
            return false;
        }
        const hidl_vec<KeyValue_NpeParameterId_ValueCache>& entries = devices[d].value.params;
        // Runs before the wanted filter, so a misordered list fails the whole reply even for a
        // device that would be skipped. Ids compare as signed, device keys as unsigned.
        for (size_t e = 1; e < entries.size(); ++e) {
            if (static_cast<int32_t>(entries[e].key) <= static_cast<int32_t>(entries[e - 1].key)) {
                *error = "parameters of device " + hex(device) + " out of order or repeated";
                return false;
            }
        }
        // A device skipped here is missing from out->devices, so if the previous snapshot had it,
        // the last pass reports its parameters as changed.
        if (!wanted(device)) {
            continue;
        }
        const NpeParamCache* before = previous.params(device);
        if (before != nullptr && sameEntries(*before, entries)) {
            // Copying the entry shares the existing cache, and no change is recorded.
            for (const Snapshot::Device& kept : previous.devices()) {
                if (kept.device == device) {
                    out->devices.push_back(kept);
                }
            }
            continue;
        }
        auto cache = std::make_shared<NpeParamCache>();
        cache->setCapacity(entries.size());
        for (const auto& entry : entries) {
            cache->set(static_cast<NpeParameterId>(entry.key), entry.value.values.data(),
                       static_cast<int32_t>(entry.value.values.size()));
        }
        // Must come before the move below, which empties cache. When before is null, every id of
        // the device counts as changed.
        differences(device, before, cache.get(), &out->changed);
        out->devices.push_back({device, std::move(cache)});
    }
    // Devices the previous snapshot had and this reply lacks: everything of them is gone.
    for (const Snapshot::Device& kept : previous.devices()) {
        const bool present = std::any_of(out->devices.begin(), out->devices.end(),
                                         [&](const auto& d) { return d.device == kept.device; });
        if (!present) {
            differences(kept.device, kept.params.get(), nullptr, &out->changed);
        }
    }
    // Vanished devices were appended last: with devices 1 and 2 before and only 2 now, any changes
    // of 2 precede those of 1 until this sort.
    std::sort(out->changed.begin(), out->changed.end(), [](const auto& a, const auto& b) {
        return a.device != b.device ? a.device < b.device : a.id < b.id;
    });
    return true;
}

}  // namespace client
}  // namespace nms
