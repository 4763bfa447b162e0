#define LOG_TAG "NuvoraManagerService"

#include "core/manager/NotificationClient.h"

#include <log/log.h>

namespace android {

using hardware::hidl_vec;
using hardware::Return;

NuvoraManagerService::NotificationClient::NotificationClient(
        const sp<NuvoraManagerService>& service, const sp<INmsCallbacks>& callback,
        NuvoraClientType type, uint32_t key, const Caller& registrant)
    : mType(type),
      mClientKey(key),
      mCallback(callback),
      mRegistrant(registrant),
      mService(service) {}

NuvoraManagerService::NotificationClient::~NotificationClient() {}

void NuvoraManagerService::NotificationClient::serviceDied(
        uint64_t /*cookie*/, const wp<hidl::base::V1_0::IBase>& /*who*/) {
    const sp<NuvoraManagerService> service = mService.promote();
    if (service == nullptr) {
        return;
    }
    service->removeNotificationClient(this);
    ALOGE("binderDied : client uid %d", mClientKey);
    ALOGI("binderDied : client uid %d was registered by caller uid %u pid %d", mClientKey,
          static_cast<uint32_t>(mRegistrant.uid), static_cast<int32_t>(mRegistrant.pid));
}

void NuvoraManagerService::NotificationClient::onNpeParamUpdate(void* data, uint32_t size) {
    if (mCallback == nullptr) {
        return;
    }
    // Refers to the caller's bytes for the duration of the call; nothing is copied.
    hidl_vec<uint8_t> buffer;
    buffer.setToExternal(static_cast<uint8_t*>(data), size);
    const Return<void> result = mCallback->onNpeParamUpdate(buffer);
    if (!result.isOk()) {
        ALOGE("Call client failed on %d", mClientKey);
    }
}

void NuvoraManagerService::NotificationClient::deliver(const NotificationLog::Bytes& bytes,
                                                       int32_t timeoutMs,
                                                       hardware::AsyncCallDone done) {
    // Refers to the log's bytes for the duration of the call; the transport copies them into the
    // call's frame before it returns.
    hidl_vec<uint8_t> buffer;
    buffer.setToExternal(const_cast<uint8_t*>(bytes->data()), bytes->size());
    mCallback->onNpeParamUpdateAsync(buffer, timeoutMs, std::move(done));
}

}  // namespace android
