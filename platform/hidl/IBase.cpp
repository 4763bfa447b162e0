/*
 * Default answers for an object living in this process. Queries hand their result to the callback
 * before they return, so the caller has it as soon as the call is back. The methods are virtual,
 * and a derived interface that keeps these versions reports only the base descriptor and hash.
 */
#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

const char* IBase::descriptor = "android.hidl.base@1.0::IBase";

// ec7fd79ed02dfa85bc499426adae3ebe23ef0524f3cd6957139324b83b18ca4c
const hidl_array<uint8_t, 32> IBase::hash = {0xec, 0x7f, 0xd7, 0x9e, 0xd0, 0x2d, 0xfa, 0x85,
                                             0xbc, 0x49, 0x94, 0x26, 0xad, 0xae, 0x3e, 0xbe,
                                             0x23, 0xef, 0x05, 0x24, 0xf3, 0xcd, 0x69, 0x57,
                                             0x13, 0x93, 0x24, 0xb8, 0x3b, 0x18, 0xca, 0x4c};

Return<void> IBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    // Calling an empty std::function throws, so a missing callback is skipped.
    if (_hidl_cb) {
        _hidl_cb(descriptor);
    }
    return Void();
}

Return<void> IBase::interfaceChain(interfaceChain_cb _hidl_cb) {
    if (_hidl_cb) {
        _hidl_cb({descriptor});
    }
    return Void();
}

Return<void> IBase::getHashChain(getHashChain_cb _hidl_cb) {
    if (_hidl_cb) {
        // One hash, matching the single descriptor that interfaceChain() reports.
        _hidl_cb({hash});
    }
    return Void();
}

Return<void> IBase::ping() {
    return Void();
}

// The recipient is not stored, so unlinkToDeath() has nothing to look up and succeeds even without
// an earlier link.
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
