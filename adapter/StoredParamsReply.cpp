/*
 * Turns the store's last commit into a reply that many fetches can share. The snapshot's flat
 * arrays become the RPC device list, which is then encoded to bytes, and a direct write puts the
 * caller's own flag and version in front of those bytes. The lock is held for the whole build, so
 * fetches that meet a new commit together wait for one build instead of each making their own.
 */
#include "adapter/StoredParamsReply.h"

#include <vendor/nuvora/hardware/nms/1.0/hwtypes.h>

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using ::nuvora::CommittedParams;

namespace {

// The snapshot as the RPC types; the value lists refer to the snapshot's values.
void fill(const CommittedParams& snapshot, hidl_vec<KeyValue_AudioDevice_NpeParamCache>* out) {
    const std::vector<CommittedParams::Device>& devices = snapshot.devices();
    const std::vector<CommittedParams::Entry>& entries = snapshot.entries();
    out->resize(devices.size());
    for (size_t d = 0; d < devices.size(); ++d) {
        KeyValue_AudioDevice_NpeParamCache& device = (*out)[d];
        device.key = devices[d].device;
        device.value.params.resize(devices[d].count);
        for (uint32_t p = 0; p < devices[d].count; ++p) {
            // Each device owns a slice of the flat entry array: first = 4 and count = 3 select
            // entries 4, 5 and 6.
            const CommittedParams::Entry& entry = entries[devices[d].first + p];
            KeyValue_NpeParameterId_ValueCache& param = device.value.params[p];
            param.key = static_cast<NpeParameterId>(entry.id);
            param.value.updated = false;
            param.value.values.setToExternal(const_cast<int32_t*>(snapshot.valuesOf(entry)),
                                             entry.count);
        }
    }
}

}  // namespace

std::shared_ptr<const StoredParamsReply::Encoded> StoredParamsReply::current() {
    std::lock_guard<std::mutex> guard(mLock);
    // Read under the lock; otherwise a thread holding an older snapshot could replace a newer
    // list.
    std::shared_ptr<const CommittedParams> snapshot = mStore.committed();
    if (mCurrent != nullptr && mCurrent->snapshot->serial() == snapshot->serial()) {
        return mCurrent;
    }
    auto encoded = std::make_shared<Encoded>();
    // Moved in before fill, so the lists borrow from the snapshot that this object keeps alive.
    encoded->snapshot = std::move(snapshot);
    fill(*encoded->snapshot, &encoded->devices);
    // The same writer the stub uses for the callback's list, so the bytes are those it would send.
    status_t err = encoded->bytes.writeUint32(static_cast<uint32_t>(encoded->devices.size()));
    for (size_t d = 0; err == OK && d < encoded->devices.size(); ++d) {
        err = writeEmbeddedToParcel(encoded->devices[d], encoded->bytes);
    }
    if (err != OK) {
        // mCurrent is left as it was, so the next call tries the build again.
        return nullptr;
    }
    mCurrent = std::move(encoded);
    return mCurrent;
}

status_t StoredParamsReply::write(bool onlyIfChanged, int32_t version, Parcel* reply) {
    std::shared_ptr<const Encoded> encoded;
    // A caller that is up to date is answered without taking the lock or building a list.
    bool copied = !onlyIfChanged || version != mStore.committedVersion();
    if (copied) {
        encoded = current();
        if (encoded == nullptr) {
            return ::android::NO_MEMORY;
        }
        // A commit between the two reads may have made the caller's version the current one.
        copied = !onlyIfChanged || version != encoded->snapshot->version();
    }
    const int32_t replyVersion = copied && onlyIfChanged ? encoded->snapshot->version() : version;
    status_t err = reply->writeBool(copied);
    if (err == OK) {
        // The length of the version vector, whose single element follows.
        err = reply->writeUint32(1);
    }
    if (err == OK) {
        err = reply->writeInt32(replyVersion);
    }
    if (err == OK) {
        // The encoded bytes start with their own device count; without them an explicit count of
        // zero stands for the empty list.
        err = copied ? reply->writeBytes(encoded->bytes.data(), encoded->bytes.dataSize())
                     : reply->writeUint32(0);
    }
    // After a failed write the reply may hold only its first part, so the status has to be checked
    // before it is sent.
    return err;
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
