#include "paramstore/NpeParamStore.h"

ANDROID_SINGLETON_STATIC_INSTANCE(nuvora::NpeParamStore)

namespace nuvora {

NpeParamStore::NpeParamStore() : mVersion(1) {}

NpeParamStore::~NpeParamStore() {
    android::Mutex::Autolock lock(mLock);
    for (size_t i = 0; i < mCaches.size(); ++i) {
        delete mCaches.valueAt(i);
    }
}

bool NpeParamStore::setParam(uint32_t device, NpeParameterId id, const int32_t* values, int32_t n) {
    android::Mutex::Autolock lock(mLock);
    getDeviceParamCache(&mCaches, device)->set(id, values, n);
    return true;
}

void NpeParamStore::commitChange() {
    android::Mutex::Autolock lock(mLock);
    // Wraps after 2^31 - 1 commits; readers only compare for equality.
    mVersion = static_cast<int32_t>(static_cast<uint32_t>(mVersion) + 1u);
}

bool NpeParamStore::getStoredParams(android::KeyedVector<uint32_t, NpeParamCache*>* out,
                                    bool onlyIfChanged, int32_t* version) {
    if (out == nullptr) {
        return false;
    }
    android::Mutex::Autolock lock(mLock);
    if (onlyIfChanged && version != nullptr && *version == mVersion) {
        return false;
    }
    for (size_t d = 0; d < mCaches.size(); ++d) {
        const NpeParamCache* source = mCaches.valueAt(d);
        NpeParamCache* target = getDeviceParamCache(out, mCaches.keyAt(d));
        if (target->isEmpty()) {
            target->setCapacity(source->size());
        }
        for (size_t p = 0; p < source->size(); ++p) {
            const NpeParamCache::Cache* record = source->valueAt(p);
            target->set(source->keyAt(p), record->values.data, record->values.count);
        }
    }
    if (onlyIfChanged && version != nullptr) {
        *version = mVersion;
    }
    return true;
}

bool NpeParamStore::isSharedParam(NpeParameterId /*id*/) {
    return true;
}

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
