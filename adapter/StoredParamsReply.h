#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>

#include <vendor/nuvora/hardware/nms/1.0/types.h>

#include "paramstore/CommittedParams.h"
#include "paramstore/NpeParamStore.h"
#include "platform/hidl/Parcel.h"

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {

// The device list of a getStoredParams reply, built once per store commit and shared by every
// fetch of that commit: every effect instance fetches after every notification, and the list is
// the same for all of them until the next commit. Each fetch only writes its own two words
// (copied, version) before the list's bytes.
class StoredParamsReply {
  public:
    // One commit's list, never changed once built.
    struct Encoded {
        // The commit it shows, kept alive for `devices`, whose value lists refer to it.
        std::shared_ptr<const ::nuvora::CommittedParams> snapshot;
        // Every device in ascending unsigned order, each with its parameters in ascending signed
        // id order; `updated` is false throughout.
        ::android::hardware::hidl_vec<KeyValue_AudioDevice_NpeParamCache> devices;
        // `devices` as the reply carries it: the count, then every device.
        ::android::hardware::Parcel bytes;
    };

    explicit StoredParamsReply(::nuvora::NpeParamStore& store) : mStore(store) {}
    StoredParamsReply(const StoredParamsReply&) = delete;
    StoredParamsReply& operator=(const StoredParamsReply&) = delete;

    // The list of the store's last commit, built at the first call after that commit. Null only
    // when the list could not be encoded.
    std::shared_ptr<const Encoded> current();

    // Appends the whole reply of getStoredParams(onlyIfChanged, version) to reply: copied, the
    // one-element version vector and the device list. With onlyIfChanged and a version equal to
    // the last commit's, the answer is (false, [version], no devices) and no list is needed.
    ::android::status_t write(bool onlyIfChanged, int32_t version,
                              ::android::hardware::Parcel* reply);

  private:
    ::nuvora::NpeParamStore& mStore;
    std::mutex mLock;
    // Guarded by mLock: the list of the newest commit built so far.
    std::shared_ptr<const Encoded> mCurrent;
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
