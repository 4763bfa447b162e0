#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include "platform/hidl/Connection.h"
#include "platform/hidl/Parcel.h"
#include "platform/hidl/Return.h"
#include "platform/hidl/hidl_death_recipient.h"
#include "platform/hidl/hidl_handle.h"
#include "platform/hidl/hidl_string.h"
#include "platform/hidl/hidl_vec.h"

namespace android {
namespace hardware {

// The transport side of a proxy: the connection and handle of a remote object, its death links,
// and the interface queries every proxy answers remotely.
class BpHwRefBase {
  public:
    struct DeathLink {
        // The recipient is not kept alive by the link, as with the platform.
        wp<hidl_death_recipient> recipient;
        uint64_t cookie;
    };

    BpHwRefBase(const sp<Connection>& connection, uint32_t handle);
    virtual ~BpHwRefBase();

    BpHwRefBase(const BpHwRefBase&) = delete;
    BpHwRefBase& operator=(const BpHwRefBase&) = delete;

    // Sends a call to the remote object; see Connection::transact.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply) const {
        return mConnection->transact(mHandle, code, data, reply);
    }
    // Sends a call without waiting for its reply; see Connection::transactAsync.
    void transactAsync(uint32_t code, const Parcel& data, int timeoutMs, AsyncCallDone done) const {
        mConnection->transactAsync(mHandle, code, data, timeoutMs, std::move(done));
    }
    Connection* connection() const { return mConnection.get(); }
    uint32_t handle() const { return mHandle; }

    // The connection handed this proxy out once more for the same handle.
    void acquired() { mAcquired.fetch_add(1, std::memory_order_relaxed); }

    // False when the remote object is dead already.
    bool linkToDeathImpl(const sp<hidl_death_recipient>& recipient, uint64_t cookie);
    bool unlinkToDeathImpl(const sp<hidl_death_recipient>& recipient);
    // The connection died: the links to notify, once; later links fail.
    std::vector<DeathLink> takeDeathLinks();

    Return<void> remotePing() const;
    Return<void> remoteInterfaceDescriptor(
            const std::function<void(const hidl_string&)>& callback) const;
    // The handle's descriptors go to the remote object with the call.
    Return<void> remoteDebug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) const;

  private:
    const sp<Connection> mConnection;
    const uint32_t mHandle;
    std::atomic<uint32_t> mAcquired{1};

    Mutex mLock;
    std::vector<DeathLink> mLinks GUARDED_BY(mLock);
    bool mDied GUARDED_BY(mLock) = false;
};

}  // namespace hardware
}  // namespace android
