#define LOG_TAG "HwStub"

#include "platform/hidl/BnHwBase.h"

#include <log/log.h>

#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

status_t BnHwBase::transact(const sp<IBase>& object, uint32_t code, Parcel& data, Parcel* reply) {
    if (code != kPingTransaction && code != kInterfaceDescriptorTransaction) {
        ALOGE("Unknown transaction code %u", code);
        return UNKNOWN_TRANSACTION;
    }
    if (!data.enforceInterface(IBase::descriptor)) {
        ALOGE("Base transaction %u with a wrong interface descriptor", code);
        return BAD_TYPE;
    }
    if (code == kPingTransaction) {
        Return<void> result = object->ping();
        return result.isOk() ? OK : UNKNOWN_ERROR;
    }
    status_t status = UNKNOWN_ERROR;
    Return<void> result = object->interfaceDescriptor(
            [&](const hidl_string& descriptor) { status = reply->writeString(descriptor); });
    return result.isOk() ? status : UNKNOWN_ERROR;
}

}  // namespace hardware
}  // namespace android
