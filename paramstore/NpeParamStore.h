#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <utils/KeyedVector.h>
#include <utils/Mutex.h>
#include <utils/Singleton.h>

#include "paramstore/CommittedParams.h"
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

    // Advances the version by one and takes the snapshot that committed() hands out; writers
    // call it once after a complete parameter set.
    void commitChange();

    // Every parameter as of the last commit (an empty snapshot with version 1 before the first),
    // shared and never changed afterwards: setParam calls made since then are not in it.
    std::shared_ptr<const CommittedParams> committed();

    // The version of the last commit, read without the lock: a reader whose version is current
    // needs nothing else.
    int32_t committedVersion() const { return mCommittedVersion.load(std::memory_order_acquire); }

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
    std::vector<std::pair<uint32_t, std::unique_ptr<NpeParamCache>>> mCaches GUARDED_BY(mLock);
    int32_t mVersion GUARDED_BY(mLock);
    // The snapshot of the last commit and the number of commits so far.
    std::shared_ptr<const CommittedParams> mCommitted GUARDED_BY(mLock);
    uint64_t mCommits GUARDED_BY(mLock);
    // mVersion as of the last commit; written under mLock.
    std::atomic<int32_t> mCommittedVersion;
};

}  // namespace nuvora
