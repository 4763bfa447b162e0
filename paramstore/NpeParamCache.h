#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <utility>
#include <vector>

#include "paramstore/Export.h"
#include "paramstore/NpeParameterId.h"

namespace nuvora {

// The effect parameters of one output device: parameter id -> value list, ordered by the id as a
// signed 32-bit integer. Used inside the store and for the copies the store hands out. Owns its
// records; has no lock (the store's lock covers the caches inside the store, and a copy belongs
// to the one caller that asked for it).
class NPE_PARAMSTORE_EXPORT NpeParamCache {
  public:
    // One value list. The array is reallocated only when a longer list arrives; `count` doubles
    // as its capacity, so a shorter list followed by a longer one allocates again.
    class NPE_PARAMSTORE_EXPORT Values {
      public:
        Values();
        ~Values();
        Values(const Values&) = delete;
        Values& operator=(const Values&) = delete;

        // Stores a copy of n values from src. A negative n, or a null src, stores an empty list.
        void set(const int32_t* src, int32_t n);
        // Copies min(count, max) values to dst and returns that number (0 for a null dst).
        int32_t get(int32_t* dst, int32_t max) const;

        int32_t count;
        int32_t* data;
    };

    // The record of one parameter. `updated` becomes true on every set and is never cleared by
    // the library.
    class NPE_PARAMSTORE_EXPORT Cache {
      public:
        Cache();
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;

        bool updated;
        Values values;
    };

    NpeParamCache();
    ~NpeParamCache();
    NpeParamCache(const NpeParamCache&) = delete;
    NpeParamCache& operator=(const NpeParamCache&) = delete;

    // Stores a copy of the list for id, creating the record when absent; marks it updated.
    // Returns 0.
    int32_t set(NpeParameterId id, const int32_t* src, int32_t n);

    // The record of id, or null when absent. The cache keeps ownership.
    Cache* get(NpeParameterId id) const;

    // Copies up to *n values of id to dst and sets *n to the number copied; returns 0. Returns -2
    // (nothing written) when id is absent, -22 when n is null.
    int32_t get(NpeParameterId id, int32_t* dst, int32_t* n) const;

    // *out = the first value of id and returns 0; when id is absent or has no value, *out =
    // defaultValue and returns -2. Returns -22 when out is null.
    int32_t get(NpeParameterId id, int32_t* out, int32_t defaultValue) const;

    // Ordered access: index 0 .. size() - 1 in ascending signed id order.
    size_t size() const { return mCaches.size(); }
    bool isEmpty() const { return mCaches.empty(); }
    NpeParameterId keyAt(size_t index) const { return mCaches[index].first; }
    Cache* valueAt(size_t index) const { return mCaches[index].second.get(); }
    // Index of id, or -1 when absent.
    ssize_t indexOfKey(NpeParameterId id) const;

    // Reserves room for n parameters; an optimisation for bulk copies.
    void setCapacity(size_t n) { mCaches.reserve(n); }

  private:
    // Position of the first record whose id is not less than id.
    size_t lowerBound(NpeParameterId id) const;

    // Sorted by id; ids are unique. A plain sorted vector: lookups are a binary search with
    // inlined comparisons, and copies, which insert in ascending order, append.
    std::vector<std::pair<NpeParameterId, std::unique_ptr<Cache>>> mCaches;
};

}  // namespace nuvora
