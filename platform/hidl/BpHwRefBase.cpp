#include "platform/hidl/BpHwRefBase.h"

#include <algorithm>

#include "platform/hidl/BnHwBase.h"
#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

BpHwRefBase::BpHwRefBase(const sp<Connection>& connection, uint32_t handle)
    : mConnection(connection), mHandle(handle) {}

BpHwRefBase::~BpHwRefBase() {
    mConnection->releaseProxy(mHandle, this, mAcquired.load());
}

bool BpHwRefBase::linkToDeathImpl(const sp<hidl_death_recipient>& recipient, uint64_t cookie) {
    if (recipient == nullptr) {
        return false;
    }
    {
        Mutex::Autolock lock(mLock);
        if (mDied || mConnection->isDead()) {
            return false;
        }
        mLinks.push_back(DeathLink{recipient, cookie});
    }
    // The death must be noticed even while nobody calls.
    mConnection->watch();
    return true;
}

bool BpHwRefBase::unlinkToDeathImpl(const sp<hidl_death_recipient>& recipient) {
    Mutex::Autolock lock(mLock);
    auto it = std::find_if(mLinks.begin(), mLinks.end(),
                           [&](const DeathLink& link) { return link.recipient == recipient; });
    if (it == mLinks.end()) {
        return false;
    }
    mLinks.erase(it);
    return true;
}

std::vector<BpHwRefBase::DeathLink> BpHwRefBase::takeDeathLinks() {
    Mutex::Autolock lock(mLock);
    mDied = true;
    std::vector<DeathLink> links;
    links.swap(mLinks);
    return links;
}

Return<void> BpHwRefBase::remotePing() const {
    Parcel data(mConnection.get());
    data.writeInterfaceToken(IBase::descriptor);
    Parcel reply(mConnection.get());
    status_t status = transact(BnHwBase::kPingTransaction, data, &reply);
    return status == OK ? Void() : Return<void>(Status::fromStatusT(status));
}

Return<void> BpHwRefBase::remoteInterfaceDescriptor(
        const std::function<void(const hidl_string&)>& callback) const {
    if (!callback) {
        return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
    }
    Parcel data(mConnection.get());
    data.writeInterfaceToken(IBase::descriptor);
    Parcel reply(mConnection.get());
    status_t status = transact(BnHwBase::kInterfaceDescriptorTransaction, data, &reply);
    hidl_string descriptor;
    if (status == OK) {
        status = reply.readString(&descriptor);
    }
    if (status != OK) {
        return Status::fromStatusT(status);
    }
    callback(descriptor);
    return Void();
}

Return<void> BpHwRefBase::remoteDebug(const hidl_handle& fd,
                                      const hidl_vec<hidl_string>& options) const {
    Parcel data(mConnection.get());
    status_t status = data.writeInterfaceToken(IBase::descriptor);
    if (status == OK) {
        status = data.writeNativeHandle(fd.getNativeHandle());
    }
    if (status == OK) {
        status = BnHwBase::writeStrings(options, &data);
    }
    if (status != OK) {
        return Status::fromStatusT(status);
    }
    Parcel reply(mConnection.get());
    status = transact(BnHwBase::kDebugTransaction, data, &reply);
    return status == OK ? Void() : Return<void>(Status::fromStatusT(status));
}

}  // namespace hardware
}  // namespace android
