#pragma once

#include <stdint.h>

#include "platform/hidl/BpHwRefBase.h"
#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

// The base of a generated proxy: INTERFACE's methods come from the generated class, the base
// interface's from here.
template <typename INTERFACE>
class BpInterface : public INTERFACE, public BpHwRefBase {
  public:
    BpInterface(const sp<Connection>& connection, uint32_t handle)
        : BpHwRefBase(connection, handle) {}

    bool isRemote() const override { return true; }

    Return<void> interfaceDescriptor(IBase::interfaceDescriptor_cb _hidl_cb) override {
        return remoteInterfaceDescriptor(_hidl_cb);
    }
    Return<void> ping() override { return remotePing(); }
    Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) override {
        return linkToDeathImpl(recipient, cookie);
    }
    Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient) override {
        return unlinkToDeathImpl(recipient);
    }
    // File descriptors do not travel over the transport.
    Return<void> debug(const hidl_handle& /*fd*/,
                       const hidl_vec<hidl_string>& /*options*/) override {
        return Status::fromStatusT(INVALID_OPERATION);
    }
};

}  // namespace hardware
}  // namespace android
