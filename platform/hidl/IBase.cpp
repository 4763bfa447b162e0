#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

const char* IBase::descriptor = "android.hidl.base@1.0::IBase";

Return<void> IBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    if (_hidl_cb) {
        _hidl_cb(descriptor);
    }
    return Void();
}

Return<void> IBase::ping() {
    return Void();
}

Return<bool> IBase::linkToDeath(const sp<hidl_death_recipient>& /*recipient*/,
                                uint64_t /*cookie*/) {
    return true;
}

Return<bool> IBase::unlinkToDeath(const sp<hidl_death_recipient>& /*recipient*/) {
    return true;
}

Return<void> IBase::debug(const hidl_handle& /*fd*/, const hidl_vec<hidl_string>& /*options*/) {
    return Void();
}

}  // namespace hardware
}  // namespace android
