#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include <utils/KeyedVector.h>
#include <utils/Mutex.h>
#include <utils/Singleton.h>

#include "paramstore/Export.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParameterId.h"

namespace nuvora {

// The process-wide store of the most recent effect parameters per output device, with a commit
// version that lets readers skip copies when nothing was committed since their last fetch.
// Devices and parameters, once present, stay for the life of the store.
class NPE_PARAMSTORE_EXPORT NpeParamStore : public android::Singleton<NpeParamStore> {
  public:
    // An empty store with version 1. The process uses the one instance from getInstance();
    // separate instances are for code that wants a store of its own.
    NpeParamStore();
    ~NpeParamStore();
    NpeParamStore(const NpeParamStore&) = delete;
    NpeParamStore& operator=(const NpeParamStore&) = delete;

    // Stores a copy of n values for (device, id), creating the device's cache when absent.
    // A null values pointer or a negative n stores an empty list. Returns true.
    bool setParam(uint32_t device, NpeParameterId id, const int32_t* values, int32_t n);

    // Advances the version by one; writers call it once after a complete parameter set.
    void commitChange();

    // Copies every parameter of every device into out, reusing caches already in out and
    // creating the missing ones (the caller owns and deletes what is created). With onlyIfChanged
    // nothing is copied and false is returned when *version equals the store's version;
    // otherwise *version receives the store's version. Without onlyIfChanged, version is neither
    // read nor written. A null version counts as one that never matches. Returns false for a
    // null out.
    bool getStoredParams(android::KeyedVector<uint32_t, NpeParamCache*>* out, bool onlyIfChanged,
                         int32_t* version);

    // Every parameter is shared between the effect instances.
    static bool isSharedParam(NpeParameterId id);

    // True for the parameters that switch content processing on or off.
    static bool isContentProcDisableParam(NpeParameterId id);

    // The map's cache for device, created empty and inserted (owned by the map) when absent.
    // Null for a null map.
    static NpeParamCache* getDeviceParamCache(android::KeyedVector<uint32_t, NpeParamCache*>* map,
                                              uint32_t device);

  private:
    // The device's cache in mCaches, created and inserted when absent.
    NpeParamCache* findOrCreateCache(uint32_t device) REQUIRES(mLock);

    android::Mutex mLock;
    // Both guarded by mLock. mCaches is sorted by device (unsigned), devices unique; a plain
    // sorted vector, like the caches' own records.
    std::vector<std::pair<uint32_t, NpeParamCache*>> mCaches GUARDED_BY(mLock);
    int32_t mVersion GUARDED_BY(mLock);
};

}  // namespace nuvora
