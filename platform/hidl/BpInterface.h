#pragma once

#include <stdint.h>

#include <functional>

#include "platform/hidl/BnHwBase.h"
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
    Return<void> interfaceChain(IBase::interfaceChain_cb _hidl_cb) override {
        return remoteChain(BnHwBase::kInterfaceChainTransaction, &BnHwBase::readStrings, _hidl_cb);
    }
    Return<void> getHashChain(IBase::getHashChain_cb _hidl_cb) override {
        return remoteChain(BnHwBase::kHashChainTransaction, &BnHwBase::readHashChain, _hidl_cb);
    }
    Return<void> ping() override { return remotePing(); }
    Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) override {
        return linkToDeathImpl(recipient, cookie);
    }
    Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient) override {
        return unlinkToDeathImpl(recipient);
    }
    Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) override {
        return remoteDebug(fd, options);
    }

  private:
    // Asks the remote object for one of its chains and hands it to callback once it was read
    // in full from the reply.
    template <typename Chain>
    Return<void> remoteChain(uint32_t code, status_t (*read)(Parcel&, Chain*),
                             const std::function<void(const Chain&)>& callback) const {
        if (!callback) {
            return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
        }
        Parcel data(connection());
        data.writeInterfaceToken(IBase::descriptor);
        Parcel reply(connection());
        status_t status = transact(code, data, &reply);
        Chain chain;
        if (status == OK) {
            status = read(reply, &chain);
        }
        if (status == OK && reply.dataAvail() != 0) {
            status = BAD_VALUE;
        }
        if (status != OK) {
            return Status::fromStatusT(status);
        }
        callback(chain);
        return Void();
    }
};

}  // namespace hardware
}  // namespace android
