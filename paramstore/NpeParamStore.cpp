/*
 * Keeps a live table of parameters per device that setParam edits, and publishes it as an
 * immutable snapshot whenever commitChange runs. Readers take the last snapshot through
 * committed(), or copy the live table through getStoredParams, which therefore also delivers
 * values set since that commit. One lock covers the table, the version and the snapshot pointer;
 * the committed version is mirrored in an atomic so that it can be polled without the lock.
 */
#include "paramstore/NpeParamStore.h"

#include <algorithm>

ANDROID_SINGLETON_STATIC_INSTANCE(nuvora::NpeParamStore)

namespace nuvora {

// The empty snapshot means committed() has a block to return even before the first commit.
NpeParamStore::NpeParamStore()
    : mVersion(1),
      mCommitted(std::make_shared<CommittedParams>()),
      mCommits(0),
      mCommittedVersion(1) {}

NpeParamStore::~NpeParamStore() {
    // The caches go with mCaches; the lock waits for a caller still inside the store.
    android::Mutex::Autolock lock(mLock);
    mCaches.clear();
}

bool NpeParamStore::setParam(uint32_t device, NpeParameterId id, const int32_t* values, int32_t n) {
    android::Mutex::Autolock lock(mLock);
    // The version stays as it is, so a reader that compares versions notices the value only after
    // commitChange.
    findOrCreateCache(device)->set(id, values, n);
    return true;
}

void NpeParamStore::commitChange() {
    android::Mutex::Autolock lock(mLock);
    // Wraps after 2^31 - 1 commits; readers only compare for equality.
    mVersion = static_cast<int32_t>(static_cast<uint32_t>(mVersion) + 1u);
    ++mCommits;
    // A new block every time: readers may still hold the previous one, which stays as it was.
    std::shared_ptr<CommittedParams> snapshot = std::make_shared<CommittedParams>();
    // Filled while the lock is held, so no setParam can slip between the values and the version
    // they are filed under.
    snapshot->assign(mCaches, mVersion, mCommits);
    mCommitted = std::move(snapshot);
    // Stored last: a reader that sees the new version and then calls committed() gets this
    // snapshot or a later one.
    mCommittedVersion.store(mVersion, std::memory_order_release);
}

std::shared_ptr<const CommittedParams> NpeParamStore::committed() {
    android::Mutex::Autolock lock(mLock);
    return mCommitted;
}

bool NpeParamStore::getStoredParams(android::KeyedVector<uint32_t, NpeParamCache*>* out,
                                    bool onlyIfChanged, int32_t* version) {
    if (out == nullptr) {
        return false;
    }
    android::Mutex::Autolock lock(mLock);
    // With the store at version 3, a caller passing 3 gets false even if setParam ran since; after
    // the next commit it gets a copy and 4.
    if (onlyIfChanged && version != nullptr && *version == mVersion) {
        return false;
    }
    for (const auto& entry : mCaches) {
        const NpeParamCache* source = entry.second.get();
        NpeParamCache* target = getDeviceParamCache(out, entry.first);
        if (target->isEmpty()) {
            target->setCapacity(source->size());
        }
        for (size_t p = 0; p < source->size(); ++p) {
            const NpeParamCache::Cache* record = source->valueAt(p);
            const NpeParameterId id = source->keyAt(p);
            // A copy made into the caller's previous copy finds the same record at the same
            // position and refills its array, which is reallocated only for a longer list.
            NpeParamCache::Cache* same =
                    p < target->size() && target->keyAt(p) == id ? target->valueAt(p) : nullptr;
            if (same != nullptr) {
                same->values.set(record->values.data, record->values.count);
                // The refill bypasses set(), so the flag is raised here.
                same->updated = true;
            } else {
                target->set(id, record->values.data, record->values.count);
            }
        }
    }
    if (onlyIfChanged && version != nullptr) {
        *version = mVersion;
    }
    return true;
}

NpeParamCache* NpeParamStore::findOrCreateCache(uint32_t device) {
    // The lower bound is also the insertion point.
    const auto it =
            std::lower_bound(mCaches.begin(), mCaches.end(), device,
                             [](const std::pair<uint32_t, std::unique_ptr<NpeParamCache>>& entry,
                                uint32_t key) { return entry.first < key; });
    // With devices 2, 5 and 9, a search for 5 stops at its entry, while 7 stops at 9 and is
    // inserted before it, which keeps the order. The caches are held by pointer, so their
    // addresses survive the vector's moves.
    if (it != mCaches.end() && it->first == device) {
        return it->second.get();
    }
    return mCaches.emplace(it, device, std::make_unique<NpeParamCache>())->second.get();
}

bool NpeParamStore::isSharedParam(NpeParameterId /*id*/) {
    return true;
}

// The labels are packed at compile time and ignore case: "DOM" becomes the bytes 64 6f 6d, that is
// 0x006d6f64.
bool NpeParamStore::isContentProcDisableParam(NpeParameterId id) {
    switch (id) {
        case packNpeParameterId("DOM"):
        case packNpeParameterId("MSCE"):
        case packNpeParameterId("MDEE"):
        case packNpeParameterId("MIEE"):
        case packNpeParameterId("MDLE"):
        case packNpeParameterId("DVLE"):
        case packNpeParameterId("DVME"):
        case packNpeParameterId("MAVE"):
        case packNpeParameterId("DEON"):
        case packNpeParameterId("NGON"):
        case packNpeParameterId("IEON"):
            return true;
        default:
            return false;
    }
}

NpeParamCache* NpeParamStore::getDeviceParamCache(
        android::KeyedVector<uint32_t, NpeParamCache*>* map, uint32_t device) {
    if (map == nullptr) {
        return nullptr;
    }
    const ssize_t index = map->indexOfKey(device);
    if (index >= 0) {
        NpeParamCache* cache = map->valueAt(index);
        // A device may be present with a null cache; it is then given a new one under the same
        // key, so callers get a usable pointer.
        if (cache != nullptr) {
            return cache;
        }
        cache = new NpeParamCache();
        map->replaceValueAt(index, cache);
        return cache;
    }
    NpeParamCache* cache = new NpeParamCache();
    map->add(device, cache);
    return cache;
}

}  // namespace nuvora
