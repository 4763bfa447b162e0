/*
 * Keeps parameter value lists in a vector sorted by signed id. Writing and lookup by id share one
 * binary search, except that an id above the last is appended without searching. Each record is a
 * separate heap object, so pointers to it survive insertions that move the vector's slots, and
 * stay good as long as the cache lives.
 */
#include "paramstore/NpeParamCache.h"

#include <string.h>

#include <algorithm>

#include <utils/Errors.h>

namespace nuvora {

NpeParamCache::Values::Values() : count(0), data(nullptr) {}

NpeParamCache::Values::~Values() {
    delete[] data;
}

void NpeParamCache::Values::set(const int32_t* src, int32_t n) {
    if (n < 0 || src == nullptr) {
        n = 0;
    }
    // The old array is freed before the copy, so src must not point into it when n exceeds count.
    if (count < n) {
        delete[] data;
        // Keeps the destructor from freeing the old array again if the allocation throws.
        data = nullptr;
        data = new int32_t[n];
    }
    // memmove: a shorter list may be taken from the held array itself.
    if (n > 0) {
        memmove(data, src, static_cast<size_t>(n) * sizeof(int32_t));
    }
    count = n;
}

int32_t NpeParamCache::Values::get(int32_t* dst, int32_t max) const {
    if (dst == nullptr || max <= 0 || count <= 0) {
        return 0;
    }
    const int32_t n = std::min(count, max);
    memcpy(dst, data, static_cast<size_t>(n) * sizeof(int32_t));
    return n;
}

NpeParamCache::Cache::Cache() : updated(false) {}

NpeParamCache::NpeParamCache() = default;

NpeParamCache::~NpeParamCache() = default;

size_t NpeParamCache::lowerBound(NpeParameterId id) const {
    // Halving without a data-dependent branch: the ids of a parameter set arrive in no particular
    // order, so a branching search mispredicts on most steps.
    const std::pair<NpeParameterId, std::unique_ptr<Cache>>* first = mCaches.data();
    // With ids 10, 20, 30, 40, 50 and a search for 35, first moves to 30 (n = 3), then to 40 (n =
    // 2), and stays there (n = 1), giving index 3.
    size_t n = mCaches.size();
    while (n > 1) {
        const size_t half = n / 2;
        first = first[half - 1].first < id ? first + half : first;
        n -= half;
    }
    const size_t index = static_cast<size_t>(first - mCaches.data());
    // The last candidate is still unchecked: 60 in that list stops at 50 and gives 5, the size.
    // Testing n first avoids reading an element of an empty vector.
    return n == 1 && first->first < id ? index + 1 : index;
}

ssize_t NpeParamCache::indexOfKey(NpeParameterId id) const {
    const size_t index = lowerBound(id);
    return index < mCaches.size() && mCaches[index].first == id ? static_cast<ssize_t>(index) : -1;
}

int32_t NpeParamCache::set(NpeParameterId id, const int32_t* src, int32_t n) {
    Cache* record;
    if (mCaches.empty() || mCaches.back().first < id) {
        record = mCaches.emplace_back(id, std::make_unique<Cache>()).second.get();
    } else {
        const size_t index = lowerBound(id);
        if (index < mCaches.size() && mCaches[index].first == id) {
            std::unique_ptr<Cache>& slot = mCaches[index].second;
            // A slot can hold null, which the getters report as absent, so storing fills it in
            // place.
            if (slot == nullptr) {
                slot = std::make_unique<Cache>();
            }
            record = slot.get();
        } else {
            record = mCaches.emplace(mCaches.begin() + static_cast<ptrdiff_t>(index), id,
                                     std::make_unique<Cache>())
                             ->second.get();
        }
    }
    record->values.set(src, n);
    record->updated = true;
    return 0;
}

NpeParamCache::Cache* NpeParamCache::get(NpeParameterId id) const {
    const ssize_t index = indexOfKey(id);
    return index >= 0 ? mCaches[static_cast<size_t>(index)].second.get() : nullptr;
}

// An id with an empty list counts as found here: the result is 0 with *n set to 0. The overload
// with a default value reports the same record as NAME_NOT_FOUND.
int32_t NpeParamCache::get(NpeParameterId id, int32_t* dst, int32_t* n) const {
    if (n == nullptr) {
        return android::BAD_VALUE;
    }
    const Cache* record = get(id);
    if (record == nullptr) {
        return android::NAME_NOT_FOUND;
    }
    *n = record->values.get(dst, *n);
    return 0;
}

int32_t NpeParamCache::get(NpeParameterId id, int32_t* out, int32_t defaultValue) const {
    if (out == nullptr) {
        return android::BAD_VALUE;
    }
    const Cache* record = get(id);
    if (record == nullptr || record->values.count <= 0) {
        *out = defaultValue;
        return android::NAME_NOT_FOUND;
    }
    *out = record->values.data[0];
    return 0;
}

}  // namespace nuvora
