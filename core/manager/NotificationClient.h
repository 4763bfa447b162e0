#pragma once

#include <stdint.h>

#include <utils/RefBase.h>
#include "platform/hidl/HidlSupport.h"

#include "core/manager/NotificationLog.h"
#include "core/manager/NuvoraManagerService.h"

namespace android {

// One registered client: its callback, its type and key, and the death watch on its callback.
// Holds the service weakly, so a client record never keeps the service alive.
class NuvoraManagerService::NotificationClient : public hardware::hidl_death_recipient {
  public:
    // registrant is the process that registered the client (this process when omitted).
    NotificationClient(const sp<NuvoraManagerService>& service, const sp<INmsCallbacks>& callback,
                       NuvoraClientType type, uint32_t key,
                       const Caller& registrant = NuvoraManagerService::selfCaller());
    ~NotificationClient() override;

    // The client's process died: its entry leaves the registry (no save, no notice).
    void serviceDied(uint64_t cookie, const wp<hidl::base::V1_0::IBase>& who) override;

    // Sends one buffer to this client and waits for its answer.
    void onNpeParamUpdate(void* data, uint32_t size);
    // Sends one notification without waiting; done runs once with the outcome (see
    // INmsCallbacks::onNpeParamUpdateAsync). A call unanswered after timeoutMs closes the
    // client's connection.
    void deliver(const NotificationLog::Bytes& bytes, int32_t timeoutMs,
                 hardware::AsyncCallDone done);

    NuvoraClientType type() const { return mType; }
    uint32_t clientKey() const { return mClientKey; }
    const sp<INmsCallbacks>& callback() const { return mCallback; }
    const Caller& registrant() const { return mRegistrant; }

    // Where the client's delivery stands; the service's registry lock guards it.
    struct Delivery {
        // The sequence number of the next notification it is to receive.
        uint64_t next = 0;
        // A call with notification next is on its way.
        bool inFlight = false;
        // A thread is sending this client's notifications (NuvoraManagerService::pump).
        bool pumping = false;
        // No more notifications: the client left, died or fell too far behind.
        bool stopped = false;
    };
    Delivery& delivery() { return mDelivery; }

  private:
    Delivery mDelivery;
    const NuvoraClientType mType;
    const uint32_t mClientKey;
    const sp<INmsCallbacks> mCallback;
    const Caller mRegistrant;
    const wp<NuvoraManagerService> mService;
};

}  // namespace android
